/*
 * Reads firmware version lists and body name lists out of INI files, deciphering a file first
 * where that is needed. A ListFile settles on construction which file to read, answers key
 * lookups, and removes its temporary copy when it goes. The version loader adds up the counts of
 * all files before it sizes the record, then fills the slots through one running index, main file
 * first. The body loader needs no sizes beforehand and takes one file after the other. Both leave
 * the caller's list as it was when they have nothing to put in it.
 */
#include "fusewright/support/SupportLists.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/actions/DataFileDecrypter.h"
#include "engine/common/FusewrightCommon.h"
#include "foundation/common/TextHelpers.h"
#include "fusewright/support/ProgramLog.h"
#include "platform/Profile.h"
#include "platform/UiService.h"

namespace fusewright {
namespace {

constexpr uint32_t kFailure = 0xA0000003;

// A list file ready to read: its plain copy when it was enciphered, else the file itself. The copy
// (and only a copy) is deleted when the file has been read.
class ListFile {
public:
    // Three outcomes: a copy was made and is read and remembered for deletion; the file could not
    // be deciphered and read_ stays empty, which makes every lookup empty; or the file is read in
    // place.
    explicit ListFile(const std::string& path) : path_(path) {
        engine::DataFileState state = engine::DataFileState::Plain;
        const std::string password = engine::DataFilePassword();
        if (const char* copy = engine::DecryptDataFile(path.c_str(), password.c_str(), &state)) {
            copy_ = copy;
            read_ = copy_;
        } else if (state == engine::DataFileState::NotDeciphered) {
            Log(2, "**** %s cannot be deciphered; read as empty. ****", path.c_str());
        } else {
            read_ = path;
        }
    }
    ~ListFile() {
        // copy_ is set only when the decrypter made a copy, so a list file that is read in place
        // is not deleted here.
        if (!copy_.empty()) {
            engine::DeleteDataFileTempFile(copy_.c_str());
        }
    }
    // Two objects with the same copy_ would both delete it, the first perhaps while the other
    // still reads.
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    std::string Value(const char* section, const char* key, uint32_t bufferSize) const {
        if (read_.empty()) {
            return std::string();
        }
        // The text is cut to bufferSize - 1 characters, and a missing key gives the same empty
        // string as an empty value.
        std::vector<char> buffer(bufferSize, '\0');
        platform::GetPrivateProfileString(section, key, "", buffer.data(), bufferSize, read_.c_str());
        return buffer.data();
    }
    uint32_t Count(const char* section, const char* key, uint32_t limit) const {
        // A limit of 0x10000 matches four hex digits, 0000 to ffff; a file that claims 70000
        // entries is read as 65536.
        const uint32_t count = foundation::StringToUInt(Value(section, key, 256).c_str());
        if (count > limit) {
            Log(2, "**** %s: %s %u is more than %u keys can number; %u are read. ****", path_.c_str(), key,
                count, limit, limit);
            return limit;
        }
        return count;
    }

private:
    std::string path_;
    std::string copy_;
    std::string read_;
};

// Reads count entries into the next free slots; false at an empty entry, which ends the file.
bool ReadVersionEntries(const ListFile& file, uint32_t count, tagVersionListInfo& record, uint32_t& next) {
    char key[32];
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(key, sizeof key, "VERSION_%04x", i);
        const std::string value = file.Value("FIRMWAREVERSION", key, 260);
        if (value.empty()) {
            Log(2, "**** Load Firmware Version fail. ****");
            return false;
        }
        C_CLElementArray<C_CLString> fields;
        CFusewrightCommon::Current().SplitString(C_CLString(value), ",", fields);
        // A line without exactly three fields is passed over without failing the file. The index
        // stays put, so filled slots have no gaps and the unused ones are left at the end with
        // empty names and zeros.
        if (fields.GetCount() != 3 || next >= record.dwCount) {
            continue;
        }
        record.FileName[next] = fields.GetAt(0);
        record.HDBVersion[next] = foundation::StringToUInt(fields.GetAt(1).c_str());
        record.CheckSum[next] = foundation::StringToUInt(fields.GetAt(2).c_str());
        record.FoundVersion[next] = record.HDBVersion[next];
        ++next;
    }
    return true;
}

}  // namespace

// Goes over the special files twice, once for the counts and once for the entries. With 3 entries
// in the main file and 2 in a special one, 5 slots are made; if the main file ends at its second
// entry, the special entries start at slot 1.
uint32_t LoadVersionList(const std::string& filePath, const std::vector<std::string>& specialFiles,
                         VersionLists& lists) {
    Log(2, "=> CFusewrightDlg::OnLoadVersionList(), FilePath = %s", filePath.c_str());
    uint32_t result = 0;
    uint64_t total = 0;
    // The special files stay ready (their plain copies kept) until their entries have been read.
    std::vector<std::unique_ptr<ListFile>> special;
    std::vector<uint32_t> specialCounts;
    for (const std::string& path : specialFiles) {
        special.push_back(std::make_unique<ListFile>(path));
        specialCounts.push_back(special.back()->Count("FIRMWAREVERSION", "VERSION_COUNT", kMaxVersionCount));
        total += specialCounts.back();
    }

    tagVersionListInfo record;
    uint32_t next = 0;
    {
        // The block ends this object's life, and with it a plain copy of the main file, before the
        // special entries are read.
        const ListFile main(filePath);
        lists.betaVersion = main.Value("TOOLVERSION", "BETAVERSION", 256);
        const uint32_t count = main.Count("FIRMWAREVERSION", "VERSION_COUNT", kMaxVersionCount);
        record.dwCount = static_cast<uint32_t>(count + total);
        record.FileName.assign(record.dwCount, C_CLString());
        record.HDBVersion.assign(record.dwCount, 0);
        record.CheckSum.assign(record.dwCount, 0);
        record.FoundVersion.assign(record.dwCount, 0);
        // An empty main list is a failure, yet the special files are still read and can fill the
        // record.
        if (count == 0) {
            Log(2, "Load Version List File fail on firmware version section.");
            result = kFailure;
        } else if (!ReadVersionEntries(main, count, record, next)) {
            result = kFailure;
        }
    }
    for (size_t i = 0; i < special.size(); ++i) {
        // A failing file does not stop the ones after it, and a later success does not set the
        // result back to 0.
        if (!ReadVersionEntries(*special[i], specialCounts[i], record, next)) {
            result = kFailure;
        }
        special[i].reset();
    }
    // The record is handed over even after a failure. Its dwCount is the number of slots, which
    // can be more than the number filled.
    if (record.dwCount > 0) {
        lists.record = std::move(record);
    }
    Log(2, "<= CFusewrightDlg::OnLoadVersionList(), i32RetVal = 0x%08X", result);
    return result;
}

uint32_t LoadSupportBodyList(const std::string& filePath, const std::vector<std::string>& specialFiles,
                             std::optional<std::vector<std::string>>& bodies) {
    Log(2, "=> CFusewrightDlg::OnLoadSupportBodyList(), FilePath = %s", filePath.c_str());
    std::vector<std::string> names;
    std::vector<std::string> files{filePath};
    files.insert(files.end(), specialFiles.begin(), specialFiles.end());
    for (const std::string& path : files) {
        const ListFile file(path);
        const uint32_t count = file.Count("BODYLIST", "BodyListCount", kMaxBodyCount);
        char key[32];
        for (uint32_t i = 0; i < count; ++i) {
            std::snprintf(key, sizeof key, "BodyName%03x", i);
            std::string name = file.Value("BODYLIST", key, 256);
            // The break leaves only this file's loop: with an empty BodyName002 the names 000 and
            // 001 are kept and the next file is read.
            if (name.empty()) {
                platform::ShowMessageBox(
                    "Read " + std::string(key) + " in \"" + path + "\" fail, please check!", kProgramName,
                    platform::MB_OK | platform::MB_ICONEXCLAMATION);
                break;
            }
            names.push_back(std::move(name));
        }
    }
    if (!names.empty()) {
        bodies = std::move(names);
    }
    Log(2, "<= CFusewrightDlg::OnLoadSupportBodyList(), i32RetVal = 0x%08X", 0u);
    return 0;
}

}  // namespace fusewright
