/*
 * Loads the writer boards with their clock lists and the body descriptions of a folder, and
 * answers lookups on them. Load picks the files, then hands the configuration to
 * LoadWriterInfoFile and the ".dev" files to AddDeviceInfoFile. Boards, bodies and device names
 * are three separate lists: the names outlive a replacement of the bodies, so an index into one
 * does not fit the other. Bodies that could not be deciphered stay in the list, which lets
 * FindUndecipheredBody find them and RetryUndecipheredBody read them again.
 */
#include "engine/actions/USBWriterInfo.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/base/EngineLog.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/PathHelpers.h"
#include "foundation/common/TextHelpers.h"
#include "platform/Profile.h"
#include "platform/base/AsciiCase.h"

namespace {

constexpr char kWriterInfoFileName[] = "WriterInfo.cfg";

// A missing key gives an empty string; a value longer than 63 characters is cut by the buffer.
std::string Text(const char* section, const char* key, const char* path) {
    char value[64];
    platform::GetPrivateProfileString(section, key, "", value, sizeof value, path);
    return value;
}

// A decimal count, cut to the largest one taken.
int Count(const char* section, const char* key, const char* path, int largest) {
    // A missing count is 0. A negative one passes through uncut and makes the callers' loops run
    // zero times.
    const int count = static_cast<int>(platform::GetPrivateProfileInt(section, key, 0, path));
    if (count > largest) {
        engine::Log("**** C_USBWriterInfo: [%s] %s = %d cut to %d ****", section, key, count, largest);
        return largest;
    }
    return count;
}

// The format must take exactly one int. With "Board%02d", index 5 gives "Board05" and index 100
// gives "Board100".
std::string KeyName(const char* format, int index) {
    char key[32];
    std::snprintf(key, sizeof key, format, index);
    return key;
}

// Size must be at least 1, because one byte is kept for the terminator; longer text is cut.
void CopyText(char* out, size_t size, const std::string& text) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

bool EndsWithNoCase(const std::string& name, const char* ending) {
    const size_t n = std::strlen(ending);
    return name.size() >= n && base::EqualNoCase(std::string_view(name).substr(name.size() - n), ending);
}

}  // namespace

C_USBWriterInfo::C_USBWriterInfo() = default;

C_USBWriterInfo::~C_USBWriterInfo() = default;

int C_USBWriterInfo::Load(const char* folder) {
    engine::Log("=> C_USBWriterInfo::Load(), folder = %s", engine::LogText(folder));
    const C_CLString root = folder != nullptr ? folder : "";
    C_CLElementArray<C_CLString> names;
    foundation::ListFiles(root, names);  // in byte order of the names

    // The plain name stands in when no listed file matches, so the load below still runs and
    // clears the old boards. With several spellings present, the first in byte order wins.
    C_CLString writerInfo = kWriterInfoFileName;
    for (int i = 0; i < names.GetCount(); ++i) {
        if (base::EqualNoCase(names.GetAt(i), kWriterInfoFileName)) {
            writerInfo = names.GetAt(i);
            break;
        }
    }
    LoadWriterInfoFile(foundation::JoinPath(root, writerInfo).c_str());
    // Only the bodies are emptied, not the device names. Pointers to bodies obtained before this
    // call must not be used afterwards.
    m_bodies.RemoveAll();
    for (int i = 0; i < names.GetCount(); ++i) {
        if (EndsWithNoCase(names.GetAt(i), ".dev")) {
            AddDeviceInfoFile(foundation::JoinPath(root, names.GetAt(i)).c_str());
        }
    }
    engine::Log("<= C_USBWriterInfo::Load(), boards = %d, bodies = %d", m_boards.GetCount(),
                m_bodies.GetCount());
    return 1;
}

void C_USBWriterInfo::LoadWriterInfoFile(const char* path) {
    engine::Log("=> C_USBWriterInfo::LoadWriterInfoFile(), path = %s", engine::LogText(path));
    m_boards.RemoveAll();
    const int count = Count("SupportBoard", "BoardNum", path, kMaxBoards);
    for (int i = 0; i < count; ++i) {
        // A missing board key gives an empty section name, and a board is still appended, so board
        // indexes keep to the file's numbering.
        const std::string section = Text("SupportBoard", KeyName("Board%02d", i).c_str(), path);
        LoadBoardInfo(path, section.c_str());
    }
    engine::Log("<= C_USBWriterInfo::LoadWriterInfoFile(), boards = %d", m_boards.GetCount());
}

void C_USBWriterInfo::LoadBoardInfo(const char* path, const char* section) {
    engine::Log("=> C_USBWriterInfo::LoadBoardInfo(), section = %s", engine::LogText(section));
    auto* board = new tagWriterBoardInfo;
    CopyText(board->Version, sizeof board->Version, Text(section, "Version", path));
    const int count = Count(section, "SupportClockFreqNum", path, kMaxClockEntries);
    for (int i = 0; i < count; ++i) {
        const std::string value = Text(section, KeyName("SupportClockFreq%02d", i).c_str(), path);
        auto* clock = new tagWriterClockFreq;
        const size_t first = value.find(',');
        // Without a comma the whole value is the label, and clock and setting stay 0.
        if (first == std::string::npos) {
            CopyText(clock->text, sizeof clock->text, value);
        } else {
            clock->clock = foundation::StringToUInt(value.substr(0, first).c_str());
            const size_t second = value.find(',', first + 1);
            // With one comma the parts are clock and label: "24000000,24 MHz" leaves the setting
            // at 0.
            if (second == std::string::npos) {
                CopyText(clock->text, sizeof clock->text, value.substr(first + 1));
            } else {
                // With two or more commas, "24000000,3,24 MHz" gives clock 24000000, setting 3 and
                // label "24 MHz". Further commas remain part of the label.
                clock->setting = static_cast<uint16_t>(
                    foundation::StringToUInt(value.substr(first + 1, second - first - 1).c_str()));
                CopyText(clock->text, sizeof clock->text, value.substr(second + 1));
            }
        }
        board->clocks.Add(clock);
    }
    m_boards.Add(board);
    engine::Log("<= C_USBWriterInfo::LoadBoardInfo(), version = %s, clocks = %d", board->Version,
                board->clocks.GetCount());
}

uint32_t C_USBWriterInfo::AddDeviceInfoFile(const char* path) {
    engine::Log("=> C_USBWriterInfo::AddDeviceInfoFile(), path = %s", engine::LogText(path));
    auto* body = new C_WriterDaughterBoardInfo;
    const uint32_t result = body->Load(path);
    // Added whatever the load result, so a file that could not be deciphered leaves an entry that
    // can be retried by its path.
    m_bodies.Add(body);
    AddDeviceName(*body);
    engine::Log("<= C_USBWriterInfo::AddDeviceInfoFile(), i32RetVal = 0x%08X", result);
    return result;
}

void C_USBWriterInfo::AddDeviceName(const C_WriterDaughterBoardInfo& body) {
    // The names are those of files read as plain text. One that could not be deciphered was not
    // read at all: listed, it would stand for a plain body for as long as the list lives, also
    // once a later selection deciphers it.
    if (!body.GetDeviceName().empty() && body.GetLoadStatus() != BodyFileStatus::NotDeciphered) {
        m_deviceNames.Add(body.GetDeviceName());
    }
}

C_WriterDaughterBoardInfo* C_USBWriterInfo::FindUndecipheredBody(const char* bodyName) const {
    const std::string wanted = bodyName != nullptr ? bodyName : "";
    // Relies on retries appending: a readable body of the same file can stand only after the
    // unread one, so the search starts behind index. The paths are compared exactly.
    const auto readLater = [this](int index) {
        const std::string& path = m_bodies.GetAt(index)->GetFilePath();
        for (int i = index + 1; i < m_bodies.GetCount(); ++i) {
            if (m_bodies.GetAt(i)->GetFilePath() == path &&
                m_bodies.GetAt(i)->GetLoadStatus() != BodyFileStatus::NotDeciphered) {
                return true;
            }
        }
        return false;
    };
    // An empty or null name skips the loop and gives null.
    for (int i = 0; i < m_bodies.GetCount() && !wanted.empty(); ++i) {
        C_WriterDaughterBoardInfo* body = m_bodies.GetAt(i);
        if (body->GetLoadStatus() != BodyFileStatus::NotDeciphered) {
            continue;
        }
        std::string name = foundation::GetFileNamePart(body->GetFilePath().c_str());
        if (EndsWithNoCase(name, ".dev")) {
            // Drops the four characters of ".dev", so "ABC.dev" is found as "abc".
            name.resize(name.size() - 4);
        }
        // A body whose file a retry has read since is no longer unread.
        if (base::EqualNoCase(name, wanted) && !readLater(i)) {
            return body;
        }
    }
    return nullptr;
}

C_WriterDaughterBoardInfo* C_USBWriterInfo::RetryUndecipheredBody(const C_WriterDaughterBoardInfo& unread,
                                                                  engine::DecipherFailure* failure) {
    engine::Log("=> C_USBWriterInfo::RetryUndecipheredBody(), path = %s", unread.GetFilePath().c_str());
    // Loaded outside the list, so a failed attempt is discarded on return and leaves the list
    // untouched.
    auto body = std::make_unique<C_WriterDaughterBoardInfo>();
    body->Load(unread.GetFilePath().c_str());
    // Copied while the new body still exists, since it is destroyed on return if the attempt
    // failed.
    if (failure != nullptr) {
        *failure = body->GetDecipherFailure();
    }
    C_WriterDaughterBoardInfo* read = nullptr;
    if (body->GetLoadStatus() != BodyFileStatus::NotDeciphered) {
        read = body.release();
        m_bodies.Add(read);
        AddDeviceName(*read);
    }
    engine::Log("<= C_USBWriterInfo::RetryUndecipheredBody(), read = %d", read != nullptr ? 1 : 0);
    return read;
}

int C_USBWriterInfo::ReloadDeviceInfoFile(const char* path) {
    engine::Log("=> C_USBWriterInfo::ReloadDeviceInfoFile(), path = %s", engine::LogText(path));
    // The bodies go before path is read, so path must not be text that belongs to one of them.
    m_bodies.RemoveAll();
    AddDeviceInfoFile(path);
    engine::Log("<= C_USBWriterInfo::ReloadDeviceInfoFile(), i32RetVal = 1");
    return 1;
}

C_WriterDaughterBoardInfo* C_USBWriterInfo::AdoptDeviceInfo(std::unique_ptr<C_WriterDaughterBoardInfo> body) {
    m_bodies.RemoveAll();
    // Null still empties the list; the caller is then left with no body.
    if (body == nullptr) {
        return nullptr;
    }
    // Ownership passes from the caller to the list; the returned pointer is only for use while the
    // list holds the body.
    C_WriterDaughterBoardInfo* held = body.release();
    m_bodies.Add(held);
    AddDeviceName(*held);
    return held;
}

void C_USBWriterInfo::GetDeviceNameList(C_CLElementArray<C_CLString>& names) const {
    // Whatever the caller's list held is replaced, not extended.
    names.RemoveAll();
    names.Append(m_deviceNames);
}

tagWriterBoardInfo* C_USBWriterInfo::GetBoard(int index) const {
    return index >= 0 && index < m_boards.GetCount() ? m_boards.GetAt(index) : nullptr;
}

tagWriterBoardInfo* C_USBWriterInfo::FindBoard(const char* version) const {
    // strcmp needs two valid strings, so null is answered here.
    if (version == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < m_boards.GetCount(); ++i) {
        if (std::strcmp(m_boards.GetAt(i)->Version, version) == 0) {
            return m_boards.GetAt(i);
        }
    }
    return nullptr;
}

C_WriterDaughterBoardInfo* C_USBWriterInfo::GetDaughterBoard(int index) const {
    return index >= 0 && index < m_bodies.GetCount() ? m_bodies.GetAt(index) : nullptr;
}
