// The emulator's command log: every line parses or is skipped; a line that parses gives, written
// again, a line that parses to the same entry and is written the same.
#include <string>
#include <vector>

#include "emulator/CommandLog.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Cuts the input into lines and parses each one. A line that parses is formatted and parsed again,
// and SameEntry then shows whether both entries hold the same values. It leaves the kept source
// line out of the comparison, because the input may spell an entry differently from the formatter.
// At the end the whole text goes through a log file, whose entry count must equal the number of
// lines that parsed in memory.
bool SameEntry(const emulator::LogEntry& a, const emulator::LogEntry& b) {
    return a.sequence == b.sequence && a.cdb == b.cdb && a.direction == b.direction && a.length == b.length &&
           a.decoded == b.decoded && a.outcome.kind == b.outcome.kind &&
           a.outcome.senseKey == b.outcome.senseKey && a.outcome.asc == b.outcome.asc &&
           a.outcome.ascq == b.outcome.ascq && a.outcome.transferred == b.outcome.transferred &&
           a.note == b.note;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t parsed = 0;
    size_t start = 0;
    // The bound is inclusive so that the empty rest after a final line end is seen and dropped by
    // the break below. For "a\n\n" (size 3) the starts are 0, 2 and 3: "a" and one empty line go
    // to the parser, and the third pass ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() && start > text.size()) {
            break;  // nothing after the last line end
        }
        emulator::LogEntry entry;
        // A rejected line is no finding; it only stays out of the count that the file reader must
        // match.
        if (!emulator::CommandLog::ParseLine(line, entry)) {
            continue;
        }
        ++parsed;
        FW_FUZZ_CHECK(entry.line == line, "the entry does not keep its line");
        const std::string formatted = emulator::CommandLog::FormatLine(entry);
        emulator::LogEntry again;
        FW_FUZZ_CHECK(emulator::CommandLog::ParseLine(formatted, again),
                      "a written entry does not parse: " + fwfuzz::Printable(formatted));
        FW_FUZZ_CHECK(SameEntry(entry, again),
                      "an entry changed on its way through its line: " + fwfuzz::Printable(line) + " -> " +
                          fwfuzz::Printable(formatted));
        // Comparing the texts as well as the entries catches a difference that the field
        // comparison would miss.
        FW_FUZZ_CHECK(emulator::CommandLog::FormatLine(again) == formatted, "an entry is written two ways");
    }
    // The log file reads the same lines.
    const std::string path = fwfuzz::Scratch("commands.log");
    fwfuzz::WriteFile(path, text);
    // The reader has to split and skip exactly as the loop above does, so a disagreement about
    // empty lines or a missing last line end shows up here.
    FW_FUZZ_CHECK(emulator::CommandLog(path).Read().size() == parsed,
                  "the log file reads another number of lines");
    return 0;
}

std::vector<std::string> fwfuzz::Seeds() {
    emulator::LogEntry read;
    read.sequence = 12;
    read.cdb = {0xFF, 0x28, 0x00, 0x00, 0xFE, 0x00, 0x83, 0x00, 0x80, 0, 0, 0, 0, 0, 0x51, 0x56};
    read.direction = emulator::Direction::In;
    read.length = 65536;
    read.decoded = "READ mem=0x83 addr=0x0000FE00 sectors=128";
    read.outcome.transferred = 65536;
    // The other two entries start as copies, so they keep the command block and differ only in the
    // fields set below.
    emulator::LogEntry check = read;
    check.sequence = 1234567;
    check.direction = emulator::Direction::Out;
    check.outcome.kind = emulator::ScsiOutcome::Kind::CheckCondition;
    check.outcome.senseKey = 5;
    check.outcome.asc = 0x24;
    check.note = "injected";
    emulator::LogEntry transport = read;
    transport.direction = emulator::Direction::None;
    transport.length = 0;
    transport.decoded = "UNKNOWN op=0x12 sub=0x00 bad-tag";
    transport.outcome.kind = emulator::ScsiOutcome::Kind::TransportError;
    transport.note = "absent";
    using emulator::CommandLog;
    // The last seed puts a line that is not an entry between two entries and leaves off the final
    // line end, which leads the loop through both its skip and its end-of-text case.
    return {
        CommandLog::FormatLine(read) + "\n",
        CommandLog::FormatLine(check) + "\n" + CommandLog::FormatLine(transport) + "\n",
        CommandLog::FormatLine(read) + "\nnot a log line\n" + CommandLog::FormatLine(transport),
    };
}
