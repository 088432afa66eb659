// The program INI file: any file reads to success or the one failure code, every part slot it
// fills holds a known part name, and a body name written back reads back as its first piece.
#include <filesystem>
#include <string>
#include <vector>

#include "fusewright/support/ProgramIni.h"
#include "fuzz/FuzzSupport.h"
#include "platform/IniText.h"
#include "platform/Profile.h"
#include "platform/base/AsciiCase.h"

namespace {

// Case is ignored, so a slot filled from a line such as "firmware,0x03,0x10" counts as known.
bool Known(const std::string& name) {
    static const char* const kNames[] = {
        "APPHEADER",    "FIRMWARE",      "MULTI_BIN_0",  "MULTI_BIN_1",  "MULTI_BIN_2",  "MULTI_BIN_3",
        "MULTI_BIN_4",  "MULTI_BIN_5",   "MULTI_BIN_6",  "MULTI_BIN_7",  "MULTI_BIN_8",  "DFU_BIN",
        "DEV_INFO",     "TARGET_BIN",    "CONFIG_DATA0", "CONFIG_DATA1", "CONFIG_DATA2", "CONFIG_DATA3",
        "CONFIG_DATA4", "PROGRAM_LIMIT", "SERIAL_NUMBER"};
    for (const char* known : kNames) {
        if (base::EqualNoCase(name, known)) {
            return true;
        }
    }
    return false;
}

// Runs once per process. The three files have names that the seeds' paths refer to, while the
// Firmware folder those paths also mention is not created here.
std::string Folder() {
    const std::string folder = fwfuzz::Scratch("program-ini/");
    std::filesystem::create_directories(folder + "DeviceInfo");
    fwfuzz::WriteFile(folder + "DeviceInfo/AppHeader.bin", "x");
    fwfuzz::WriteFile(folder + "DeviceInfo/SN.csv", "x");
    fwfuzz::WriteFile(folder + "DeviceInfo/Versions.lst", "x");
    return folder;
}

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    // The part lines mix known names with the unknown FOO and a lower-case firmware, and the last
    // number, 0x123456789, needs more than 32 bits.
    const std::string file =
        "[OPTION]\r\nBODY_NAME=ZT200A/X\r\nTOOL_NAME=Fusewright\r\nOPTION_FLAG=0x3\r\nDFU_VERSION=0x107\r\n"
        "[FILE]\r\nAPP_HEADER_PATH=DeviceInfo\\AppHeader\r\nSTD_FW_PATH=Firmware\\STD\r\nDFU_FW_PATH=Firmware\\DFU\r\n"
        "ISP_BIN_PATH=Firmware\\ISP\r\nBOOT_HEADER_PATH=DeviceInfo\\BH\r\nBOOL_LOADER_PATH=DeviceInfo\\BL\r\n"
        "SN_TEMPLATE_FILE=DeviceInfo\\SN.csv\r\nVERSION_LIST=DeviceInfo\\Versions.lst\r\n"
        "SPECIAL_VERSION_LIST=DeviceInfo\\Versions.lst;x.lst\r\nHINT_PIC_PATH=DeviceInfo\r\n"
        "[APPPART]\r\nPART_00=APPHEADER,0x01,0x0\r\nPART_05=FIRMWARE,2,1\r\nPART_06=FOO,0x01,0x0\r\n"
        "PART_07=firmware,0x03,0x10\r\nPART_29=SERIAL_NUMBER,0xFFF,0x123456789\r\n";
    // The body name comes first and the file's bytes last, in the order the fuzz entry reads them.
    // The three names cover two pieces, no piece at all, and an empty piece before the first real
    // one.
    return {
        SeedWriter().Text("ABC/DEF", 255).Bytes(file).str(),
        SeedWriter().Text("", 255).Bytes(file).str(),
        SeedWriter().Text("/X", 255).Bytes("[OPTION]\nTOOL_NAME=FUSEWRIGHT\n").str(),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = Folder();
    fwfuzz::Input input(data, size);
    std::string body = input.Text(255);
    // Without a NUL, find gives npos and substr keeps the whole text.
    body = body.substr(0, body.find('\0'));
    fwfuzz::WriteFile(fusewright::ProgramIniPath(folder), input.Rest());

    fusewright::ProgramIniSettings settings;
    const uint32_t result = fusewright::LoadFusewrightIniFile(folder, settings);
    FW_FUZZ_CHECK(result == 0 || result == fusewright::kIniFileFailure, "an unknown result");
    // An empty name is a slot that was not filled.
    for (const C_CLString& name : settings.partInfo.PartName) {
        FW_FUZZ_CHECK(name.empty() || Known(name), "a slot holds no part name: " + fwfuzz::Printable(name));
    }

    // Round trip of the write-back.
    std::string first;
    // Finds the first piece between slashes that is not empty. For "/X" the first round yields an
    // empty piece and moves start to 1, and the second yields "X". The min turns a missing slash
    // into the end of the text. A body without such a piece leaves the result empty.
    for (size_t start = 0; start < body.size() && first.empty();) {
        const size_t end = std::min(body.find('/', start), body.size());
        first = body.substr(start, end - start);
        start = end + 1;
    }
    fusewright::SaveFusewrightIniFile(folder, body);
    // Only a piece that an INI value can carry unchanged is compared: a line end would split it,
    // and readers trim blanks and drop one pair of matching quotes. A single quote character alone
    // still counts as plain, as does an empty piece.
    const bool plain =
        first.find_first_of("\r\n") == std::string::npos &&
        std::string(platform::IniText::Trim(first)) == first &&
        !(first.size() >= 2 && (first[0] == '"' || first[0] == '\'') && first.back() == first[0]);
    if (plain) {
        const auto back =
            platform::FindProfileValue("OPTION", "BODY_NAME", fusewright::ProgramIniPath(folder));
        // The has_value test tells a missing key from an empty value: after saving an empty body
        // name, the key must exist and read as empty.
        FW_FUZZ_CHECK(back.has_value() && *back == first,
                      "the body name did not read back: " + fwfuzz::Printable(first));
    }
    return 0;
}
