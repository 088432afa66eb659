// The serial-number list reader on arbitrary files: the result is a success or the list-file
// failure; an accepted list holds only serial numbers of exactly twice the length in hexadecimal
// digits, within the budget, and a refusal hands out none. Round trip: an accepted list written
// back in the generator's form loads again to the same serial numbers with nothing rejected.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/WriterProcess.h"
#include "fuzz/FuzzSupport.h"

namespace {

struct ListRead {
    uint32_t result = 0;
    int32_t length = 0;
    uint32_t address = 0;
    int32_t type = 0;
    int32_t actualSize = 0;
    uint32_t version = 0;
    TextList serials;
    TextList failed;
};

ListRead LoadList(C_WriterProcess& process, const std::string& content) {
    const std::string path = fwfuzz::Scratch("serial-list.csv");
    fwfuzz::WriteFile(path, content);
    ListRead read;
    read.result = process.LoadSerialNumberFile(C_CLString(path), &read.length, &read.address, &read.type,
                                               &read.actualSize, &read.version, &read.serials, &read.failed);
    return read;
}

std::string GeneratorList(const ListRead& read) {
    char header[128];
    std::snprintf(header, sizeof header, "%d\n%X\n%d\n%d\n%d\n", static_cast<int>(read.length), read.address,
                  static_cast<int>(read.type), static_cast<int>(read.actualSize), 1001);
    std::string text = header;
    for (int i = 0; i < read.serials.GetCount(); ++i) {
        text += std::string(read.serials.GetAt(i)) + "\n";
    }
    return text;
}

bool IsHex(const std::string& text) {
    for (char c : text) {
        if (base::HexDigitValue(c) < 0) {
            return false;
        }
    }
    return !text.empty();
}

std::string Repeated(const std::string& line, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) {
        text += line;
    }
    return text;
}

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    return {
        "4\n1F000\n1\n4\n1001\n1A2B\n123456789\n12G4\n\n0012A0FF\n",
        "2\r\n20\r\n0\r\n2\r\n1001\r\nAB\r\n7\r\n",
        "3\n100\n0\n1\n1001\nAABBCC\n",
        "4\n0x1000\n0\n5\n1001\n",
        "128\n0\n1\n1\n1001\n" + std::string(256, 'F') + "\n",
        "2\n1A0",
        std::string(),
        // A line longer than any list holds, more rejected lines than are kept, and one serial
        // number past the budget (short lines of the longest length are padded to it).
        "2\n0\n0\n2\n1001\n12\n" + std::string(C_WriterProcess::kMaxSerialLineLength + 1, 'A') + "\n",
        "2\n0\n0\n2\n1001\n" + Repeated("G\n", C_WriterProcess::kMaxFailedLinesKept + 5) + "12\n",
        "128\n0\n0\n1\n1001\n" + Repeated("1\n", C_WriterProcess::kSerialNumberDigitBudget /
                                                         (2 * C_WriterProcess::kMaxSerialNumberLength) +
                                                     1),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static C_FusewrightAgent agent;
    static CFusewrightCommon common;
    static C_WriterProcess process(nullptr, &agent, &common);

    const ListRead read = LoadList(process, std::string(reinterpret_cast<const char*>(data), size));
    FW_FUZZ_CHECK(read.result == 0 || read.result == 0xA000000A, "an unexpected result");
    FW_FUZZ_CHECK(read.failed.GetCount() <= C_WriterProcess::kMaxFailedLinesKept, "more rejected lines kept");
    for (int i = 0; i < read.failed.GetCount(); ++i) {
        FW_FUZZ_CHECK(read.failed.GetAt(i).size() <= C_WriterProcess::kMaxSerialLineLength,
                      "a rejected line too long");
    }
    if (read.result != 0) {
        FW_FUZZ_CHECK(read.serials.GetCount() == 0, "a refused file handed out serial numbers");
        return 0;
    }
    if (read.serials.GetCount() == 0) {
        return 0;  // the header may be incomplete; nothing to write back
    }
    const size_t digits = 2 * static_cast<size_t>(read.length);
    FW_FUZZ_CHECK(read.length > 0 && read.length <= C_WriterProcess::kMaxSerialNumberLength,
                  "serial numbers accepted with a bad length");
    FW_FUZZ_CHECK(read.serials.GetCount() * digits <= C_WriterProcess::kSerialNumberDigitBudget,
                  "more serial numbers than the budget");
    for (int i = 0; i < read.serials.GetCount(); ++i) {
        const std::string serial = read.serials.GetAt(i);
        FW_FUZZ_CHECK(serial.size() == digits && IsHex(serial), fwfuzz::Printable(serial));
    }

    const ListRead again = LoadList(process, GeneratorList(read));
    FW_FUZZ_CHECK(again.result == 0, "the written-back list was refused");
    FW_FUZZ_CHECK(again.failed.GetCount() == 0, "the written-back list has rejected lines");
    FW_FUZZ_CHECK(again.length == read.length && again.address == read.address && again.version == 0x1001,
                  "the header did not come back");
    FW_FUZZ_CHECK(again.serials.GetCount() == read.serials.GetCount(), "the serial count changed");
    for (int i = 0; i < read.serials.GetCount(); ++i) {
        FW_FUZZ_CHECK(std::string(again.serials.GetAt(i)) == std::string(read.serials.GetAt(i)),
                      "a serial number changed");
    }
    return 0;
}
