/*
 * Turns a board's state into key=value text and back. The Save and Load forms all end in SaveAt
 * and LoadAt, which leave the file access to WriteStateText and ReadStateText. Loading sends each
 * known key's value to a setter bound to one field of a fresh state, and copies that state to the
 * caller only once the whole text has passed. The key names stand both in the writing and in the
 * loading code and must agree.
 */
#include "emulator/LegacyBoardState.h"

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

#include "emulator/NumberText.h"
#include "emulator/StateFile.h"

namespace emulator {
namespace {

// Takes -1, the value of an unset node number or power step, and otherwise what ParseUnsigned
// accepts up to 2147483647; 2147483648 is refused because it would not fit an int.
bool ParseSigned(const std::string& text, int& out) {
    if (text == "-1") {
        out = -1;
        return true;
    }
    uint32_t value = 0;
    if (!ParseUnsigned(text, value) || value > 0x7FFFFFFF) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// The prefix is half of the key: "sense" gives "sense-count", which LoadAt looks up under that
// full name.
void WriteRule(std::ostream& out, const char* prefix, const FaultRule& r) {
    out << prefix << "-count=" << r.count << "\n"
        << prefix << "-op=" << FilterText(r.opcode) << "\n"
        << prefix << "-sub=" << FilterText(r.subCode) << "\n"
        << prefix << "-key=" << int{r.senseKey} << "\n"
        << prefix << "-asc=" << int{r.asc} << "\n"
        << prefix << "-ascq=" << int{r.ascq} << "\n";
}

}  // namespace

bool LegacyStateFile::Save(const std::string& path, const LegacyBoardState& state, std::string* error) {
    return SaveAt(Folder::ByPath(), path, state, error);
}

bool LegacyStateFile::Save(const Folder& folder, const LegacyBoardState& state, std::string* error) {
    return SaveAt(folder, kStateFileName, state, error);
}

bool LegacyStateFile::Load(const std::string& path, LegacyBoardState& state, std::string* error,
                           bool* missing) {
    return LoadAt(Folder::ByPath(), path, state, error, missing);
}

bool LegacyStateFile::Load(const Folder& folder, LegacyBoardState& state, std::string* error, bool* missing) {
    return LoadAt(folder, kStateFileName, state, error, missing);
}

bool LegacyStateFile::SaveAt(const Folder& folder, const std::string& name, const LegacyBoardState& s,
                             std::string* error) {
    std::ostringstream out;
    // The uint8_t fields go through int{} because a stream writes a uint8_t as a character: led 5
    // must become the digit 5, not the byte 5. Texts are written unescaped, so a value must hold
    // no newline, which would end its line when read back.
    out << "serial=" << s.serial << "\nvendor=" << s.vendor << "\nproduct=" << s.product
        << "\nrevision=" << s.revision << "\nidentification=" << s.identification
        << "\ncdrom=" << (s.cdrom ? 1 : 0) << "\ndisk-unit-index=" << int{s.diskUnitIndex}
        << "\ncdrom-unit-index=" << int{s.cdromUnitIndex} << "\ndisk-sg=" << s.diskSg
        << "\ncdrom-sg=" << s.cdromSg << "\ntable-word0=" << s.tableWord0 << "\ntable-word1=" << s.tableWord1
        << "\nboard-id=" << s.boardId << "\nboard-version=" << s.boardVersion << "\npower-pin=" << s.powerPin
        << "\nwrite-protected=" << (s.writeProtected ? 1 : 0) << "\nled=" << int{s.led}
        << "\noperation-state=" << int{s.operationState} << "\npower-step=" << s.powerStep
        << "\nloopback=" << int{s.loopback} << "\nfailing-chips=" << s.failingChips
        << "\nfailed-mask=" << s.failedMask
        << "\ncheck-on-any-failed-chip=" << (s.checkOnAnyFailedChip ? 1 : 0)
        << "\nwrong-answer=" << s.wrongAnswer << "\nsequence=" << s.sequence << "\n";
    WriteRule(out, "sense", s.senseFault);
    WriteRule(out, "transport", s.transportFault);
    return WriteStateText(folder, name, out.str(), error);
}

bool LegacyStateFile::LoadAt(const Folder& folder, const std::string& name, LegacyBoardState& s,
                             std::string* error, bool* missing) {
    const std::string path = folder.PathOf(name);
    std::string content;
    if (!ReadStateText(folder, name, content, error, missing)) {
        return false;
    }
    std::istringstream file(content);
    // Any text is accepted, an empty one too. The inner lambda refers to the field itself, not to
    // the parameter, so it stays usable for as long as loaded lives.
    auto text = [](std::string& field) {
        return [&field](const std::string& v) {
            field = v;
            return true;
        };
    };
    // Generic, so that ParseUnsigned gets the field in its own width, from the uint8_t led to the
    // uint64_t sequence.
    auto number = [](auto& field) {
        return [&field](const std::string& v) { return ParseUnsigned(v, field); };
    };
    auto flag = [](bool& field) { return [&field](const std::string& v) { return ParseFlag(v, field); }; };
    auto sig = [](int& field) { return [&field](const std::string& v) { return ParseSigned(v, field); }; };
    auto filter = [](int& field) { return [&field](const std::string& v) { return ParseFilter(v, field); }; };
    // Starts from the defaults, so a key the file lacks keeps its default: without a disk-sg line
    // diskSg stays -1. It is declared before keys because the setters refer to its fields.
    LegacyBoardState loaded;
    // A key that SaveAt writes but this map lacks would be skipped without an error on load, and
    // its value lost at the next save; a new field needs its line in both places.
    const std::map<std::string, std::function<bool(const std::string&)>> keys = {
        {"serial", text(loaded.serial)},
        {"vendor", text(loaded.vendor)},
        {"product", text(loaded.product)},
        {"revision", text(loaded.revision)},
        {"identification", text(loaded.identification)},
        {"cdrom", flag(loaded.cdrom)},
        {"disk-unit-index", number(loaded.diskUnitIndex)},
        {"cdrom-unit-index", number(loaded.cdromUnitIndex)},
        {"disk-sg", sig(loaded.diskSg)},
        {"cdrom-sg", sig(loaded.cdromSg)},
        {"table-word0", number(loaded.tableWord0)},
        {"table-word1", number(loaded.tableWord1)},
        {"board-id", number(loaded.boardId)},
        {"board-version", text(loaded.boardVersion)},
        {"power-pin", number(loaded.powerPin)},
        {"write-protected", flag(loaded.writeProtected)},
        {"led", number(loaded.led)},
        {"operation-state", number(loaded.operationState)},
        {"power-step", sig(loaded.powerStep)},
        {"loopback", number(loaded.loopback)},
        {"failing-chips", number(loaded.failingChips)},
        {"failed-mask", number(loaded.failedMask)},
        {"check-on-any-failed-chip", flag(loaded.checkOnAnyFailedChip)},
        {"wrong-answer", number(loaded.wrongAnswer)},
        {"sequence", number(loaded.sequence)},
        {"sense-count", number(loaded.senseFault.count)},
        {"sense-op", filter(loaded.senseFault.opcode)},
        {"sense-sub", filter(loaded.senseFault.subCode)},
        {"sense-key", number(loaded.senseFault.senseKey)},
        {"sense-asc", number(loaded.senseFault.asc)},
        {"sense-ascq", number(loaded.senseFault.ascq)},
        {"transport-count", number(loaded.transportFault.count)},
        {"transport-op", filter(loaded.transportFault.opcode)},
        {"transport-sub", filter(loaded.transportFault.subCode)},
        {"transport-key", number(loaded.transportFault.senseKey)},
        {"transport-asc", number(loaded.transportFault.asc)},
        {"transport-ascq", number(loaded.transportFault.ascq)},
    };
    std::string line;
    while (std::getline(file, line)) {
        // Only the first '=' splits the line, so "product=A=B" gives the value "A=B". A line
        // without one is skipped.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const auto it = keys.find(line.substr(0, eq));
        // An unknown key is passed over, but a known key with a bad value fails the whole load:
        // "disk-sg=2147483648" ends in "bad value for disk-sg". Where a key comes twice, the later
        // line wins.
        if (it != keys.end() && !it->second(line.substr(eq + 1))) {
            if (error) {
                *error = path + ": bad value for " + it->first;
            }
            return false;
        }
    }
    // The default serial is empty, so this catches an empty file and a missing serial line as well
    // as "serial=" with nothing after it.
    if (loaded.serial.empty()) {
        if (error) {
            *error = path + ": no serial";
        }
        return false;
    }
    // The caller's state is written only here, so a failed load leaves it as it was.
    s = loaded;
    return true;
}

}  // namespace emulator
