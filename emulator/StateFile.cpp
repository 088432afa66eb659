#include "StateFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <limits>

#include "Bytes.h"

namespace emulator {
namespace {

// Decimal, or hexadecimal with a 0x prefix; no sign, no locale.
template <typename T>
bool ParseUnsigned(const std::string& text, T& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        first += 2;
        base = 16;
    }
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(first, last, value, base);
    if (ec != std::errc() || end != last || first == last || value > std::numeric_limits<T>::max()) {
        return false;
    }
    out = static_cast<T>(value);
    return true;
}

bool ParseFilter(const std::string& text, int& out) {
    if (text == "any") {
        out = -1;
        return true;
    }
    uint8_t value = 0;
    if (!ParseUnsigned(text, value)) {
        return false;
    }
    out = value;
    return true;
}

std::string FilterText(int value) {
    return value < 0 ? "any" : "0x" + Hex(static_cast<uint32_t>(value), 2);
}

bool ParseSense(const std::string& text, FaultRule& rule) {
    // "KK/AA/QQ" in hexadecimal.
    if (text.size() != 8 || text[2] != '/' || text[5] != '/') {
        return false;
    }
    return ParseUnsigned("0x" + text.substr(0, 2), rule.senseKey) &&
           ParseUnsigned("0x" + text.substr(3, 2), rule.asc) &&
           ParseUnsigned("0x" + text.substr(6, 2), rule.ascq);
}

}  // namespace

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
    line("firmware", "0x" + Hex(s.firmware, 4));
    line("model", "0x" + Hex(s.model, 2));
    line("modes", "0x" + Hex(s.modes, 8));
    line("offset", "0x" + Hex(s.sectorOffset, 8));
    line("absent-count", std::to_string(s.absentCount));
    line("reset-absence", std::to_string(s.resetAbsence));
    line("last-jump", "0x" + Hex(s.lastJump, 8));
    line("jump-count", std::to_string(s.jumpCount));
    line("reset-count", std::to_string(s.resetCount));
    line("fail-count", std::to_string(s.senseFault.count));
    line("fail-sense",
         Hex(s.senseFault.senseKey, 2) + "/" + Hex(s.senseFault.asc, 2) + "/" + Hex(s.senseFault.ascq, 2));
    line("fail-opcode", FilterText(s.senseFault.opcode));
    line("fail-subcode", FilterText(s.senseFault.subCode));
    line("transport-count", std::to_string(s.transportFault.count));
    line("transport-opcode", FilterText(s.transportFault.opcode));
    line("transport-subcode", FilterText(s.transportFault.subCode));
    line("sequence", std::to_string(s.sequence));
    return t;
}

bool StateFile::Load(const std::string& path, WriterState& s, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) {
            *error = "cannot read " + path;
        }
        return false;
    }
    WriterState loaded;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        if (text.empty()) {
            continue;
        }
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
        } else if (key == "sequence") {
            ok = ParseUnsigned(value, loaded.sequence);
        }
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

bool StateFile::Save(const std::string& path, const WriterState& state, std::string* error) {
    const std::string text = Format(state);
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    bool ok = fd >= 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    if (fd >= 0 && ::close(fd) != 0) {
        ok = false;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        if (error) {
            *error = "cannot write " + path;
        }
    }
    return ok;
}

}  // namespace emulator
