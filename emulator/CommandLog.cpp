/*
 * Turns log entries into lines of text and back, and keeps them in one file. Append formats an
 * entry and adds it at the file's end; Read takes the file or its tail, splits it at newlines and
 * keeps what parses. FormatLine and ParseLine mirror each other: a change to the fields, widths or
 * words of one must be made in the other too, or Read silently drops the lines.
 */
#include "emulator/CommandLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>

#include "emulator/FolderFile.h"
#include "platform/base/FullIo.h"
#include "platform/base/HexDigits.h"
#include "platform/base/ScopedFd.h"

namespace emulator {
namespace {

const char* DirectionText(Direction direction) {
    switch (direction) {
        case Direction::In:
            return "in";
        case Direction::Out:
            return "out";
        case Direction::None:
            break;
    }
    return "none";
}

// The whole text has to be the number: "12x", " 12" and "" fail, as does a value too large for T.
// A failed call may still have changed out: "12x" leaves 12 there.
template <typename T>
bool ParseNumber(std::string_view text, T& out, int base = 10) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The pieces are views into the line's characters, which must outlive them. Empty pieces are kept,
// so an empty field does not shift those after it.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t bar = line.find(" | ", start);
        if (bar == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, bar - start));
        start = bar + 3;
    }
}

bool ParseOutcome(std::string_view text, LogEntry& entry) {
    ScsiOutcome& outcome = entry.outcome;
    // The outcome is "TRANSPORT", "GOOD transferred=N" or "CHECK sense=..."; what follows it is the
    // note.
    const size_t end = text.find(' ', text.starts_with("TRANSPORT") ? 0 : text.find(' ') + 1);
    // In "GOOD transferred=512 injected" the search starts at 5, after the first space, and finds
    // the one at 20: "injected" is the note, the rest is matched below. Without a space the start
    // wraps from npos to 0 and nothing is found.
    if (end != std::string_view::npos) {
        entry.note = std::string(text.substr(end + 1));
        text = text.substr(0, end);
        // FormatLine writes this space only ahead of a note, so a space with nothing after it is
        // refused.
        if (entry.note.empty()) {
            return false;
        }
    }
    if (text == "TRANSPORT") {
        outcome.kind = ScsiOutcome::Kind::TransportError;
        return true;
    }
    if (text.starts_with("GOOD transferred=")) {
        outcome.kind = ScsiOutcome::Kind::Good;
        return ParseNumber(text.substr(17), outcome.transferred);
    }
    // Digit pairs at 12, 15 and 18 with slashes at 14 and 17 make 20 characters; the size is
    // tested before the text is indexed.
    if (text.starts_with("CHECK sense=") && text.size() == 20 && text[14] == '/' && text[17] == '/') {
        outcome.kind = ScsiOutcome::Kind::CheckCondition;
        return ParseNumber(text.substr(12, 2), outcome.senseKey, 16) &&
               ParseNumber(text.substr(15, 2), outcome.asc, 16) &&
               ParseNumber(text.substr(18, 2), outcome.ascq, 16);
    }
    return false;
}

}  // namespace

// The whole path becomes the name, so the other methods open it by the same call as a log in an
// open folder.
CommandLog::CommandLog(std::string path) : folder_(Folder::ByPath()), name_(std::move(path)) {}

CommandLog::CommandLog(Folder folder) : folder_(std::move(folder)), name_(kLogFileName) {}

std::string CommandLog::FormatLine(const LogEntry& e) {
    std::string line = std::to_string(e.sequence);
    // Six digits are the least, not a limit: 12 becomes "000012", 1234567 stays as it is.
    if (line.size() < 6) {
        line.insert(0, 6 - line.size(), '0');
    }
    line += " |";
    for (uint8_t byte : e.cdb) {
        line += ' ';
        line += base::HexUpper(byte, 2);
    }
    line += " | ";
    line += DirectionText(e.direction);
    line += " | " + std::to_string(e.length) + " | " + e.decoded + " | ";
    switch (e.outcome.kind) {
        case ScsiOutcome::Kind::Good:
            line += "GOOD transferred=" + std::to_string(e.outcome.transferred);
            break;
        case ScsiOutcome::Kind::CheckCondition:
            line += "CHECK sense=" + base::HexUpper(e.outcome.senseKey, 2) + "/" +
                    base::HexUpper(e.outcome.asc, 2) + "/" + base::HexUpper(e.outcome.ascq, 2);
            break;
        case ScsiOutcome::Kind::TransportError:
            line += "TRANSPORT";
            break;
    }
    if (!e.note.empty()) {
        line += " " + e.note;
    }
    return line;
}

// The caller's entry is assigned only once all fields have parsed, so a false return leaves it as
// it was.
bool CommandLog::ParseLine(const std::string& line, LogEntry& entry) {
    std::vector<std::string_view> f = SplitFields(line);
    // A note may hold the fields' separator (a path of a file it names).
    if (f.size() > 6) {
        // Stretches the last field from its own start to the line's end, which puts the separators
        // back into the note.
        f[5] = std::string_view(f[5].data(), static_cast<size_t>(line.data() + line.size() - f[5].data()));
        f.resize(6);
    }
    // Sixteen digit pairs and the fifteen spaces between them are 47 characters, which keeps the
    // indexing below in bounds.
    if (f.size() != 6 || f[1].size() != 16 * 3 - 1) {
        return false;
    }
    LogEntry e;
    e.line = line;
    if (!ParseNumber(f[0], e.sequence) || !ParseNumber(f[3], e.length)) {
        return false;
    }
    for (size_t i = 0; i < 16; ++i) {
        if ((i < 15 && f[1][i * 3 + 2] != ' ') || !ParseNumber(f[1].substr(i * 3, 2), e.cdb[i], 16)) {
            return false;
        }
    }
    if (f[2] == "in") {
        e.direction = Direction::In;
    } else if (f[2] == "out") {
        e.direction = Direction::Out;
    } else if (f[2] == "none") {
        e.direction = Direction::None;
    } else {
        return false;
    }
    e.decoded = std::string(f[4]);
    if (!ParseOutcome(f[5], e)) {
        return false;
    }
    entry = std::move(e);
    return true;
}

bool CommandLog::Append(const LogEntry& entry) {
    const std::string line = FormatLine(entry) + "\n";
    base::ScopedFd fd = OpenFolderFile(folder_, name_, O_WRONLY | O_CREAT | O_APPEND);
    if (!fd.Valid()) {
        return false;
    }
    const bool ok = base::WriteFull(fd.Get(), line.data(), line.size());
    // Close stands first so that it runs after a failed write too; its own failure also counts.
    return fd.Close() && ok;
}

bool CommandLog::Read(std::vector<LogEntry>& entries, std::string* error, uint64_t* older) const {
    entries.clear();
    if (older) {
        *older = 0;
    }
    const auto fail = [&](int cause) {
        if (error) {
            *error = FileFailure("read", folder_, name_, cause);
        }
        return false;
    };
    struct stat st {};
    const base::ScopedFd fd = OpenFolderFile(folder_, name_, O_RDONLY, &st);
    if (!fd.Valid()) {
        // A log that is not there is an empty one and no failure; other causes go to the caller.
        return errno == ENOENT || errno == ENOTDIR || fail(errno);
    }
    // The byte before the end read tells whether that end starts with a whole line.
    const uint64_t size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    // One byte more than the limit is read. With 100 bytes over the limit, reading starts at
    // offset 99: if that byte is a newline, the line after it is whole and is kept.
    const uint64_t from = size > kLogReadLimit ? size - kLogReadLimit - 1 : 0;
    std::string text(static_cast<size_t>(size - from), '\0');
    const size_t read = base::PreadFull(fd.Get(), text.data(), text.size(), static_cast<off_t>(from));
    // A short read with errno at zero is taken as a file that has become shorter, and what was
    // read is used.
    if (read < text.size() && errno != 0) {
        return fail(errno);
    }
    text.resize(read);
    if (from > 0) {
        // Drops everything up to the first newline, the rest of a cut line. A tail without a
        // newline is dropped whole.
        const size_t lineStart = std::min(text.find('\n'), text.size());
        text.erase(0, std::min(lineStart + 1, text.size()));
        if (older) {
            *older = size - text.size();
        }
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        LogEntry entry;
        // A line that does not parse is passed over without an error, so one damaged line does not
        // hide the others.
        if (ParseLine(line, entry)) {
            entries.push_back(std::move(entry));
        }
    }
    return true;
}

std::vector<LogEntry> CommandLog::Read() const {
    std::vector<LogEntry> entries;
    Read(entries);
    return entries;
}

bool CommandLog::Clear() {
    // Emptied only once it is known to be a regular file.
    base::ScopedFd fd = OpenFolderFile(folder_, name_, O_WRONLY | O_CREAT);
    return fd.Valid() && ::ftruncate(fd.Get(), 0) == 0 && fd.Close();
}

}  // namespace emulator
