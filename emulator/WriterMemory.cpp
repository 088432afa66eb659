/*
 * Serves reads, writes and erases of a writer's memories from files in its folder, one file per
 * memory area. Read, Program and Store pass their address through Resolve, which checks it and
 * turns it into an area, a file offset and the bytes left there; flash bytes are then complemented
 * on the way in and out. Each call opens its file and closes it again, so the object carries just
 * the folder, the last failure text and the staged flag. Create comes first for a new writer,
 * because later memory accesses open their files without O_CREAT. A staged identification block is
 * finished by either a commit or a discard.
 */
#include "emulator/WriterMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "emulator/FolderFile.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/FullIo.h"
#include "platform/base/ScopedFd.h"

namespace emulator {
namespace {

base::ScopedFd Open(const Folder& folder, const std::string& name, int flags = O_RDWR) {
    return OpenFolderFile(folder, name, flags);
}

// Reads what the file holds; bytes past its end read as 0. No bytes need no buffer.
bool ReadAt(int fd, uint8_t* data, size_t length, uint64_t offset) {
    const size_t n = base::PreadFull(fd, data, length, static_cast<off_t>(offset));
    // A short count alone is no error: errno separates a failed read from the end of the file, so
    // this relies on PreadFull leaving errno at 0 when the file simply ends.
    if (n < length && errno != 0) {
        return false;
    }
    if (n < length) {
        std::memset(data + n, 0, length - n);
    }
    return true;
}

// The last boot header the writer parsed.
constexpr char kBootHeaderFile[] = "bootheader.bin";

// The start of the identification block: the tag "QVFZ", the firmware version, the model byte.
constexpr size_t kIdentificationHead = 7;
void PutIdentificationHead(uint8_t* head, uint16_t firmware, uint8_t model) {
    const uint8_t tag[4] = {'Q', 'V', 'F', 'Z'};
    std::copy(tag, tag + sizeof tag, head);
    // Low byte first: firmware 0x0103 is stored as 03 01.
    base::StoreLe16(head + 4, firmware);
    head[6] = model;
}

bool WriteAt(int fd, const uint8_t* data, size_t length, uint64_t offset) {
    return base::PwriteFull(fd, data, length, static_cast<off_t>(offset));
}

bool WriteFile(const Folder& folder, const std::string& name, const uint8_t* data, size_t length,
               uint64_t size) {
    base::ScopedFd fd = Open(folder, name, O_RDWR | O_CREAT | O_TRUNC);
    // O_TRUNC drops older contents, so a shorter image leaves no tail of a longer one. Create
    // passes no data with a full size, which leaves the file one hole; the Save methods pass the
    // same number twice.
    return fd.Valid() && ::ftruncate(fd.Get(), static_cast<off_t>(size)) == 0 &&
           WriteAt(fd.Get(), data, length, 0) && fd.Close();
}

// The whole file, at most kStoredImageLimit bytes; empty when it is missing. False where it cannot
// be read, with the cause in error.
bool ReadWholeFile(const Folder& folder, const std::string& name, std::vector<uint8_t>& data,
                   std::string* error) {
    if (ReadFolderFile(folder, name, kStoredImageLimit, data) || errno == ENOENT) {
        return true;
    }
    if (error) {
        *error = FileFailure("read", folder, name, errno);
    }
    return false;
}

}  // namespace

WriterMemory::WriterMemory(Folder folder) : folder_(std::move(folder)) {}

void WriterMemory::Fail(const char* verb, const std::string& name) {
    // Taken before the text is built, which may change errno; callers such as Create and
    // StageIdentification still use errno after this returns.
    const int cause = errno;
    failure_ = FileFailure(verb, folder_, name, cause);
    errno = cause;
}

std::string WriterMemory::FileOf(Area area) {
    switch (area) {
        case Area::Flash:
            return "flash.bin";
        case Area::Registers:
            return "registers.bin";
        case Area::Identification:
            break;
    }
    return "ident.bin";
}

std::string WriterMemory::FileOf(StoredImage image) {
    return image == StoredImage::BootHeader ? "stored-bootheader.bin" : "stored-bootloader.bin";
}

// The steps run in order and stop at the first failure, whose errno goes into the message.
// SetIdentification and SetCalibration come last because they write into files that the first
// three steps make. Files made before a failure stay in the folder.
bool WriterMemory::Create(uint16_t firmware, uint8_t model, std::string* error) {
    // A sparse file of holes: all of the flash reads as erased.
    const bool ok = WriteFile(folder_, FileOf(Area::Flash), nullptr, 0, kFlashSize) &&
                    WriteFile(folder_, FileOf(Area::Registers), nullptr, 0, kRegisterSize) &&
                    WriteFile(folder_, FileOf(Area::Identification), nullptr, 0, kIdentificationSize) &&
                    SetIdentification(firmware, model) && SetCalibration(true);
    if (!ok && error) {
        *error = "cannot create the memories in " + folder_.path + ": " + std::strerror(errno);
    }
    return ok;
}

MemoryResult WriterMemory::Check(uint8_t type, uint64_t address, uint32_t sectorOffset,
                                 uint64_t length) const {
    Span span{};
    return Resolve(type, address, sectorOffset, length, span);
}

MemoryResult WriterMemory::Resolve(uint8_t type, uint64_t address, uint32_t sectorOffset, uint64_t length,
                                   Span& span) const {
    switch (type) {
        case kMemFlash:
        case kMemFlashSectors: {
            // With address 0xFE80 and sectorOffset 0x80 the sector is 0xFF00, which is flash byte
            // 0x1FE0000. The sum is made in 64 bits, so two 32-bit values cannot wrap.
            const uint64_t byte = type == kMemFlash ? address : (address + sectorOffset) * kSectorSize;
            // The start is tested first so that the subtraction cannot go below zero, and
            // comparing with the remainder avoids an overflowing byte + length. From 0x1FFFE00
            // there are 512 bytes left, so a length of 1024 is refused.
            if (byte >= kFlashSize || length > kFlashSize - byte) {
                return MemoryResult::OutOfRange;
            }
            span = {Area::Flash, byte, kFlashSize - byte};
            return MemoryResult::Ok;
        }
        case kMemRegisters:
            // Only the start is checked here and for the identification block; callers clip the
            // length to span.available. Address 0xB1007FFC gives offset 0x7FFC with 4 bytes
            // available.
            if (address < kRegisterBase || address >= kRegisterBase + kRegisterSize) {
                return MemoryResult::OutOfRange;
            }
            span = {Area::Registers, address - kRegisterBase, kRegisterBase + kRegisterSize - address};
            return MemoryResult::Ok;
        case kMemIdentification:
            if (address >= kIdentificationSize) {
                return MemoryResult::OutOfRange;
            }
            span = {Area::Identification, address, kIdentificationSize - address};
            return MemoryResult::Ok;
        default:
            return MemoryResult::BadType;
    }
}

MemoryResult WriterMemory::Read(uint8_t type, uint64_t address, uint32_t sectorOffset, uint8_t* data,
                                uint32_t length) {
    Span span{};
    const MemoryResult resolved = Resolve(type, address, sectorOffset, length, span);
    // The address is judged before the length, so an empty transfer outside the memory is still
    // refused, while a valid one returns before data, which may be null, is used.
    if (resolved != MemoryResult::Ok || length == 0) {
        return resolved;
    }
    // For flash this equals length, since Resolve refuses anything longer. A 512-byte register
    // read at 0xB1007FFC takes 4 bytes from the file, and the last 508 are filled with 0xFF below.
    const size_t inside = static_cast<size_t>(std::min<uint64_t>(length, span.available));
    base::ScopedFd fd = Open(folder_, FileOf(span.area), O_RDONLY);
    if (!fd.Valid() || !ReadAt(fd.Get(), data, inside, span.offset)) {
        Fail("read", FileOf(span.area));
        return MemoryResult::IoError;
    }
    // Undoes the complement of the stored form. It also turns the zeros that ReadAt supplies for
    // holes or a short file into erased 0xFF bytes.
    if (span.area == Area::Flash) {
        for (size_t i = 0; i < inside; ++i) {
            data[i] = static_cast<uint8_t>(~data[i]);
        }
    }
    std::fill(data + inside, data + length, 0xFF);
    return MemoryResult::Ok;
}

MemoryResult WriterMemory::Program(uint8_t type, uint64_t address, uint32_t sectorOffset, const uint8_t* data,
                                   uint32_t length) {
    return Write(type, address, sectorOffset, data, length, true);
}

MemoryResult WriterMemory::Store(uint8_t type, uint64_t address, uint32_t sectorOffset, const uint8_t* data,
                                 uint32_t length) {
    return Write(type, address, sectorOffset, data, length, false);
}

MemoryResult WriterMemory::Write(uint8_t type, uint64_t address, uint32_t sectorOffset, const uint8_t* data,
                                 uint32_t length, bool program) {
    Span span{};
    const MemoryResult resolved = Resolve(type, address, sectorOffset, length, span);
    if (resolved != MemoryResult::Ok) {
        return resolved;
    }
    // Tested after Resolve, so a bad address answers OutOfRange instead, and before the length, so
    // even an empty Program is refused. Store passes program as false and gets through.
    if (program && span.area == Area::Identification) {
        return MemoryResult::ReadOnly;
    }
    if (length == 0) {
        return MemoryResult::Ok;
    }
    const size_t inside = static_cast<size_t>(std::min<uint64_t>(length, span.available));
    const std::string file = FileOf(span.area);
    // Opened for reading as well as writing, because programming flash needs the old bytes.
    base::ScopedFd fd = Open(folder_, file);
    if (!fd.Valid()) {
        Fail("write", file);
        return MemoryResult::IoError;
    }
    // A write counts once its file is closed: the close is where a file system may report it lost.
    if (span.area != Area::Flash) {
        if (!WriteAt(fd.Get(), data, inside, span.offset) || !fd.Close()) {
            Fail("write", file);
            return MemoryResult::IoError;
        }
        return MemoryResult::Ok;
    }
    // Stored bytes are complements: programming clears bits of the value, so it sets bits of the
    // stored byte (~(old & new) == ~old | ~new).
    std::vector<uint8_t> stored(inside);
    // Store skips this read, so stored stays all zero and the OR below yields exactly the
    // complement of data.
    if (program && !ReadAt(fd.Get(), stored.data(), inside, span.offset)) {
        Fail("read", file);
        return MemoryResult::IoError;
    }
    for (size_t i = 0; i < inside; ++i) {
        // Old value 0xF0 is stored as 0x0F; programming 0x3C ORs in 0xC3 and gives 0xCF, which
        // reads back as 0x30, the same as 0xF0 & 0x3C.
        stored[i] = static_cast<uint8_t>(stored[i] | ~data[i]);
    }
    if (!WriteAt(fd.Get(), stored.data(), inside, span.offset) || !fd.Close()) {
        Fail("write", file);
        return MemoryResult::IoError;
    }
    return MemoryResult::Ok;
}

MemoryResult WriterMemory::EraseBlock(uint64_t byteAddress) {
    if (byteAddress >= kFlashSize) {
        return MemoryResult::OutOfRange;
    }
    // Rounds down to the block start, 0x1FE1234 to 0x1FE0000. The mask works only while
    // kEraseBlockSize is a power of two.
    const uint64_t start = byteAddress & ~(kEraseBlockSize - 1);
    base::ScopedFd fd = Open(folder_, FileOf(Area::Flash));
    if (!fd.Valid()) {
        Fail("write", FileOf(Area::Flash));
        return MemoryResult::IoError;
    }
    // File systems without hole punching: zeros are erased bytes as well.
    const std::vector<uint8_t> zeros(kEraseBlockSize, 0);
    // Linux accepts PUNCH_HOLE only together with KEEP_SIZE. Any failure of fallocate leads to
    // writing the zeros, so the erase fails only if that write or the close fails too.
    if ((::fallocate(fd.Get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(start),
                     static_cast<off_t>(kEraseBlockSize)) != 0 &&
         !WriteAt(fd.Get(), zeros.data(), zeros.size(), start)) ||
        !fd.Close()) {
        Fail("write", FileOf(Area::Flash));
        return MemoryResult::IoError;
    }
    return MemoryResult::Ok;
}

MemoryResult WriterMemory::EraseFlash() {
    // Emptied and grown again, the file is all holes: erased.
    base::ScopedFd fd = Open(folder_, FileOf(Area::Flash));
    // Should growing fail after the file was emptied, reads still give 0xFF, because ReadAt pads a
    // short file with zeros.
    if (!fd.Valid() || ::ftruncate(fd.Get(), 0) != 0 ||
        ::ftruncate(fd.Get(), static_cast<off_t>(kFlashSize)) != 0 || !fd.Close()) {
        Fail("write", FileOf(Area::Flash));
        return MemoryResult::IoError;
    }
    return MemoryResult::Ok;
}

bool WriterMemory::SetIdentification(uint16_t firmware, uint8_t model) {
    uint8_t head[kIdentificationHead] = {};
    PutIdentificationHead(head, firmware, model);
    base::ScopedFd fd = Open(folder_, FileOf(Area::Identification));
    // Overwrites the first 7 bytes in place; the rest of the block keeps its contents.
    if (!fd.Valid() || !WriteAt(fd.Get(), head, sizeof head, 0) || !fd.Close()) {
        Fail("write", FileOf(Area::Identification));
        return false;
    }
    return true;
}

bool WriterMemory::StageIdentification(uint16_t firmware, uint8_t model) {
    const std::string staged = FileOf(Area::Identification) + ".new";
    uint8_t block[kIdentificationSize] = {};
    base::ScopedFd current = Open(folder_, FileOf(Area::Identification), O_RDONLY);
    // The whole block is read so that the bytes after the head carry over into the staged copy.
    if (!current.Valid() || !ReadAt(current.Get(), block, sizeof block, 0)) {
        Fail("read", FileOf(Area::Identification));
        return false;
    }
    PutIdentificationHead(block, firmware, model);
    base::ScopedFd fd = Open(folder_, staged, O_WRONLY | O_CREAT | O_TRUNC);
    if (!fd.Valid() || !WriteAt(fd.Get(), block, sizeof block, 0) || !fd.Close()) {
        Fail("write", staged);
        // Closing and unlinking may change errno, and the caller is promised the cause of the
        // failed write, so it is kept here and put back afterwards.
        const int cause = errno;
        // Closed before the unlink, since some file systems keep a removed file while it is held
        // open.
        fd.Reset();
        ::unlinkat(folder_.fd, staged.c_str(), 0);
        errno = cause;
        return false;
    }
    staged_ = true;
    return true;
}

bool WriterMemory::CommitIdentification(std::string* error) {
    const std::string block = FileOf(Area::Identification);
    // Either outcome ends the staging: the rename moves the new file into place, or the failure
    // path removes it.
    staged_ = false;
    if (::renameat(folder_.fd, (block + ".new").c_str(), folder_.fd, block.c_str()) == 0) {
        return true;
    }
    // Saved before the unlink can replace it, as the message needs the reason the rename failed.
    const int cause = errno;
    ::unlinkat(folder_.fd, (block + ".new").c_str(), 0);
    if (error) {
        *error = "cannot write " + folder_.PathOf(block) + ": " + std::strerror(cause);
    }
    return false;
}

void WriterMemory::DiscardIdentification() {
    // The result of the unlink is not looked at, so a call with nothing staged changes no file.
    staged_ = false;
    ::unlinkat(folder_.fd, (FileOf(Area::Identification) + ".new").c_str(), 0);
}

bool WriterMemory::SetCalibration(bool present) {
    // The whole block in one write, once the flash is open: a failure leaves the old block. Stored
    // bytes are complements, so an erased byte is stored as 0.
    std::vector<uint8_t> block(kEraseBlockSize, 0);
    if (present) {
        // Complemented like all flash contents: 'Q', 0x51, is stored as 0xAE. Without the record
        // the block stays zero, which reads as erased.
        std::transform(kCalibrationRecord, kCalibrationRecord + sizeof kCalibrationRecord, block.begin(),
                       [](uint8_t value) { return static_cast<uint8_t>(~value); });
    }
    base::ScopedFd fd = Open(folder_, FileOf(Area::Flash));
    // The 64 KB from 0x1FF0000 end exactly at the 32 MB mark, so the write does not grow the file.
    if (!fd.Valid() || !WriteAt(fd.Get(), block.data(), block.size(), kPackageAreaAddress) || !fd.Close()) {
        Fail("write", FileOf(Area::Flash));
        return false;
    }
    return true;
}

bool WriterMemory::SaveBootHeader(const uint8_t* data, uint32_t length) {
    return WriteFile(folder_, kBootHeaderFile, data, length, length);
}

bool WriterMemory::BootHeader(std::vector<uint8_t>& data, std::string* error) const {
    return ReadWholeFile(folder_, kBootHeaderFile, data, error);
}

bool WriterMemory::SaveStored(StoredImage image, const uint8_t* data, uint32_t length) {
    return WriteFile(folder_, FileOf(image), data, length, length);
}

bool WriterMemory::Stored(StoredImage image, std::vector<uint8_t>& data, std::string* error) const {
    // Each kind of image has its own file, so saving a boot loader leaves the stored boot header
    // alone.
    return ReadWholeFile(folder_, FileOf(image), data, error);
}

}  // namespace emulator
