/*
 * Fills, reads and checks the 1024-byte header that records byte sums for the files of a package.
 * An object owns the raw bytes, and slots are read and written at fixed offsets in them rather
 * than through a struct. CheckPackage loads such a header from the package folder, then recomputes
 * sums from the files on disk and compares them slot by slot, stopping at the first failure. The
 * firmware name functions turn a body name, optional body texts and the agent's paths into one
 * existing file, and the check uses them to decide which file a slot is compared with.
 */
#include "engine/process/MassProductionPackageHeader.h"

#include <cstdio>
#include <cstring>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/base/EngineLog.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/PathHelpers.h"
#include "platform/SafeSave.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/ScopedFile.h"

using engine::PackageCheck;
using engine::PackageFirmware;

namespace {

// These assertions pin the enum to the byte layout. ConfigData4 has place 14, so its slot is 0x015
// + 4 x 14 = 0x04D and ends at the flags byte 0x051. An entry inserted before it would push it to
// 0x051, over the flags, and stop the build.
static_assert(C_MassProductionPackageHeader::kSize == 1024);
static_assert(C_MassProductionPackageHeader::FirmwareSlot(PackageFirmware::ConfigData4) == 0x04D);
static_assert(C_MassProductionPackageHeader::FirmwareSlot(PackageFirmware::ConfigData4) + 4 ==
              C_MassProductionPackageHeader::kFlagsOffset);
static_assert(C_MassProductionPackageHeader::kConfigurationSlot + 4 == 0x05A);

// kTag is an array of five bytes with its terminating zero, so its sizeof would reach into the
// version byte at offset 4.
constexpr size_t kTagLength = 4;

// Where the base name of each firmware file comes from: the body's text and the agent's path.
struct FirmwareSource {
    const char* (C_WriterDaughterBoardInfo::*bodyText)() const;
    C_CLString (C_FusewrightAgent::*iniPath)() const;
};
// Indexed by the value of PackageFirmware, so the rows must keep the order of the enum. A row too
// many does not compile, but a missing one would leave null member pointers at the end of the
// table.
constexpr FirmwareSource kSources[engine::kPackageFirmwareCount] = {
    {&C_WriterDaughterBoardInfo::GetScribeIIFirmwareFile, &C_FusewrightAgent::GetStandardFirmwareFilePath},
    {&C_WriterDaughterBoardInfo::GetScribeIIMultiBin0FilePath, &C_FusewrightAgent::GetMultiBin0FilePath},
    {&C_WriterDaughterBoardInfo::GetScribeIIMultiBin1FilePath, &C_FusewrightAgent::GetMultiBin1FilePath},
    {&C_WriterDaughterBoardInfo::GetScribeIIMultiBin2FilePath, &C_FusewrightAgent::GetMultiBin2FilePath},
    {&C_WriterDaughterBoardInfo::GetScribeIIMultiBin3FilePath, &C_FusewrightAgent::GetMultiBin3FilePath},
    {&C_WriterDaughterBoardInfo::GetScribeIIMultiBin4FilePath, &C_FusewrightAgent::GetMultiBin4FilePath},
    {&C_WriterDaughterBoardInfo::GetScribeIIMultiBin5FilePath, &C_FusewrightAgent::GetMultiBin5FilePath},
    {&C_WriterDaughterBoardInfo::GetScribeIIMultiBin6FilePath, &C_FusewrightAgent::GetMultiBin6FilePath},
    {&C_WriterDaughterBoardInfo::GetScribeIIMultiBin7FilePath, &C_FusewrightAgent::GetMultiBin7FilePath},
    {&C_WriterDaughterBoardInfo::GetScribeIIMultiBin8FilePath, &C_FusewrightAgent::GetMultiBin8FilePath},
    {&C_WriterDaughterBoardInfo::GetScribeIIConfigData0FilePath,
     &C_FusewrightAgent::GetConfigurationData0FilePath},
    {&C_WriterDaughterBoardInfo::GetScribeIIConfigData1FilePath,
     &C_FusewrightAgent::GetConfigurationData1FilePath},
    {&C_WriterDaughterBoardInfo::GetScribeIIConfigData2FilePath,
     &C_FusewrightAgent::GetConfigurationData2FilePath},
    {&C_WriterDaughterBoardInfo::GetScribeIIConfigData3FilePath,
     &C_FusewrightAgent::GetConfigurationData3FilePath},
    {&C_WriterDaughterBoardInfo::GetScribeIIConfigData4FilePath,
     &C_FusewrightAgent::GetConfigurationData4FilePath},
};

// A name that stays inside the folder it is joined to.
bool IsPlainName(const C_CLString& name) {
    // An empty name must be refused here because a suffix may follow: an empty short name would
    // otherwise give the candidate "_Main.bin". Both separators count, whichever one the platform
    // uses.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

C_CLString Join(const C_CLString& folder, const std::string& name) {
    // An empty folder adds no separator, since "/" + name would point to the root of the file
    // system instead of a relative path.
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') {
        return C_CLString(folder + name);
    }
    return C_CLString(folder + "/" + name);
}

bool Exists(const C_CLString& path) {
    return foundation::FileExists(path.c_str()) != 0;
}

// The byte sum of the file; 0 when it is missing or cannot be read.
uint32_t SumOf(const C_CLString& path) {
    // Starts at 0 because the result of the call is not looked at: a call that writes nothing
    // leaves 0 as the sum.
    uint32_t sum = 0;
    CFusewrightCommon::Current().GetCheckSumByteBase(path, &sum);
    return sum;
}

// Runs the checks in order and stops at the first failure.
class PackageChecker {
public:
    PackageChecker(const C_MassProductionPackageHeader& header, engine::PackageCheckReport& report)
        : header_(header), report_(report) {}

    // The file must match its slot; a missing file sums to 0.
    bool Fixed(const C_CLString& path, uint32_t slot) {
        const uint32_t sum = SumOf(path);
        // A file that is missing now and was also missing when the header was filled passes, as 0
        // equals 0. The sum of the bytes 0xFF and 0x02, for example, is 0x101.
        if (sum != header_.GetSlot(slot)) {
            return Fail(PackageCheck::SumMismatch, path, slot);
        }
        return true;
    }
    // The file must exist and match.
    bool Mandatory(const C_CLString& path, const char* name, uint32_t slot) {
        // An empty path is how FindFirmwareFile says that no candidate exists, so this test stands
        // for the existence check. There is no path to report then, and the part's name goes into
        // the report instead.
        if (path.empty()) {
            return Fail(PackageCheck::FileMissing, C_CLString(name), slot);
        }
        return Fixed(path, slot);
    }
    // A file that exists must match.
    bool Optional(const C_CLString& path, uint32_t slot) { return path.empty() || Fixed(path, slot); }

    // Returns false so that a check can record its failure and leave in one statement. Both log
    // formats take the file and then the slot, so one argument list serves either; a check value
    // other than FileMissing is logged as a mismatch.
    bool Fail(PackageCheck check, const C_CLString& file, uint32_t slot) {
        report_.check = check;
        report_.file = file;
        report_.slot = slot;
        engine::Log(check == PackageCheck::FileMissing
                        ? "**** Package check: no %s file (slot 0x%03X) ****"
                        : "**** Package check: %s does not match slot 0x%03X ****",
                    file.c_str(), slot);
        return false;
    }

private:
    // Both are references, so the header and the report must outlive the checker.
    const C_MassProductionPackageHeader& header_;
    engine::PackageCheckReport& report_;
};

}  // namespace

void InitMassProductionHeader(uint8_t* header) {
    std::memcpy(header, C_MassProductionPackageHeader::kTag, kTagLength);
    header[C_MassProductionPackageHeader::kVersionOffset] = C_MassProductionPackageHeader::kVersion;
    // Starts at offset 5, behind the tag and the version just written, and clears the remaining
    // 1019 bytes. The caller's buffer must hold all 1024.
    std::memset(header + kTagLength + 1, 0, C_MassProductionPackageHeader::kSize - kTagLength - 1);
}

C_MassProductionPackageHeader::C_MassProductionPackageHeader() {
    Init();
}

void C_MassProductionPackageHeader::Init() {
    InitMassProductionHeader(m_Bytes.data());
}

uint32_t C_MassProductionPackageHeader::GetSlot(uint32_t offset) const {
    // The last offset that fits is 1020, covering bytes 1020 to 1023. Comparing with kSize - 4
    // avoids computing offset + 4, which could wrap around for a huge offset. Slots lie at odd
    // addresses such as 0x005, so the value is loaded through the byte-order helper and not
    // through a cast pointer.
    return offset <= kSize - 4 ? base::LoadLe32(m_Bytes.data() + offset) : 0;
}

void C_MassProductionPackageHeader::SetSlot(uint32_t offset, uint32_t sum) {
    if (offset <= kSize - 4) {
        base::StoreLe32(m_Bytes.data() + offset, sum);
    }
}

bool C_MassProductionPackageHeader::HasInformationBlock() const {
    return (m_Bytes[kFlagsOffset] & kFlagInformationBlock) != 0;
}

void C_MassProductionPackageHeader::SetInformationBlock(bool set) {
    // Replaces the whole byte, so other bits that came from a loaded file are lost: 0x03 becomes
    // 0x01 when set and 0 when cleared.
    m_Bytes[kFlagsOffset] = set ? kFlagInformationBlock : 0;
}

PackageCheck C_MassProductionPackageHeader::Parse(const uint8_t* data, size_t size) {
    // Tested before the copy, so a wrong size leaves the object's earlier bytes as they were,
    // unlike a wrong tag or version, which is found after they have been replaced.
    if (data == nullptr || size != kSize) {
        return PackageCheck::HeaderSize;
    }
    std::memcpy(m_Bytes.data(), data, kSize);
    if (std::memcmp(m_Bytes.data(), kTag, kTagLength) != 0) {
        return PackageCheck::HeaderTag;
    }
    if (m_Bytes[kVersionOffset] != kVersion) {
        return PackageCheck::HeaderVersion;
    }
    return PackageCheck::Ok;
}

PackageCheck C_MassProductionPackageHeader::Load(const C_CLString& path) {
    base::ScopedFile file(foundation::FileOpen(path.c_str(), "rb"));
    if (!file) {
        return PackageCheck::HeaderUnreadable;
    }
    // The extra byte reveals a file that is too long: it reads as 1025 bytes and Parse answers
    // HeaderSize. With a buffer of exactly kSize, the first 1024 bytes of a longer file would pass
    // for a header.
    uint8_t data[kSize + 1];
    const size_t size = std::fread(data, 1, sizeof data, file.Get());
    // A short count alone does not tell a short file from a failed read. The error flag does, and
    // keeps a failed read from being reported as HeaderSize.
    if (std::ferror(file.Get()) != 0) {
        return PackageCheck::HeaderUnreadable;
    }
    return Parse(data, size);
}

bool C_MassProductionPackageHeader::Save(const C_CLString& path) const {
    engine::Log("=> C_MassProductionPackageHeader::Save(), csFilePath = %s", path.c_str());
    // The bytes go out as they stand, without a look at tag or version, so a header that Parse
    // rejected for either would be written back unchanged.
    const bool saved = platform::SaveFile(foundation::ToNativePath(path), m_Bytes.data(), kSize);
    engine::Log("<= C_MassProductionPackageHeader::Save(), bRetVal = %d", saved ? 1 : 0);
    return saved;
}

C_CLString C_MassProductionPackageHeader::BodyShortName(const C_CLString& bodyName) {
    C_CLElementArray<C_CLString> pieces;
    CFusewrightCommon::Current().SplitString(bodyName, "/", pieces);
    // A name such as "AB/CD" gives "AB"; the count is tested first because a split may yield no
    // piece to take.
    return pieces.GetCount() > 0 ? pieces.GetAt(0) : C_CLString();
}

C_CLString C_MassProductionPackageHeader::FirmwareBaseName(PackageFirmware file,
                                                           const C_FusewrightAgent& agent,
                                                           const C_WriterDaughterBoardInfo* body) {
    const FirmwareSource& source = kSources[static_cast<int>(file)];
    if (body != nullptr) {
        // The body's text is returned as it is, with no folder or extension removed: "main.bin"
        // would lead to a search for "main.bin.bin". The agent's path is stripped instead, so
        // "fw/main.bin" gives "main". A non-empty text that is not a plain name does not fall back
        // to the agent's path.
        if (const char* text = (body->*source.bodyText)(); text != nullptr && *text != '\0') {
            return C_CLString(text);
        }
    }
    return foundation::GetFileNameWithoutExt((agent.*source.iniPath)());
}

C_CLString C_MassProductionPackageHeader::FindFirmwareFile(PackageFirmware file,
                                                           const C_CLString& firmwareFolder,
                                                           const C_CLString& shortName,
                                                           const C_CLString& baseName) {
    // Parts without a suffix get null, which also switches off the short-name candidates below, so
    // the null pointer is never appended to a name.
    const char* suffix = file == PackageFirmware::Main        ? "_Main"
                         : file == PackageFirmware::MultiBin0 ? "_Sub"
                                                              : nullptr;
    const bool shortUsable = suffix != nullptr && IsPlainName(shortName);
    const bool baseUsable = IsPlainName(baseName);
    // The extension is the outer loop, so a .bin under either name wins over a .hdb. With the
    // short name "AB" and the base name "fw1", fw1.bin is taken before AB_Main.hdb; swapping the
    // loops would reverse that and could select a different file for the same slot.
    for (const char* extension : {".bin", ".hdb"}) {
        if (shortUsable) {
            if (C_CLString path = Join(firmwareFolder, shortName + suffix + extension); Exists(path)) {
                return path;
            }
        }
        if (baseUsable) {
            if (C_CLString path = Join(firmwareFolder, baseName + extension); Exists(path)) {
                return path;
            }
        }
    }
    return C_CLString();
}

C_CLString C_MassProductionPackageHeader::FindFirmwareFile(PackageFirmware file,
                                                           const C_CLString& firmwareFolder,
                                                           const C_FusewrightAgent& agent,
                                                           const C_WriterDaughterBoardInfo* body) {
    // An unusable short name is not an error here, unlike in CheckPackage: it drops the short-name
    // candidates and leaves those of the base name.
    return FindFirmwareFile(file, firmwareFolder, BodyShortName(agent.GetBodyName()),
                            FirmwareBaseName(file, agent, body));
}

uint32_t C_MassProductionPackageHeader::CheckPackage(const C_CLString& packageFolder,
                                                     const C_FusewrightAgent& agent,
                                                     const C_WriterDaughterBoardInfo* body,
                                                     engine::PackageCheckReport* report) {
    engine::Log("=> C_MassProductionPackageHeader::CheckPackage(), csPackageFolder = %s",
                packageFolder.c_str());
    engine::PackageCheckReport local;
    engine::PackageCheckReport& out = report != nullptr ? *report : local;
    // Clears what an earlier check left in the caller's report, such as an information-block path
    // that need not hold for this package.
    out = engine::PackageCheckReport();

    // Running the checks in a lambda lets each one return early while the result mapping and the
    // closing log line below still run.
    const bool passed = [&] {
        const C_CLString shortName = BodyShortName(agent.GetBodyName());
        // Tested first because the short name becomes part of the .dev path below, where a
        // separator would lead out of the DeviceInfo folder.
        if (!IsPlainName(shortName)) {
            out.check = PackageCheck::NoBodyName;
            engine::Log("**** Package check: the body name gives no short name ****");
            return false;
        }
        C_MassProductionPackageHeader header;
        // Load's answer goes straight into the report. On success that is Ok, which stays there
        // unless a later Fail overwrites it.
        out.check = header.Load(Join(packageFolder, engine::kPackageHeaderFileName));
        if (out.check != PackageCheck::Ok) {
            engine::Log("**** Package check: the header is unreadable, of a wrong size, tag or version ****");
            return false;
        }

        PackageChecker check(header, out);
        const C_CLString deviceInfo = Join(packageFolder, "DeviceInfo");
        // The || chain stops evaluating at the first failed check, so the report keeps that file
        // and slot, and the later files are not read.
        if (!check.Fixed(Join(deviceInfo, shortName + ".dev"), kBodyFileSlot) ||
            !check.Fixed(agent.GetAppHeaderFilePath(), kAppHeaderSlot) ||
            !check.Fixed(Join(packageFolder, agent.GetDFURootFirmwareFilePath()), kDFURootFirmwareSlot) ||
            !check.Fixed(Join(packageFolder, agent.GetBootHeaderFilePath()), kBootHeaderSlot) ||
            !check.Fixed(Join(packageFolder, agent.GetBootLoaderFilePath()), kBootLoaderSlot)) {
            return false;
        }

        const C_CLString firmware = Join(packageFolder, "Firmware");
        const auto find = [&](PackageFirmware file) {
            return FindFirmwareFile(file, firmware, shortName, FirmwareBaseName(file, agent, body));
        };
        if (!check.Mandatory(find(PackageFirmware::Main), "main firmware",
                             FirmwareSlot(PackageFirmware::Main)) ||
            !check.Mandatory(find(PackageFirmware::MultiBin0), "MULTI_BIN_0",
                             FirmwareSlot(PackageFirmware::MultiBin0))) {
            return false;
        }
        // Main and MultiBin0 are done, so this covers places 2 to 14, slots 0x01D to 0x04D.
        for (int i = static_cast<int>(PackageFirmware::MultiBin1); i < engine::kPackageFirmwareCount; ++i) {
            const auto file = static_cast<PackageFirmware>(i);
            // With the flag set, slot 0x041 holds the sum of the information block, and comparing
            // the CONFIG_DATA1 file with it would report a false mismatch. That file is therefore
            // skipped even when the information block is absent.
            if (file == PackageFirmware::ConfigData1 && header.HasInformationBlock()) {
                const C_CLString path = Join(firmware, engine::kPackageInformationBlockFileName);
                if (Exists(path)) {
                    if (!check.Fixed(path, FirmwareSlot(file))) {
                        return false;
                    }
                    // Set as soon as this file matches, and kept if a later check fails, so a
                    // caller must look at the result before using the path.
                    out.informationBlockPath = path;
                }
                continue;
            }
            if (!check.Optional(find(file), FirmwareSlot(file))) {
                return false;
            }
        }
        return check.Fixed(Join(packageFolder, engine::kPackageConfigurationFileName), kConfigurationSlot);
    }();

    // Each kind of failure becomes the same code here; the distinction survives in the report and
    // the log.
    const uint32_t result = passed ? engine::kProcessOk : engine::kProcessPackageCheckFailed;
    engine::Log("<= C_MassProductionPackageHeader::CheckPackage(), dwRetVal = 0x%08X", result);
    return result;
}
