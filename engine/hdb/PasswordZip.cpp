#include "engine/hdb/PasswordZip.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <set>
#include <utility>

#include "foundation/common/PathHelpers.h"
#include "platform/SafeSave.h"
#include "platform/TextFile.h"
#include "platform/base/FullIo.h"
#include "platform/base/RegularFile.h"
#include "platform/base/ScopedFd.h"

namespace engine::zip {
namespace {

// The end record of an archive without entries: what an empty folder packs into.
constexpr uint8_t kEmptyArchive[22] = {'P', 'K', 5, 6};

// An entry is read in blocks of this size.
constexpr size_t kReadBlock = 65536;

const char* PasswordOrNull(const std::string& password) {
    return password.empty() ? nullptr : password.c_str();
}

// Deflates the entry at index with the given level and, with a password, encrypts it.
bool SetEntryMethods(zip_t* archive, zip_int64_t index, int level, const std::string& password) {
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level)) != 0) {
        return false;
    }
    return password.empty() || zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index),
                                                       ZIP_EM_TRAD_PKWARE, password.c_str()) == 0;
}

// Adds data (which must stay valid until the archive is closed) as the entry name.
bool AddEntry(zip_t* archive, const std::string& name, const void* data, size_t size, int level,
              const std::string& password, time_t mtime) {
    zip_source_t* source = zip_source_buffer(archive, data, size, 0);
    if (source == nullptr) {
        return false;
    }
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    if (mtime != 0 && zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), mtime, 0) != 0) {
        return false;
    }
    return SetEntryMethods(archive, index, level, password);
}

// Copies everything a closed in-memory archive wrote.
bool CopySource(zip_source_t* source, Bytes& out) {
    if (zip_source_open(source) < 0) {
        return false;
    }
    bool ok = zip_source_seek(source, 0, SEEK_END) == 0;
    const zip_int64_t size = ok ? zip_source_tell(source) : -1;
    ok = ok && size >= 0 && zip_source_seek(source, 0, SEEK_SET) == 0;
    if (ok) {
        out.assign(static_cast<size_t>(size), 0);
        ok = size == 0 || zip_source_read(source, out.data(), static_cast<zip_uint64_t>(size)) == size;
    }
    zip_source_close(source);
    return ok;
}

// Makes a new archive in memory, lets add put the entries in, and hands out the archive's bytes.
template <typename Add>
bool BuildArchive(Add add, Bytes& out) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (target == nullptr) {
        return false;
    }
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        zip_source_free(target);
        return false;
    }
    zip_source_keep(target);  // the bytes are read after the archive is closed
    bool ok = add(archive);
    const bool empty = ok && zip_get_num_entries(archive, 0) == 0;
    if (ok && zip_close(archive) == 0) {
        if (empty) {
            out.assign(std::begin(kEmptyArchive), std::end(kEmptyArchive));
        } else {
            ok = CopySource(target, out);
        }
    } else {
        zip_discard(archive);
        ok = false;
    }
    zip_source_free(target);
    return ok;
}

// An archive opened read-only on bytes that stay valid while it is open.
class ArchiveReader {
public:
    ArchiveReader(const void* data, size_t size) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(size == 0 ? nullptr : data, size, 0, &error);
        if (source != nullptr) {
            archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
            if (archive_ == nullptr) {
                zip_source_free(source);
            }
        }
        zip_error_fini(&error);
    }
    ~ArchiveReader() {
        if (archive_ != nullptr) {
            zip_discard(archive_);
        }
    }
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    zip_t* Get() const { return archive_; }
    zip_int64_t EntryCount() const { return archive_ == nullptr ? 0 : zip_get_num_entries(archive_, 0); }

private:
    zip_t* archive_ = nullptr;
};

// Reads one entry to its end, or to the caller's limit. The library checks the CRC when the end is
// reached; the length is checked here against the size the archive records. An entry that claims
// more than the limit is refused (or, when it may be cut, read to the limit) before anything is
// inflated, and no block beyond the smaller of the claim and the limit is ever asked for.
bool ReadEntry(zip_t* archive, zip_uint64_t index, const std::string& password, Limit limit, Bytes& content) {
    content.clear();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        return false;
    }
    const bool cut = stat.size > limit.bytes;
    if (cut && !limit.cut) {
        return false;
    }
    const uint64_t wanted = cut ? limit.bytes : stat.size;
    // Only what this reader is meant to take is opened: the library's own refusal of other methods
    // loses memory on the way.
    const bool encryptionKnown =
        (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 &&
        (stat.encryption_method == ZIP_EM_NONE || stat.encryption_method == ZIP_EM_TRAD_PKWARE);
    const bool compressionKnown = (stat.valid & ZIP_STAT_COMP_METHOD) != 0 &&
                                  (stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE);
    if (!encryptionKnown || !compressionKnown) {
        return false;
    }
    zip_file_t* file = zip_fopen_index_encrypted(archive, index, 0, PasswordOrNull(password));
    if (file == nullptr) {
        return false;
    }
    bool ok = true;
    uint8_t block[kReadBlock];
    for (;;) {
        // One byte more than is still wanted shows an entry longer than it claims.
        const uint64_t left = wanted - content.size();
        if (cut && left == 0) {
            break;
        }
        const zip_uint64_t ask =
            static_cast<zip_uint64_t>(std::min<uint64_t>(sizeof(block), left + (cut ? 0 : 1)));
        const zip_int64_t n = zip_fread(file, block, ask);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        if (static_cast<uint64_t>(n) > left) {
            ok = false;  // more data than the archive says the entry holds
            break;
        }
        content.insert(content.end(), block, block + n);
    }
    // A stream left before its end reports nothing on closing; one read to its end reports its
    // CRC.
    if (zip_fclose(file) != 0 && !cut) {
        ok = false;
    }
    ok = ok && content.size() == wanted;
    if (!ok) {
        content.clear();
    }
    return ok;
}

// ---- Folder trees ----

struct TreeEntry {
    std::string name;  // relative, '/' between the parts; folders without a trailing '/'
    bool folder = false;
    Bytes content;
    time_t mtime = 0;
};

// Reads every folder and regular file below the open folder dirFd, without following links.
bool CollectTree(int dirFd, const std::string& prefix, std::vector<TreeEntry>& entries) {
    const int listFd = dup(dirFd);
    if (listFd < 0) {
        return false;
    }
    DIR* dir = fdopendir(listFd);
    if (dir == nullptr) {
        close(listFd);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        const std::string relative = prefix + name;
        if (S_ISDIR(st.st_mode)) {
            const base::ScopedFd sub(
                openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub.Valid()) {
                return false;
            }
            TreeEntry folder;
            folder.name = relative;
            folder.folder = true;
            folder.mtime = st.st_mtime;
            entries.push_back(std::move(folder));
            if (!CollectTree(sub.Get(), relative + "/", entries)) {
                return false;
            }
        } else if (S_ISREG(st.st_mode)) {
            const base::ScopedFd fd(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (!fd.Valid()) {
                return false;
            }
            TreeEntry file;
            file.name = relative;
            file.mtime = st.st_mtime;
            uint8_t block[kReadBlock];
            for (;;) {
                const ssize_t n = base::ReadFull(fd.Get(), block, sizeof(block));
                if (n < 0) {
                    return false;
                }
                file.content.insert(file.content.end(), block, block + n);
                if (static_cast<size_t>(n) < sizeof(block)) {
                    break;
                }
            }
            entries.push_back(std::move(file));
        }
        // Links, sockets, devices and pipes are left out.
    }
    return true;
}

// Splits an entry name into its parts; false when it would leave the extraction folder.
bool SplitEntryName(const std::string& raw, std::vector<std::string>& parts, bool& folder) {
    parts.clear();
    std::string name = raw;
    std::replace(name.begin(), name.end(), '\\', '/');
    folder = !name.empty() && name.back() == '/';
    if (folder) {
        name.pop_back();
    }
    if (name.empty() || name.front() == '/') {
        return false;
    }
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos) {
            return false;
        }
        parts.push_back(std::move(part));
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// Opens (making it when missing) the folder parts[0..count) below rootFd without following links.
base::ScopedFd OpenFolderPath(int rootFd, const std::vector<std::string>& parts, size_t count) {
    base::ScopedFd fd(dup(rootFd));
    for (size_t i = 0; fd.Valid() && i < count; ++i) {
        const char* part = parts[i].c_str();
        int next = openat(fd.Get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && mkdirat(fd.Get(), part, 0777) == 0) {
            next = openat(fd.Get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        fd.Reset(next);
    }
    return fd;
}

bool WriteAllAt(int dirFd, const std::string& name, const Bytes& content) {
    base::ScopedFd fd(
        openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.Valid()) {
        return false;
    }
    const bool written = base::WriteFull(fd.Get(), content.data(), content.size());
    return fd.Close() && written;
}

}  // namespace

bool ReadWholeFile(const std::string& path, Bytes& content) {
    content.clear();
    const std::string native = foundation::ToNativePath(path);
    struct stat st {};
    if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    return platform::ReadBinaryFile(native, content) == platform::ReadStatus::Ok;
}

bool ReadWholeFile(const std::string& path, Bytes& content, uint64_t maxSize) {
    // One open: the size is judged on the descriptor that is read, and no more than that size is
    // read, whatever is put in the path's place or added to the file meanwhile.
    return base::ReadRegularFile(foundation::ToNativePath(path).c_str(), maxSize, content);
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size, int* error) {
    if (error != nullptr) {
        *error = 0;
    }
    if (data == nullptr && size != 0) {
        return false;
    }
    const std::string text = size == 0 ? std::string() : std::string(static_cast<const char*>(data), size);
    return platform::SaveFile(foundation::ToNativePath(path), text, {}, nullptr, error);
}

bool ZipBuffer(const void* data, size_t size, const std::string& entryName, const std::string& password,
               Bytes& archive) {
    if ((data == nullptr && size != 0) || entryName.empty()) {
        return false;
    }
    static const uint8_t kNothing = 0;
    const void* bytes = size == 0 ? &kNothing : data;
    return BuildArchive(
        [&](zip_t* za) { return AddEntry(za, entryName, bytes, size, kSingleEntryLevel, password, 0); },
        archive);
}

bool ZipFile(const std::string& path, const std::string& password, Bytes& archive) {
    Bytes content;
    if (!ReadWholeFile(path, content)) {
        return false;
    }
    struct stat st {};
    const time_t mtime = stat(foundation::ToNativePath(path).c_str(), &st) == 0 ? st.st_mtime : 0;
    const std::string name = foundation::GetFileNamePart(path.c_str());
    static const uint8_t kNothing = 0;
    const void* bytes = content.empty() ? &kNothing : content.data();
    return BuildArchive(
        [&](zip_t* za) {
            return AddEntry(za, name, bytes, content.size(), kSingleEntryLevel, password, mtime);
        },
        archive);
}

bool ZipFileToFile(const std::string& path, const std::string& zipPath, const std::string& password) {
    Bytes archive;
    return ZipFile(path, password, archive) && WriteWholeFile(zipPath, archive.data(), archive.size());
}

bool ZipFolderToFile(const std::string& folder, const std::string& zipPath, const std::string& password) {
    const base::ScopedFd root(
        open(foundation::ToNativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<TreeEntry> entries;
    if (!root.Valid() || !CollectTree(root.Get(), "", entries)) {
        return false;
    }
    Bytes archive;
    const bool built = BuildArchive(
        [&](zip_t* za) {
            static const uint8_t kNothing = 0;
            for (const TreeEntry& entry : entries) {
                if (entry.folder) {
                    if (zip_dir_add(za, entry.name.c_str(), ZIP_FL_ENC_GUESS) < 0) {
                        return false;
                    }
                    continue;
                }
                const void* bytes = entry.content.empty() ? &kNothing : entry.content.data();
                // ZIP_CM_DEFLATE with level 0 takes the library's default level.
                if (!AddEntry(za, entry.name, bytes, entry.content.size(), 0, password, entry.mtime)) {
                    return false;
                }
            }
            return true;
        },
        archive);
    return built && WriteWholeFile(zipPath, archive.data(), archive.size());
}

bool FirstEntrySize(const void* archive, size_t size, uint64_t& entrySize) {
    entrySize = 0;
    if (archive == nullptr && size != 0) {
        return false;
    }
    ArchiveReader reader(archive, size);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (reader.EntryCount() <= 0 || zip_stat_index(reader.Get(), 0, 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0) {
        return false;
    }
    entrySize = stat.size;
    return true;
}

bool UnzipFirstEntry(const void* archive, size_t size, const std::string& password, Limit limit,
                     Bytes& content) {
    content.clear();
    if (archive == nullptr && size != 0) {
        return false;
    }
    ArchiveReader reader(archive, size);
    return reader.EntryCount() > 0 && ReadEntry(reader.Get(), 0, password, limit, content);
}

bool UnzipFirstEntryFromFile(const std::string& zipPath, const std::string& password, Limit limit,
                             Bytes& content) {
    Bytes archive;
    return ReadWholeFile(zipPath, archive, kMaxImageArchiveSize) &&
           UnzipFirstEntry(archive.data(), archive.size(), password, limit, content);
}

bool UnzipFirstEntryToFile(const std::string& zipPath, const std::string& folder, const std::string& name,
                           const std::string& password, Limit limit) {
    if (name.empty()) {
        return false;
    }
    Bytes content;
    if (!UnzipFirstEntryFromFile(zipPath, password, limit, content)) {
        return false;
    }
    std::string path = foundation::ToNativePath(folder);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return WriteWholeFile(path + name, content.data(), content.size());
}

bool UnzipToFolder(const std::string& zipPath, const std::string& folder, const std::string& password,
                   size_t totalBytes) {
    Bytes archive;
    if (!ReadWholeFile(zipPath, archive, ArchiveSizeFor(totalBytes))) {
        return false;
    }
    ArchiveReader reader(archive.data(), archive.size());
    if (reader.Get() == nullptr) {
        return false;
    }
    struct Item {
        std::vector<std::string> parts;
        bool folder = false;
        Bytes content;
    };
    std::vector<Item> items;
    std::set<std::string> files;
    std::set<std::string> folders;
    const zip_int64_t count = reader.EntryCount();
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(reader.Get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        Item item;
        if (rawName == nullptr || !SplitEntryName(rawName, item.parts, item.folder)) {
            return false;
        }
        if (!ReadEntry(reader.Get(), static_cast<zip_uint64_t>(i), password, UpTo(totalBytes),
                       item.content)) {
            return false;
        }
        totalBytes -= item.content.size();
        if (item.folder && !item.content.empty()) {
            return false;
        }
        std::string path;
        for (size_t p = 0; p < item.parts.size(); ++p) {
            path += (p == 0 ? "" : "/") + item.parts[p];
            if (p + 1 < item.parts.size() || item.folder) {
                folders.insert(path);
            }
        }
        if (!item.folder && !files.insert(path).second) {
            return false;  // two entries of one name
        }
        items.push_back(std::move(item));
    }
    for (const std::string& file : files) {
        if (folders.count(file) != 0) {
            return false;  // one name both as a file and as a folder
        }
    }

    const std::string native = foundation::ToNativePath(folder);
    if (!platform::MakeFolders(native, 0777)) {
        return false;
    }
    const base::ScopedFd root(open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.Valid()) {
        return false;
    }
    for (const Item& item : items) {
        const size_t folderParts = item.folder ? item.parts.size() : item.parts.size() - 1;
        const base::ScopedFd dir = OpenFolderPath(root.Get(), item.parts, folderParts);
        if (!dir.Valid() || (!item.folder && !WriteAllAt(dir.Get(), item.parts.back(), item.content))) {
            return false;
        }
    }
    return true;
}

}  // namespace engine::zip
