// The command log of a writer: one line per command appended to <folder>/commands.log.
//
//   <seq> | <16 CDB bytes in hex> | <none|in|out> | <data length> | <decoded> | <outcome>
//
// e.g. "000012 | FF 28 00 00 FE 00 83 00 80 00 00 00 00 00 51 56 | in | 65536 |
//       READ mem=0x83 addr=0x0000FE00 sectors=128 | GOOD transferred=65536" (one line).
// The outcome is "GOOD transferred=N", "CHECK sense=KK/AA/QQ" or "TRANSPORT", followed by
// " injected" for an injected fault, " dropped" for a command the writer lost, " absent" for a
// writer that is restarting, and for a legacy board a memory file it could not use, named with its
// cause (" cannot read <file>: it is a fifo, not a regular file").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/FolderFile.h"

namespace emulator {

// The most of a log that is read: its end, where the latest lines are.
inline constexpr uint64_t kLogReadLimit = 16 * 1024 * 1024;
// The log's name in a writer's or a board's folder.
inline constexpr char kLogFileName[] = "commands.log";

class CommandLog {
public:
    explicit CommandLog(std::string path);
    // The log of the open folder of a writer or a board.
    explicit CommandLog(Folder folder);

    // Adds the entry's line; false with errno where the log cannot take it (or is no regular file,
    // see FolderFile.h).
    bool Append(const LogEntry& entry);
    // Every line that parses, in order: none where the log is not there. Of a log larger than
    // kLogReadLimit only the whole lines of its last kLogReadLimit bytes are read; older, when
    // given, receives how many bytes before them are left out (0 where none are). False where it
    // cannot be read (or is no regular file, which is not waited for), with "cannot read <path>:
    // <the cause>" in error.
    bool Read(std::vector<LogEntry>& entries, std::string* error = nullptr, uint64_t* older = nullptr) const;
    // The same, what cannot be read giving no entries.
    std::vector<LogEntry> Read() const;
    // Empties the log, making it where it is not there; false with errno where it cannot.
    bool Clear();

    static std::string FormatLine(const LogEntry& entry);
    static bool ParseLine(const std::string& line, LogEntry& entry);

private:
    Folder folder_;
    std::string name_;  // in folder_
};

}  // namespace emulator
