// The header of a mass-production package: "DOWNLOADDATA.bin" in the package's root folder, 1024
// bytes that record the byte sum of every firmware and data file the package holds, of the body
// description file and of the package configuration "DOWNLOADDATA.hdb". The export fills it while
// it copies the files into the package; the mass-production program checks the unpacked folder
// against it when it starts and again before every download.
//
// The sums detect accidents (a truncated or damaged copy, a file replaced by another), not
// tampering: whoever changes a file can change its sum as well, and nothing protects the header
// itself. A byte sum is also blind to bytes that trade places.
//
// Layout, packed, little-endian:
//   0x000  4  tag "QVMP"            0x004  1  version 3
//   0x005  4  application-header template   0x009 4 boot header   0x00D 4 boot loader
//   0x011  4  DFU root firmware
//   0x015  4  main firmware (part FIRMWARE), then 4 bytes each for MULTI_BIN_0 to MULTI_BIN_8
//             and CONFIG_DATA0 to CONFIG_DATA4 (0x019 ... 0x04D)
//   0x051  1  flags: bit 0 = the slot of CONFIG_DATA1 (0x041) holds the information-block file
//   0x052  4  body description file ("DeviceInfo/<short name>.dev")
//   0x056  4  package configuration "DOWNLOADDATA.hdb"
//   0x05A  4 + 930 reserved, 0
// A sum is the unsigned 32-bit sum of every byte of the whole file; a file that is missing or
// cannot be read sums to 0, on the writing and on the checking side alike.
//
// The firmware name rule (the same when exporting and when checking) finds the file a firmware
// slot stands for in a Firmware folder. Its base name is the body description's text for the part
// (ScribeIIFirmwareFile, ScribeIIMultiBin<n>FilePath, ScribeIIConfigData<n>FilePath) or, when that
// is empty, the file name without folder and extension of the program INI's path for the part;
// then the first existing one of
//   main firmware:  <short>_Main.bin, <base>.bin, <short>_Main.hdb, <base>.hdb
//   MULTI_BIN_0:    the same with _Sub
//   the others:     <base>.bin, <base>.hdb
// The body short name is the body name's first piece between '/'. A name that is not a plain file
// name (empty, ".", "..", or holding '/' or '\') gives no candidate, so names taken from a package
// never reach outside its Firmware folder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/common/CLString.h"

class C_FusewrightAgent;
class C_WriterDaughterBoardInfo;

namespace engine {

inline constexpr char kPackageHeaderFileName[] = "DOWNLOADDATA.bin";
inline constexpr char kPackageConfigurationFileName[] = "DOWNLOADDATA.hdb";
inline constexpr char kPackageInformationBlockFileName[] = "IF_FILE_FOR_MP.bin";

// The files the firmware name rule names, in slot order.
enum class PackageFirmware : int {
    Main,
    MultiBin0,
    MultiBin1,
    MultiBin2,
    MultiBin3,
    MultiBin4,
    MultiBin5,
    MultiBin6,
    MultiBin7,
    MultiBin8,
    ConfigData0,
    ConfigData1,
    ConfigData2,
    ConfigData3,
    ConfigData4,
};
inline constexpr int kPackageFirmwareCount = 15;

// What the package check found.
enum class PackageCheck {
    Ok,
    NoBodyName,        // the body name gives no usable short name
    HeaderUnreadable,  // DOWNLOADDATA.bin missing or unreadable
    HeaderSize,        // not exactly 1024 bytes
    HeaderTag,
    HeaderVersion,
    FileMissing,  // the main firmware or MULTI_BIN_0 is not in the package
    SumMismatch,  // a file's byte sum differs from its slot
};

struct PackageCheckReport {
    PackageCheck check = PackageCheck::Ok;
    // The file that failed and its slot (empty and 0 for the header's own failures).
    std::string file;
    uint32_t slot = 0;
    // Set when the header's flag says the package carries the information-block file and that
    // file is there with the right sum: its full path.
    C_CLString informationBlockPath;
};

}  // namespace engine

// Prepares an empty header in a buffer of 1024 bytes: the tag, version 3 and zeros.
void InitMassProductionHeader(uint8_t* header);

class C_MassProductionPackageHeader {
public:
    static constexpr size_t kSize = 1024;
    static constexpr uint8_t kVersion = 3;
    static constexpr char kTag[] = "QVMP";

    static constexpr uint32_t kVersionOffset = 0x004;
    static constexpr uint32_t kAppHeaderSlot = 0x005;
    static constexpr uint32_t kBootHeaderSlot = 0x009;
    static constexpr uint32_t kBootLoaderSlot = 0x00D;
    static constexpr uint32_t kDFURootFirmwareSlot = 0x011;
    static constexpr uint32_t kFirstFirmwareSlot = 0x015;
    static constexpr uint32_t kFlagsOffset = 0x051;
    static constexpr uint32_t kBodyFileSlot = 0x052;
    static constexpr uint32_t kConfigurationSlot = 0x056;
    static constexpr uint8_t kFlagInformationBlock = 0x01;

    // The slot of a firmware file: 0x015 + 4 x its place.
    static constexpr uint32_t FirmwareSlot(engine::PackageFirmware file) {
        return kFirstFirmwareSlot + 4 * static_cast<uint32_t>(file);
    }

    // An empty header (InitMassProductionHeader).
    C_MassProductionPackageHeader();

    void Init();
    const std::array<uint8_t, kSize>& Bytes() const { return m_Bytes; }

    // The 32-bit value at a slot offset; an offset whose four bytes do not fit gives 0 and is not
    // written.
    uint32_t GetSlot(uint32_t offset) const;
    void SetSlot(uint32_t offset, uint32_t sum);
    // Flag bit 0: the slot of CONFIG_DATA1 stands for the information-block file. Only bit 0
    // counts when reading.
    bool HasInformationBlock() const;
    void SetInformationBlock(bool set);

    // Takes the bytes of a header file: HeaderSize unless exactly 1024 bytes, then HeaderTag or
    // HeaderVersion; the bytes are kept whatever the tag and version say. Ok on success.
    engine::PackageCheck Parse(const uint8_t* data, size_t size);
    // Reads the file (at most one byte more than a header, so a long file is not read whole):
    // HeaderUnreadable when it cannot be opened or read, else as Parse.
    engine::PackageCheck Load(const C_CLString& path);
    // Writes the 1024 bytes, replacing the file. False when the file cannot be made or written in
    // full.
    bool Save(const C_CLString& path) const;

    // ---- The firmware name rule ----

    // The body name's first non-empty piece between '/'; empty for an empty name.
    static C_CLString BodyShortName(const C_CLString& bodyName);
    // The base name of a firmware file: the body's text for it, else the file name without
    // folder and extension of the agent's path for it. body may be null.
    static C_CLString FirmwareBaseName(engine::PackageFirmware file, const C_FusewrightAgent& agent,
                                       const C_WriterDaughterBoardInfo* body);
    // The first candidate of the rule that exists in the folder, as folder + '/' + name; empty
    // when none does.
    static C_CLString FindFirmwareFile(engine::PackageFirmware file, const C_CLString& firmwareFolder,
                                       const C_CLString& shortName, const C_CLString& baseName);
    // The same with the names taken from the agent's body name, the body and the agent's paths.
    static C_CLString FindFirmwareFile(engine::PackageFirmware file, const C_CLString& firmwareFolder,
                                       const C_FusewrightAgent& agent, const C_WriterDaughterBoardInfo* body);

    // ---- The check of an unpacked package ----

    // Checks the package folder against its header, in this order, and stops at the first
    // failure: the body short name; the header file (size, tag, version); the body description,
    // the application-header template (the agent's path), the DFU root firmware, boot header and
    // boot loader (the agent's paths relative to the folder), each of which must match its slot
    // and sums to 0 when missing; the main firmware and MULTI_BIN_0, which must exist and match;
    // MULTI_BIN_1 to MULTI_BIN_8 and CONFIG_DATA0, each checked only when it exists; with the
    // information-block flag the file Firmware/IF_FILE_FOR_MP.bin when it exists (and then its
    // path goes into the report), else CONFIG_DATA1 as the others; CONFIG_DATA2 to CONFIG_DATA4;
    // and DOWNLOADDATA.hdb, which sums to 0 when missing. Every file is read whole and none is
    // changed.
    //
    // 0, or kProcessPackageCheckFailed for every kind of failure; report (may be null) says which.
    static uint32_t CheckPackage(const C_CLString& packageFolder, const C_FusewrightAgent& agent,
                                 const C_WriterDaughterBoardInfo* body, engine::PackageCheckReport* report);

private:
    std::array<uint8_t, kSize> m_Bytes{};
};
