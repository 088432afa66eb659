/*
 * Turns a writer's state into key=value lines and back, and keeps that text in a file named by
 * path or by an open folder. Load reads the text, parses it into a fresh state and hands it over
 * only when the whole file was good. Save formats the state and has WriteStateText fill a
 * temporary file and rename it into place, so a reader opening the name finds the old text or the
 * new, not a half-written one. Except for the timing keys, which both sides take from kTimingKeys,
 * a new field needs a line in Format and a branch in Load.
 */
#include "emulator/StateFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/FolderFile.h"
#include "emulator/NumberText.h"
#include "platform/base/FullIo.h"
#include "platform/base/HexDigits.h"
#include "platform/base/ScopedFd.h"

namespace emulator {
namespace {

bool ParseSense(const std::string& text, FaultRule& rule) {
    // "KK/AA/QQ" in hexadecimal.
    if (text.size() != 8 || text[2] != '/' || text[5] != '/') {
        return false;
    }
    // ParseUnsigned reads hexadecimal only after a 0x, which this form leaves out, so it is put in
    // front: "05/24/00" gives 0x05, 0x24 and 0x00. If a later part is bad, the earlier ones are
    // already set in rule; Load then drops the whole state.
    return ParseUnsigned("0x" + text.substr(0, 2), rule.senseKey) &&
           ParseUnsigned("0x" + text.substr(3, 2), rule.asc) &&
           ParseUnsigned("0x" + text.substr(6, 2), rule.ascq);
}

// Decimal bytes separated by commas; the empty text is the empty list.
bool ParseByteList(const std::string& text, std::vector<uint8_t>& out) {
    // Filled apart from out, so a bad list leaves the caller's bytes as they were.
    std::vector<uint8_t> list;
    size_t start = 0;
    while (start < text.size()) {
        // For "4,7" the first round takes 4 and moves start to 2; the second finds no comma, takes
        // 7 and moves start past the end. An empty item, as in "4,,7", is refused by
        // ParseUnsigned. A trailing comma has to be caught here, because start would then equal
        // the size and the loop would end as if the list were good.
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        } else if (comma + 1 == text.size()) {
            return false;  // a trailing comma
        }
        uint8_t value = 0;
        if (!ParseUnsigned(text.substr(start, comma - start), value)) {
            return false;
        }
        list.push_back(value);
        start = comma + 1;
    }
    out = std::move(list);
    return true;
}

// The inverse of ParseByteList: 4 and 7 give "4,7", and an empty list gives the empty text, which
// reads back as an empty list.
std::string ByteListText(const std::vector<uint8_t>& list) {
    std::string text;
    for (uint8_t value : list) {
        text.append(text.empty() ? "" : ",").append(std::to_string(value));
    }
    return text;
}

// "reset" (the writer's reset absence) or a count.
bool ParseAbsence(const std::string& text, std::optional<uint32_t>& out) {
    if (text == "reset") {
        // The empty optional means "reset" and is not the same as a count of 0, so the two must
        // stay apart in the file as well.
        out.reset();
        return true;
    }
    uint32_t value = 0;
    if (!ParseUnsigned(text, value)) {
        return false;
    }
    out = value;
    return true;
}

// These words are the file format: changing one makes state files already saved with it fail to
// load.
const char* StepFaultText(StepFault::Kind kind) {
    switch (kind) {
        case StepFault::Kind::WrongEcho:
            return "wrong-echo";
        case StepFault::Kind::NeverDone:
            return "never-done";
        case StepFault::Kind::None:
            break;
    }
    return "none";
}

bool ParseStepFault(const std::string& text, StepFault::Kind& out) {
    // Compares against StepFaultText, so reading and writing share one spelling. A new kind must
    // also join this list, or Format would write a word that Load refuses.
    for (StepFault::Kind kind :
         {StepFault::Kind::None, StepFault::Kind::WrongEcho, StepFault::Kind::NeverDone}) {
        if (text == StepFaultText(kind)) {
            out = kind;
            return true;
        }
    }
    return false;
}

// The keys of one operation's timing: <prefix>-polls, <prefix>-poll-ms, <prefix>-done-after.
struct TimingKeys {
    const char* prefix;
    // A pointer to member, so that one table serves both directions: s.*k.timing picks the same
    // StepTiming when formatting and when parsing.
    StepTiming WriterState::*timing;
};
const TimingKeys kTimingKeys[] = {
    {"erase", &WriterState::eraseTiming},
    {"boot-header", &WriterState::bootHeaderTiming},
    {"boot-loader", &WriterState::bootLoaderTiming},
};

// Parses key=value when key is a timing key; other keys are left alone.
void ParseTiming(const std::string& key, const std::string& value, WriterState& s, bool& ok) {
    // "boot-header-polls" matches the prefix "boot-header-" and leaves the field "polls". No
    // prefix in the table begins another, so the search can end at the first match. An unknown
    // field, like an unknown key, leaves ok as it was and is thereby ignored.
    for (const TimingKeys& k : kTimingKeys) {
        const std::string prefix = std::string(k.prefix) + "-";
        if (!key.starts_with(prefix)) {
            continue;
        }
        StepTiming& t = s.*k.timing;
        const std::string field = key.substr(prefix.size());
        if (field == "polls") {
            ok = ParseUnsigned(value, t.polls);
        } else if (field == "poll-ms") {
            ok = ParseUnsigned(value, t.pollMs);
        } else if (field == "done-after") {
            ok = ParseUnsigned(value, t.doneAfter);
        }
        return;
    }
}

}  // namespace

// Writes the full set of keys whatever their values, so the file does not depend on the defaults
// of WriterState. Texts go out without escaping: serial, vendor and product must hold no line
// break, while an equals sign is fine because Load splits at the first one.
std::string StateFile::Format(const WriterState& s) {
    std::string t;
    auto line = [&t](const char* key, const std::string& value) {
        t += key;
        t += '=';
        t += value;
        t += '\n';
    };
    line("serial", s.serial);
    line("vendor", s.vendor);
    line("product", s.product);
    line("hub", std::to_string(s.hub));
    line("port", std::to_string(s.port));
    line("firmware", "0x" + base::HexUpper(s.firmware, 4));
    line("model", "0x" + base::HexUpper(s.model, 2));
    line("modes", "0x" + base::HexUpper(s.modes, 8));
    line("offset", "0x" + base::HexUpper(s.sectorOffset, 8));
    line("absent-count", std::to_string(s.absentCount));
    line("reset-absence", std::to_string(s.resetAbsence));
    line("last-jump", "0x" + base::HexUpper(s.lastJump, 8));
    line("jump-count", std::to_string(s.jumpCount));
    line("reset-count", std::to_string(s.resetCount));
    line("fail-count", std::to_string(s.senseFault.count));
    // No 0x here, unlike the other hexadecimal values: ParseSense expects exactly eight
    // characters.
    line("fail-sense", base::HexUpper(s.senseFault.senseKey, 2) + "/" + base::HexUpper(s.senseFault.asc, 2) +
                           "/" + base::HexUpper(s.senseFault.ascq, 2));
    line("fail-opcode", FilterText(s.senseFault.opcode));
    line("fail-subcode", FilterText(s.senseFault.subCode));
    line("transport-count", std::to_string(s.transportFault.count));
    line("transport-opcode", FilterText(s.transportFault.opcode));
    line("transport-subcode", FilterText(s.transportFault.subCode));
    line("drop-count", std::to_string(s.dropFault.count));
    line("drop-opcode", FilterText(s.dropFault.opcode));
    line("drop-subcode", FilterText(s.dropFault.subCode));
    line("firmware-after-reset", "0x" + base::HexUpper(s.firmwareAfterReset, 4));
    line("sequence", std::to_string(s.sequence));
    for (const TimingKeys& k : kTimingKeys) {
        const StepTiming& timing = s.*k.timing;
        const std::string prefix = k.prefix;
        // The joined key is a temporary that lives until the end of the statement, so the pointer
        // stays valid throughout the call.
        line((prefix + "-polls").c_str(), std::to_string(timing.polls));
        line((prefix + "-poll-ms").c_str(), std::to_string(timing.pollMs));
        line((prefix + "-done-after").c_str(), std::to_string(timing.doneAfter));
    }
    line("online-polls", std::to_string(s.online.polls));
    line("online-poll-ms", std::to_string(s.online.pollMs));
    line("online-pause", std::to_string(s.online.pause));
    line("online-first-pause", std::to_string(s.online.firstPause));
    line("online-statuses", ByteListText(s.online.statuses));
    line("online-result", std::to_string(s.online.result));
    // An absence of 0 is written as "0"; only an unset one becomes "reset".
    line("online-absent", s.online.absent ? std::to_string(*s.online.absent) : "reset");
    line("online-time-tags", ByteListText(s.online.timeTags));
    line("step-fault", StepFaultText(s.stepFault.kind));
    line("step-fault-step", std::to_string(s.stepFault.step));
    line("step-fault-subcode", FilterText(s.stepFault.subCode));
    line("step-operation", "0x" + base::HexUpper(s.stepOperation, 2));
    line("step-polls", std::to_string(s.stepPolls));
    line("step-done", s.stepDone ? "1" : "0");
    line("boot-header-pending", s.bootHeaderPending ? "1" : "0");
    line("boot-loader-pending", s.bootLoaderPending ? "1" : "0");
    return t;
}

// On failure text is left empty. The missing flag, when asked for, is set on success too, so a
// caller need not clear it first.
bool ReadStateText(const Folder& folder, const std::string& name, std::string& text, std::string* error,
                   bool* missing) {
    text.clear();
    std::vector<uint8_t> bytes;
    const bool read = ReadFolderFile(folder, name, kStateFileLimit, bytes);
    // Taken at once, before building the message or any other call can change errno. It is used
    // only if the read failed.
    const int cause = errno;
    if (missing) {
        *missing = !read && (cause == ENOENT || cause == ENOTDIR);
    }
    if (!read) {
        if (error) {
            *error = FileFailure("read", folder, name, cause);
        }
        return false;
    }
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// The path forms pass the whole path as the name within Folder::ByPath(), so that reading and
// writing each have a single implementation.
bool ReadStateText(const std::string& path, std::string& text, std::string* error, bool* missing) {
    return ReadStateText(Folder::ByPath(), path, text, error, missing);
}

bool StateFile::Load(const std::string& path, WriterState& state, std::string* error, bool* missing) {
    return Load(Folder::ByPath(), path, state, error, missing);
}

bool StateFile::Load(const Folder& folder, WriterState& state, std::string* error, bool* missing) {
    return Load(folder, kStateFileName, state, error, missing);
}

// The other Load forms end here. Empty lines, lines without an equals sign and unknown keys are
// skipped, a key that is not in the file keeps its default, and of a repeated key the last value
// counts. One bad value refuses the whole file.
bool StateFile::Load(const Folder& folder, const std::string& name, WriterState& s, std::string* error,
                     bool* missing) {
    const std::string path = folder.PathOf(name);
    std::string content;
    if (!ReadStateText(folder, name, content, error, missing)) {
        return false;
    }
    std::istringstream in(content);
    // Parsed into a state of its own, so a file that turns out bad at its last line has not
    // changed the caller's.
    WriterState loaded;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        // Counts the skipped lines too, so that the number in the error message is the line's
        // place in the file.
        ++number;
        if (text.empty()) {
            continue;
        }
        // Splits at the first equals sign: "product=A=B" gives the value "A=B".
        const size_t eq = text.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = text.substr(0, eq);
        const std::string value = text.substr(eq + 1);
        bool ok = true;
        if (key == "serial") {
            loaded.serial = value;
        } else if (key == "vendor") {
            loaded.vendor = value;
        } else if (key == "product") {
            loaded.product = value;
        } else if (key == "hub") {
            // The field's type sets the limit: a number too large for it is refused, not cut down,
            // so 300 fails for a field of one byte.
            ok = ParseUnsigned(value, loaded.hub);
        } else if (key == "port") {
            ok = ParseUnsigned(value, loaded.port);
        } else if (key == "firmware") {
            ok = ParseUnsigned(value, loaded.firmware);
        } else if (key == "model") {
            ok = ParseUnsigned(value, loaded.model);
        } else if (key == "modes") {
            ok = ParseUnsigned(value, loaded.modes);
        } else if (key == "offset") {
            ok = ParseUnsigned(value, loaded.sectorOffset);
        } else if (key == "absent-count") {
            ok = ParseUnsigned(value, loaded.absentCount);
        } else if (key == "reset-absence") {
            ok = ParseUnsigned(value, loaded.resetAbsence);
        } else if (key == "last-jump") {
            ok = ParseUnsigned(value, loaded.lastJump);
        } else if (key == "jump-count") {
            ok = ParseUnsigned(value, loaded.jumpCount);
        } else if (key == "reset-count") {
            ok = ParseUnsigned(value, loaded.resetCount);
        } else if (key == "fail-count") {
            ok = ParseUnsigned(value, loaded.senseFault.count);
        } else if (key == "fail-sense") {
            ok = ParseSense(value, loaded.senseFault);
        } else if (key == "fail-opcode") {
            ok = ParseFilter(value, loaded.senseFault.opcode);
        } else if (key == "fail-subcode") {
            ok = ParseFilter(value, loaded.senseFault.subCode);
        } else if (key == "transport-count") {
            ok = ParseUnsigned(value, loaded.transportFault.count);
        } else if (key == "transport-opcode") {
            ok = ParseFilter(value, loaded.transportFault.opcode);
        } else if (key == "transport-subcode") {
            ok = ParseFilter(value, loaded.transportFault.subCode);
        } else if (key == "drop-count") {
            ok = ParseUnsigned(value, loaded.dropFault.count);
        } else if (key == "drop-opcode") {
            ok = ParseFilter(value, loaded.dropFault.opcode);
        } else if (key == "drop-subcode") {
            ok = ParseFilter(value, loaded.dropFault.subCode);
        } else if (key == "firmware-after-reset") {
            ok = ParseUnsigned(value, loaded.firmwareAfterReset);
        } else if (key == "sequence") {
            ok = ParseUnsigned(value, loaded.sequence);
        } else if (key == "online-polls") {
            ok = ParseUnsigned(value, loaded.online.polls);
        } else if (key == "online-poll-ms") {
            ok = ParseUnsigned(value, loaded.online.pollMs);
        } else if (key == "online-pause") {
            ok = ParseUnsigned(value, loaded.online.pause);
        } else if (key == "online-first-pause") {
            ok = ParseUnsigned(value, loaded.online.firstPause);
        } else if (key == "online-statuses") {
            ok = ParseByteList(value, loaded.online.statuses);
        } else if (key == "online-result") {
            ok = ParseUnsigned(value, loaded.online.result);
        } else if (key == "online-absent") {
            ok = ParseAbsence(value, loaded.online.absent);
        } else if (key == "online-time-tags") {
            ok = ParseByteList(value, loaded.online.timeTags);
        } else if (key == "step-fault") {
            ok = ParseStepFault(value, loaded.stepFault.kind);
        } else if (key == "step-fault-step") {
            ok = ParseUnsigned(value, loaded.stepFault.step);
        } else if (key == "step-fault-subcode") {
            ok = ParseFilter(value, loaded.stepFault.subCode);
        } else if (key == "step-operation") {
            ok = ParseUnsigned(value, loaded.stepOperation);
        } else if (key == "step-polls") {
            ok = ParseUnsigned(value, loaded.stepPolls);
        } else if (key == "step-done") {
            ok = ParseFlag(value, loaded.stepDone);
        } else if (key == "boot-header-pending") {
            ok = ParseFlag(value, loaded.bootHeaderPending);
        } else if (key == "boot-loader-pending") {
            ok = ParseFlag(value, loaded.bootLoaderPending);
        } else {
            // Sets ok to false only for a timing key with a bad value; any other key that gets
            // this far passes.
            ParseTiming(key, value, loaded, ok);
        }
        // At this point missing is already false, which lets the caller tell a file with a bad
        // value from one that is not there.
        if (!ok) {
            if (error) {
                *error = path + ":" + std::to_string(number) + ": bad value for " + key;
            }
            return false;
        }
    }
    s = loaded;
    return true;
}

// With written null the file is closed before the rename; otherwise the open descriptor goes to
// the caller, and only on success.
bool WriteStateText(const Folder& folder, const std::string& name, const std::string& text,
                    std::string* error, base::ScopedFd* written) {
    // It lies in the same folder because a rename replaces the old file in one step only within
    // one file system. The name is fixed, so two saves of the same file must not overlap; the
    // writer's lock keeps them apart.
    const std::string temporary = name + ".new";
    // The same limit that ReadStateText reads with, checked before the temporary file is made, so
    // that text too long to load again does not replace a good file.
    if (text.size() > kStateFileLimit) {
        if (error) {
            *error = FileFailure("write", folder, name, EFBIG);
        }
        return false;
    }
    // O_TRUNC empties a temporary file left over from a save that was cut short.
    base::ScopedFd fd = OpenFolderFile(folder, temporary, O_WRONLY | O_CREAT | O_TRUNC);
    if (!fd.Valid()) {
        // (It may have been made before its check failed.)
        const int cause = errno;
        if (error) {
            *error = FileFailure("write", folder, temporary, cause);
        }
        ::unlinkat(folder.fd, temporary.c_str(), 0);
        return false;
    }
    bool ok = base::WriteFull(fd.Get(), text.data(), text.size());
    // Some file systems report a failed write only at close, so the close is checked before the
    // rename. A descriptor the caller wants must stay open, and this step is skipped.
    if (ok && written == nullptr && !fd.Close()) {
        ok = false;
    }
    // The last step that can fail: until it succeeds the old file keeps its name and content.
    if (ok && ::renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) != 0) {
        ok = false;
    }
    if (!ok) {
        // Saved first, since closing the file and removing it may both change errno.
        const int cause = errno;
        fd.Reset();
        ::unlinkat(folder.fd, temporary.c_str(), 0);
        if (error) {
            *error = "cannot write " + folder.PathOf(name) + ": " + std::strerror(cause);
        }
        return false;
    }
    // A descriptor follows the file and not its name, so after the rename it refers to the state
    // file now in place. PresenceMemo::Remember can take such a file as its pin.
    if (written != nullptr) {
        *written = std::move(fd);
    }
    return true;
}

bool WriteStateText(const std::string& path, const std::string& text, std::string* error,
                    base::ScopedFd* written) {
    return WriteStateText(Folder::ByPath(), path, text, error, written);
}

bool StateFile::Save(const std::string& path, const WriterState& state, std::string* error,
                     base::ScopedFd* written) {
    return WriteStateText(path, Format(state), error, written);
}

// The folder form fixes the name to kStateFileName, the one the folder form of Load reads; the
// path form writes to whatever file the path names.
bool StateFile::Save(const Folder& folder, const WriterState& state, std::string* error,
                     base::ScopedFd* written) {
    return WriteStateText(folder, kStateFileName, Format(state), error, written);
}

}  // namespace emulator
