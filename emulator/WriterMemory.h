// The memories of one writer, kept in files in its folder:
// - flash.bin: the 32 MB NOR flash. Each byte is stored complemented, so a hole in the sparse file
//   reads as an erased 0xFF byte and an erase punches a hole.
// - registers.bin: the controller's register space 0xB1000000-0xB1007FFF, plain RAM.
// - ident.bin: the 512-byte identification block.
// - bootheader.bin: the last boot header the writer parsed.
// - stored-bootheader.bin, stored-bootloader.bin: the boot header and boot loader the writer was
//   last given to keep.
// Each is opened only where it is a regular file and read no further than its area (see
// FolderFile.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/FolderFile.h"
#include "emulator/WriterState.h"

namespace emulator {

enum MemoryType : uint8_t {
    kMemRegisters = 0x03,
    kMemFlash = 0x06,
    kMemIdentification = 0x77,
    kMemFlashSectors = 0x83,
};

constexpr uint64_t kSectorSize = 512;
constexpr uint64_t kFlashSize = 32ull * 1024 * 1024;
constexpr uint64_t kEraseBlockSize = 64ull * 1024;
constexpr uint64_t kRegisterBase = 0xB1000000;
constexpr uint64_t kRegisterSize = 0x8000;
constexpr uint64_t kIdentificationSize = 512;
// The most that one command gives the writer to keep as a boot header or boot loader (65535
// sectors), and so the most of such an image that is read.
constexpr uint64_t kStoredImageLimit = 0xFFFF * kSectorSize;
// Flash byte addresses of the two areas at the top of the flash that the writer keeps for itself:
// the user area (the writer ID at its start) and the package area (the calibration record at its
// start), one 64 KB erase block each.
constexpr uint64_t kUserAreaAddress = 0x1FE0000;
constexpr uint64_t kPackageAreaAddress = 0x1FF0000;
// The calibration record as the factory leaves it: the tag "QVMP" and two calibration words
// (little-endian), neither of them 0xFFFF.
constexpr uint8_t kCalibrationRecord[8] = {'Q', 'V', 'M', 'P', 0x00, 0x01, 0x00, 0x01};

enum class MemoryResult { Ok, OutOfRange, BadType, ReadOnly, IoError };

class WriterMemory {
public:
    // The memories of the writer's open folder.
    explicit WriterMemory(Folder folder);

    // Fresh memories: erased flash apart from the calibration record, zeroed register space, the
    // identification block.
    bool Create(uint16_t firmware, uint8_t model, std::string* error = nullptr);

    // Addresses are in the type's own units: sectors for 0x83 (mapped to flash byte
    // (sector + sectorOffset) x 512), bytes otherwise. The start must lie inside the memory; flash
    // accesses must fit whole, while register space and identification block read 0xFF past their
    // end and ignore written bytes past it. A transfer of 0 bytes touches nothing (data may be null).
    MemoryResult Read(uint8_t type, uint64_t address, uint32_t sectorOffset, uint8_t* data, uint32_t length);
    // What a write command does: flash bits can only be cleared (new = old AND data); the
    // identification block is write-protected.
    MemoryResult Program(uint8_t type, uint64_t address, uint32_t sectorOffset, const uint8_t* data,
                         uint32_t length);
    // Sets bytes exactly, whatever the memory (fixtures and tools).
    MemoryResult Store(uint8_t type, uint64_t address, uint32_t sectorOffset, const uint8_t* data,
                       uint32_t length);
    // Whether a command may access length bytes from the address (the same rules as Read).
    MemoryResult Check(uint8_t type, uint64_t address, uint32_t sectorOffset, uint64_t length) const;
    // Sets the 64 KB flash block that holds the byte address to 0xFF.
    MemoryResult EraseBlock(uint64_t byteAddress);
    // Sets the whole flash to 0xFF.
    MemoryResult EraseFlash();

    bool SetIdentification(uint16_t firmware, uint8_t model);
    // The identification block with a new version and model, written beside the block
    // (ident.bin.new) and not yet in its place: CommitIdentification renames it over the block, once
    // what goes with it (the state) is saved, DiscardIdentification removes it. False with errno
    // where it cannot be written; nothing of it is left then.
    bool StageIdentification(uint16_t firmware, uint8_t model);
    bool IdentificationStaged() const { return staged_; }
    // False with "cannot write <block>: <the system's error text>" in error; the staged block is
    // removed then.
    bool CommitIdentification(std::string* error);
    void DiscardIdentification();
    // Writes the calibration record at the start of the package area and erases the rest of it, or
    // erases the whole package area: the area is written whole, in one write, and one that fails
    // leaves it as it was.
    bool SetCalibration(bool present);
    bool SaveBootHeader(const uint8_t* data, uint32_t length);
    // Empty before any; false where it is there but cannot be read, with "cannot read <file>: <the
    // system's error text>" in error.
    bool BootHeader(std::vector<uint8_t>& data, std::string* error) const;
    bool SaveStored(StoredImage image, const uint8_t* data, uint32_t length);
    // Empty before any; false as for BootHeader.
    bool Stored(StoredImage image, std::vector<uint8_t>& data, std::string* error) const;
    // The writer's open folder.
    const Folder& Files() const { return folder_; }
    // Where an access above failed at a file: "cannot read <file>: <the cause>" (or write) for the
    // last such failure; empty before any.
    const std::string& Failure() const { return failure_; }

private:
    enum class Area { Flash, Registers, Identification };
    struct Span {
        Area area;
        uint64_t offset;     // byte offset in the area's file
        uint64_t available;  // bytes from there to the end of the area
    };
    MemoryResult Resolve(uint8_t type, uint64_t address, uint32_t sectorOffset, uint64_t length,
                         Span& span) const;
    // The names of the files in the folder.
    static std::string FileOf(Area area);
    static std::string FileOf(StoredImage image);
    MemoryResult Write(uint8_t type, uint64_t address, uint32_t sectorOffset, const uint8_t* data,
                       uint32_t length, bool program);
    // Keeps the failure with errno at the file as Failure; errno stays as it is.
    void Fail(const char* verb, const std::string& name);

    Folder folder_;
    std::string failure_;
    bool staged_ = false;
};

}  // namespace emulator
