// The mass-production package header: its bytes against the layout written out here, the
// firmware name rule over a folder of candidates, and the package check over a small package
// whose header the test lays out itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/base/ResultCodes.h"
#include "engine/process/MassProductionPackageHeader.h"
#include "engine/testing/EngineTestSupport.h"

namespace {

using Header = C_MassProductionPackageHeader;
using engine::PackageCheck;
using engine::PackageFirmware;
using enginetest::Bytes;
using enginetest::TestFolder;
namespace fs = std::filesystem;

// Stores the value least significant byte first: 0x11223344 at offset 5 becomes 44 33 22 11 in
// bytes 5 to 8. There is no bounds check, so the offset must leave four bytes in the buffer.
void PutLe32(Bytes& bytes, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// A plain byte sum in 32 bits that ignores order, so swapping two bytes gives the same sum; the
// package table relies on this.
uint32_t ByteSum(const std::string& text) {
    // The cast keeps bytes above 0x7F positive: where char is signed, 0x81 would otherwise add
    // 0xFFFFFF81 instead of 129.
    return std::accumulate(text.begin(), text.end(), 0u,
                           [](uint32_t sum, char c) { return sum + static_cast<uint8_t>(c); });
}

// Copied into the test's own vector type for comparison. The two iterators must belong to the same
// storage, so this relies on both Bytes() calls viewing one buffer.
Bytes Of(const Header& header) {
    return Bytes(header.Bytes().begin(), header.Bytes().end());
}

// Creates the parent folders first, so a nested name works in a fresh folder. Tests also call it
// to replace a file's content after the header was computed.
void Write(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    enginetest::WriteFile(path, content);
}

TEST(MassProductionPackageHeader, BytesFollowTheLayout) {
    Bytes expected(1024, 0);
    expected[0] = 'Q';
    expected[1] = 'V';
    expected[2] = 'M';
    expected[3] = 'P';
    expected[4] = 3;

    Header header;
    // A new header already carries the tag and version 3; everything after them is zero until a
    // slot is set.
    EXPECT_EQ(Of(header), expected) << "an empty header";

    // Every slot with a value of its own, so a misplaced slot shows.
    const size_t slots[] = {0x005, 0x009, 0x00D, 0x011, 0x015, 0x019, 0x01D, 0x021, 0x025, 0x029, 0x02D,
                            0x031, 0x035, 0x039, 0x03D, 0x041, 0x045, 0x049, 0x04D, 0x052, 0x056};
    // Adding 0x01010101 changes all four bytes from slot to slot without a carry between them: the
    // 21st and last value is 0x25364758. Both a wrong offset and a wrong byte order therefore
    // show.
    uint32_t value = 0x11223344;
    for (size_t slot : slots) {
        PutLe32(expected, slot, value);
        header.SetSlot(static_cast<uint32_t>(slot), value);
        value += 0x01010101;
    }
    // A single byte rather than a slot: it sits between the slot at 0x04D, which ends at 0x050,
    // and the one at 0x052. That is why the last two offsets break the step of four.
    expected[0x051] = 0x01;
    header.SetInformationBlock(true);
    EXPECT_EQ(header.FirmwareSlot(PackageFirmware::Main), 0x015u);
    EXPECT_EQ(header.FirmwareSlot(PackageFirmware::ConfigData1), 0x041u);
    // Stops the test here on a mismatch, since the save and load below would only repeat it.
    ASSERT_EQ(Of(header), expected);

    // Saved and read back unchanged; a buffer is prepared the same way whatever it held.
    TestFolder folder("mp-header");
    ASSERT_TRUE(header.Save(C_CLString(folder / "DOWNLOADDATA.bin")));
    EXPECT_EQ(fwtest::ReadBytes(folder / "DOWNLOADDATA.bin"), expected);
    Header back;
    EXPECT_EQ(back.Load(C_CLString(folder / "DOWNLOADDATA.bin")), PackageCheck::Ok);
    EXPECT_EQ(back.Bytes(), header.Bytes());
    EXPECT_TRUE(back.HasInformationBlock());

    // Filled with a nonzero value so that any zero byte the call failed to write would still read
    // 0xAA. The call gets a bare pointer and no size, so the buffer must hold the full 1024 bytes.
    Bytes buffer(1024, 0xAA);
    InitMassProductionHeader(buffer.data());
    EXPECT_EQ(buffer, Of(Header()));

    // Save reports failure when the target folder does not exist; it does not create the folder.
    EXPECT_FALSE(header.Save(C_CLString(folder / "missing-folder/DOWNLOADDATA.bin")));
}

TEST(MassProductionPackageHeader, FirmwareNameRule) {
    struct Case {
        const char* name;
        PackageFirmware file;
        const char* shortName;
        const char* baseName;
        std::vector<const char*> files;
        const char* expected;  // empty: absent
    };
    // Together the Main cases fix the order ZT9_Main.bin, STD.bin, ZT9_Main.hdb, STD.hdb: the
    // extension decides before the name does. MultiBin0 looks for _Sub instead of _Main, and the
    // plain forms use the base name alone. In the last three cases a matching file does exist, so
    // the empty result comes from refusing the name.
    const Case cases[] = {
        {"base name alone", PackageFirmware::Main, "ZT9", "STD", {"STD.bin"}, "STD.bin"},
        {"_Main wins over the base name", PackageFirmware::Main, "ZT9", "STD", {"STD.bin", "ZT9_Main.bin"},
         "ZT9_Main.bin"},
        {".bin wins over .hdb of the same name", PackageFirmware::Main, "ZT9", "STD", {"STD.hdb", "STD.bin"},
         "STD.bin"},
        {"a .bin base wins over a _Main .hdb", PackageFirmware::Main, "ZT9", "STD", {"ZT9_Main.hdb", "STD.bin"},
         "STD.bin"},
        {"_Main .hdb before the base .hdb", PackageFirmware::Main, "ZT9", "STD", {"ZT9_Main.hdb", "STD.hdb"},
         "ZT9_Main.hdb"},
        {"sub form", PackageFirmware::MultiBin0, "ZT9", "SUB", {"ZT9_Main.bin", "ZT9_Sub.bin", "SUB.bin"},
         "ZT9_Sub.bin"},
        {"plain form knows no short name", PackageFirmware::MultiBin2, "ZT9", "M2", {"ZT9_Main.bin", "M2.hdb"},
         "M2.hdb"},
        {"plain form, nothing there", PackageFirmware::ConfigData4, "ZT9", "C4", {"C3.bin"}, ""},
        {"a base name leading out of the folder", PackageFirmware::MultiBin1, "ZT9", "../Out", {"../Out.bin"},
         ""},
        {"an empty base name", PackageFirmware::MultiBin1, "ZT9", "", {".bin"}, ""},
        {"a short name leading out of the folder", PackageFirmware::Main, "..", "STD", {"../_Main.bin"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder("mp-names");
        // A subfolder, so that "../Out.bin" lands in the test folder itself and not outside it.
        const std::string firmware = folder / "Firmware";
        fs::create_directories(firmware);
        for (const char* name : c.files) {
            Write(firmware + "/" + name, "x");
        }
        const C_CLString found = Header::FindFirmwareFile(c.file, C_CLString(firmware), c.shortName, c.baseName);
        // An expected name is compared as a full path under the firmware folder; an empty one
        // means the search must return an empty string.
        EXPECT_EQ(std::string(found), *c.expected ? firmware + "/" + c.expected : std::string());
    }

    // The short name is the first component that is not empty: a leading slash is skipped, and a
    // name without a slash is returned whole.
    EXPECT_EQ(std::string(Header::BodyShortName("A/B")), "A");
    EXPECT_EQ(std::string(Header::BodyShortName("/A/B")), "A");
    EXPECT_EQ(std::string(Header::BodyShortName("ZT9")), "ZT9");
    EXPECT_EQ(std::string(Header::BodyShortName("")), "");
}

TEST(MassProductionPackageHeader, BaseNameFromTheBodyElseFromTheIniPath) {
    TestFolder folder("mp-base");
    // The main entry has a value and the MultiBin0 entry is present but empty, so one body covers
    // both the value taken from it and the fall back to the agent's path.
    Write(folder / "ZT9.dev", "[FusewrightInfo]\nScribeIIFirmwareFile=QVFW_ZT9\nScribeIIMultiBin0FilePath=\n");
    C_WriterDaughterBoardInfo body;
    body.Load((folder / "ZT9.dev").c_str());
    C_FusewrightAgent agent;
    agent.SetStandardFirmwareFilePath("/pkg/Firmware/QVFW_STD.bin");
    // Mixed separators: both kinds must split the path for the base name to come out as Sub0.
    agent.SetMultiBin0FilePath("/pkg\\Firmware\\Sub0.hdb");

    EXPECT_EQ(std::string(Header::FirmwareBaseName(PackageFirmware::Main, agent, &body)), "QVFW_ZT9");
    EXPECT_EQ(std::string(Header::FirmwareBaseName(PackageFirmware::Main, agent, nullptr)), "QVFW_STD");
    EXPECT_EQ(std::string(Header::FirmwareBaseName(PackageFirmware::MultiBin0, agent, &body)), "Sub0");
    // Neither the body nor the agent names this file, so the base name is empty, and the name rule
    // finds no file for an empty one.
    EXPECT_EQ(std::string(Header::FirmwareBaseName(PackageFirmware::ConfigData3, agent, &body)), "");
}

// A package with every kind of slot: fixed paths, the two mandatory firmware files, optional
// ones present (MULTI_BIN_2, CONFIG_DATA1) and absent (the rest), the information-block file and
// the configuration file. The header is laid out here from the files' contents.
class MassProductionPackageCheck : public ::testing::Test {
protected:
    // Also called by the tests themselves to restore the listed files and agent settings after a
    // change. It does not remove extra files or the header.
    void SetUp() override {
        // The short name ZT9 comes from this and selects both DeviceInfo/ZT9.dev and
        // Firmware/ZT9_Main.bin.
        agent_.SetBodyName("ZT9/ZT9B");
        // The paths are deliberately absolute, relative to the package, or written with a
        // backslash. Each must lead to its file below, since an unresolved one would not match its
        // nonzero slot.
        agent_.SetAppHeaderFilePath(C_CLString(Path("Firmware/AppHeader.bin")));
        agent_.SetDFURootFirmwareFilePath("Firmware/QVFW_DFU.bin");
        agent_.SetBootHeaderFilePath("DeviceInfo\\BootHeader.bin");
        agent_.SetBootLoaderFilePath("DeviceInfo/BootLoader.bin");
        // This file is never written. Only its base name matters, and ZT9_Main.bin wins over it;
        // once that is removed, no candidate is left.
        agent_.SetStandardFirmwareFilePath(C_CLString(Path("Firmware/QVFW_STD.bin")));
        agent_.SetMultiBin0FilePath(C_CLString(Path("Firmware/Sub.bin")));
        agent_.SetMultiBin2FilePath(C_CLString(Path("Firmware/M2.bin")));
        agent_.SetConfigurationData1FilePath(C_CLString(Path("Firmware/C1.bin")));

        files_ = {
            {"DeviceInfo/ZT9.dev", 0x052, "[DeviceInfo]\nBoardID=9\n"},
            {"Firmware/AppHeader.bin", 0x005, "app header"},
            {"Firmware/QVFW_DFU.bin", 0x011, "dfu firmware"},
            {"DeviceInfo/BootHeader.bin", 0x009, "boot header"},
            {"DeviceInfo/BootLoader.bin", 0x00D, "boot loader"},
            {"Firmware/ZT9_Main.bin", 0x015, "main firmware \x81\xFE"},
            {"Firmware/Sub.bin", 0x019, "sub firmware"},
            {"Firmware/M2.bin", 0x021, "multi bin two"},
            {"Firmware/C1.bin", 0x041, "config one"},
            {"DOWNLOADDATA.hdb", 0x056, "configuration"},
        };
        for (const PackageFile& f : files_) {
            Write(Path(f.name), f.content);
        }
    }

    // One entry drives both the file on disk and its sum in the header, so the two agree until a
    // test changes one of them.
    struct PackageFile {
        std::string name;
        size_t slot;
        std::string content;
    };

    std::string Path(const std::string& name) const { return folder_ / name; }

    // Sums the contents listed in files_, not what is on disk, so a file changed after SetUp no
    // longer matches its slot.
    Bytes HeaderBytes() const {
        Bytes bytes(1024, 0);
        const char tag[] = "QVMP";
        // Copies four characters only; the literal's terminating zero would fall on the version
        // byte.
        std::copy(tag, tag + 4, bytes.begin());
        bytes[4] = 3;
        for (const PackageFile& f : files_) {
            PutLe32(bytes, f.slot, ByteSum(f.content));
        }
        return bytes;
    }
    void WriteHeader(const Bytes& bytes) const {
        enginetest::WriteBytes(Path("DOWNLOADDATA.bin"), bytes);
    }

    // Every failure gives the same result code, and only the report tells the reason and the slot.
    // No body is passed, so base names come from the agent's paths.
    engine::PackageCheckReport Check() {
        engine::PackageCheckReport report;
        const uint32_t result = Header::CheckPackage(C_CLString(folder_.Path()), agent_, nullptr, &report);
        EXPECT_EQ(result, report.check == PackageCheck::Ok ? 0u : engine::kProcessPackageCheckFailed);
        return report;
    }

    TestFolder folder_{"mp-package"};
    C_FusewrightAgent agent_;
    std::vector<PackageFile> files_;
};

TEST_F(MassProductionPackageCheck, Table) {
    struct Case {
        const char* name;
        std::function<void(Bytes& header, const std::string& folder)> change;
        PackageCheck expected;
        // Offset of the slot at fault; 0 when the package passes or the header itself is refused.
        uint32_t slot;
    };
    const auto remove = [](const char* name) {
        return [name](Bytes&, const std::string& dir) { fs::remove(dir + "/" + name); };
    };
    const auto rewrite = [](const char* name, const char* content) {
        return [name, content](Bytes&, const std::string& dir) { Write(dir + "/" + name, content); };
    };
    // Three rules for an absent file: Main and MULTI_BIN_0 are reported missing whatever their
    // slot holds, an optional firmware file is skipped even with a sum in its slot, and the boot
    // loader counts as sum 0. A file that is present must match, even against a slot of 0.
    const Case cases[] = {
        {"the package as exported", [](Bytes&, const std::string&) {}, PackageCheck::Ok, 0},
        {"a header of 1023 bytes", [](Bytes& h, const std::string&) { h.pop_back(); },
         PackageCheck::HeaderSize, 0},
        {"a header of 1025 bytes", [](Bytes& h, const std::string&) { h.push_back(0); },
         PackageCheck::HeaderSize, 0},
        {"a header padded to 2048 bytes", [](Bytes& h, const std::string&) { h.resize(2048); },
         PackageCheck::HeaderSize, 0},
        {"another tag", [](Bytes& h, const std::string&) { h[3] = 'Q'; }, PackageCheck::HeaderTag, 0},
        {"another version", [](Bytes& h, const std::string&) { h[4] = 2; }, PackageCheck::HeaderVersion,
         0},
        {"one byte of the main firmware changed", rewrite("Firmware/ZT9_Main.bin", "main firmware \x82\xFE"),
         PackageCheck::SumMismatch, 0x015},
        {"two bytes of the main firmware swapped", rewrite("Firmware/ZT9_Main.bin", "main firmware \xFE\x81"),
         PackageCheck::Ok, 0},
        {"the main firmware missing", remove("Firmware/ZT9_Main.bin"), PackageCheck::FileMissing, 0x015},
        {"the main firmware missing, its slot 0",
         [](Bytes& h, const std::string& dir) {
             fs::remove(dir + "/Firmware/ZT9_Main.bin");
             PutLe32(h, 0x015, 0);
         },
         PackageCheck::FileMissing, 0x015},
        {"MULTI_BIN_0 missing", remove("Firmware/Sub.bin"), PackageCheck::FileMissing, 0x019},
        {"an optional firmware file missing", remove("Firmware/M2.bin"), PackageCheck::Ok, 0},
        {"an optional firmware file changed", rewrite("Firmware/M2.bin", "multi bin 2"), PackageCheck::SumMismatch,
         0x021},
        {"an optional slot 0 with its file present",
         [](Bytes& h, const std::string&) { PutLe32(h, 0x021, 0); }, PackageCheck::SumMismatch, 0x021},
        {"the body description changed", rewrite("DeviceInfo/ZT9.dev", "[DeviceInfo]\nBoardID=8\n"),
         PackageCheck::SumMismatch, 0x052},
        {"the configuration file missing", remove("DOWNLOADDATA.hdb"), PackageCheck::SumMismatch, 0x056},
        {"the boot loader missing with its slot 0",
         [](Bytes& h, const std::string& dir) {
             fs::remove(dir + "/DeviceInfo/BootLoader.bin");
             PutLe32(h, 0x00D, 0);
         },
         PackageCheck::Ok, 0},
        {"the boot loader missing", remove("DeviceInfo/BootLoader.bin"), PackageCheck::SumMismatch, 0x00D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case's changes on disk. The header is then built before this case's
        // change, so it describes the intact package.
        SetUp();
        Bytes header = HeaderBytes();
        c.change(header, folder_.Path());
        WriteHeader(header);
        const engine::PackageCheckReport report = Check();
        EXPECT_EQ(report.check, c.expected);
        EXPECT_EQ(report.slot, c.slot);
        EXPECT_TRUE(report.informationBlockPath.empty());
    }

    // The boot loader removed by the last case is still absent here, yet the unreadable header is
    // what gets reported.
    fs::remove(Path("DOWNLOADDATA.bin"));
    EXPECT_EQ(Check().check, PackageCheck::HeaderUnreadable);
    SetUp();
    WriteHeader(HeaderBytes());
    // Must follow SetUp, which sets the body name again. With a valid header in place, the empty
    // name is the only thing wrong.
    agent_.SetBodyName("");
    EXPECT_EQ(Check().check, PackageCheck::NoBodyName);
}

TEST_F(MassProductionPackageCheck, InformationBlockTakesTheSlotOfConfigData1) {
    const std::string block = "information block";
    Write(Path("Firmware/IF_FILE_FOR_MP.bin"), block);
    Bytes header = HeaderBytes();
    header[0x051] = 0x01;
    // Replaces the sum of C1.bin that HeaderBytes put in this slot.
    PutLe32(header, 0x041, ByteSum(block));
    WriteHeader(header);
    Write(Path("Firmware/C1.bin"), "config one, changed");  // not looked at

    engine::PackageCheckReport report = Check();
    EXPECT_EQ(report.check, PackageCheck::Ok);
    EXPECT_EQ(std::string(report.informationBlockPath), Path("Firmware/IF_FILE_FOR_MP.bin"));

    // One letter changes from k to K, which lowers the sum by 32 while the header stays as it was.
    Write(Path("Firmware/IF_FILE_FOR_MP.bin"), "information blocK");
    report = Check();
    EXPECT_EQ(report.check, PackageCheck::SumMismatch);
    EXPECT_EQ(report.slot, 0x041u);

    // With the flag set but no block file, the slot is not checked at all: it still holds the
    // block's sum, C1.bin differs from it, and the package passes.
    fs::remove(Path("Firmware/IF_FILE_FOR_MP.bin"));
    report = Check();
    EXPECT_EQ(report.check, PackageCheck::Ok);
    EXPECT_TRUE(report.informationBlockPath.empty());

    // Only bit 0 of the flags counts.
    header[0x051] = 0xFE;
    // 0xFE has every bit but bit 0 set, so the slot belongs to C1.bin again and needs the sum of
    // its present content.
    PutLe32(header, 0x041, ByteSum("config one, changed"));
    WriteHeader(header);
    // The block file is put back so that only the flag, not a missing file, can explain the empty
    // path.
    Write(Path("Firmware/IF_FILE_FOR_MP.bin"), block);
    report = Check();
    EXPECT_EQ(report.check, PackageCheck::Ok);
    EXPECT_TRUE(report.informationBlockPath.empty());
}

}  // namespace
