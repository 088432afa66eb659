// The program INI subset and the package check over a small generated package: the package's own
// INI file fills the agent, and the check reads the header the test lays out from the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "engine/agent/FusewrightAgent.h"
#include "fusewright_mp/LanguageFile.h"
#include "fusewright_mp/MassProductionIni.h"
#include "fusewright_mp/PackageLoader.h"
#include "platform/testing/Files.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The result expected from LoadMassProductionPackage for every failed check. LoadWriterIni reports
// its own failures as kLoadFileFailed instead.
constexpr uint32_t kPackageFailed = 0xA0000002;

const char kIni[] =
    "[OPTION]\nDFU_VERSION=0x107\nTOOL_NAME=ignored\n"
    "[FILE]\nAPP_HEADER_PATH=Firmware\\AppHeader\nSTD_FW_PATH=Firmware\\QVFW_STD\n"
    "DFU_FW_PATH=Firmware\\QVFW_DFU\nBOOT_HEADER_PATH=DeviceInfo\\BootHeader\n"
    "BOOL_LOADER_PATH=DeviceInfo\\BootLoader\nMULTI_BIN0_FILE=Firmware\\Sub\nMULTI_BIN2_FILE=Firmware\\M2\n"
    "CONFIG_DATA1_FILE=Firmware\\C1\n"
    "[APPPART]\nPART_00=APPHEADER,0x01,0x00000000\nPART_05=NOTAPART,0x02,0x1\nPART_07=firmware,0x03,0x10\n";

// The cast keeps bytes from 0x80 up positive where char is signed; without it they would lower the
// sum. "dfu" gives 100 + 102 + 117 = 319.
uint32_t ByteSum(const std::string& text) {
    return std::accumulate(text.begin(), text.end(), 0u,
                           [](uint32_t sum, char c) { return sum + static_cast<uint8_t>(c); });
}

// Writes byte by byte because the header's slots are not aligned: 319 becomes 3F 01 00 00. The
// caller must leave four bytes from offset on, as nothing here checks the size.
void PutLe32(Bytes& bytes, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The list files_ feeds both the files on disk and the sums in the header, so the two agree until
// a test changes one of them.
class MassProductionPackage : public ::testing::Test {
protected:
    // The slot is the byte offset in the header at which the file's sum is stored.
    struct PackageFile {
        const char* name;
        size_t slot;  // 0: in no slot
        std::string content;
    };

    // CheckTable calls this again for each row, so the folder is emptied first to undo what the
    // row before changed or deleted. No header is written here; a test that needs one calls
    // WriteHeader.
    void SetUp() override {
        fs::remove_all(folder_.Path());
        fs::create_directories(folder_ / "DeviceInfo");
        fs::create_directories(folder_ / "Firmware");
        for (const PackageFile& f : files_) {
            fwtest::WriteFile(folder_ / f.name, f.content);
        }
        fwtest::WriteFile(folder_ / "DeviceInfo/Fusewright.ini", kIni);
    }

    std::string Folder() const { return folder_.Path() + "/"; }
    std::string Path(const std::string& name) const { return folder_ / name; }

    // Lays out 1024 bytes: the tag, the version 3 at offset 4, then the sums. They come from
    // files_ and not from the disk, so a file changed later no longer matches. Byte 0x051 stays 0,
    // which makes slot 0x041 belong to CONFIG_DATA1.
    Bytes HeaderBytes() const {
        Bytes bytes(1024, 0);
        bytes[0] = 'Q';
        bytes[1] = 'V';
        bytes[2] = 'M';
        bytes[3] = 'P';
        bytes[4] = 3;
        for (const PackageFile& f : files_) {
            if (f.slot != 0) {
                PutLe32(bytes, f.slot, ByteSum(f.content));
            }
        }
        return bytes;
    }
    void WriteHeader(const Bytes& bytes) const {
        fwtest::WriteFile(Path("DOWNLOADDATA.bin"), std::string(bytes.begin(), bytes.end()));
    }

    fwtest::TestFolder folder_{"mp-package"};
    const std::vector<PackageFile> files_ = {
        {"DeviceInfo/ZT9.dev", 0x052, "[DeviceInfo]\nBoardID=9\n"},
        {"Firmware/AppHeader.bin", 0x005, "app header"},
        {"Firmware/QVFW_DFU.bin", 0x011, "dfu"},
        {"DeviceInfo/BootHeader.bin", 0x009, "boot header"},
        {"DeviceInfo/BootLoader.bin", 0x00D, "boot loader"},
        {"Firmware/QVFW_STD.hdb", 0x015, "main firmware \x01\x02"},
        {"Firmware/Sub.bin", 0x019, "sub firmware"},
        {"Firmware/M2.hdb", 0x021, "multi bin 2"},
        {"Firmware/C1.bin", 0x041, "config 1"},
        {"DOWNLOADDATA.hdb", 0x056, "configuration"},
    };
    C_FusewrightAgent agent_;
    // The agent is given the address of this header, so it must outlive any use the agent makes of
    // it.
    tagPartInfoHeader header_;
};

TEST_F(MassProductionPackage, IniSubsetFillsTheAgent) {
    ASSERT_EQ(fusewright_mp::LoadWriterIni(Folder(), agent_, header_), 0u);
    EXPECT_EQ(agent_.GetDFUFirmwareVersion(), 0x107);
    EXPECT_EQ(agent_.GetAppHeaderFilePath(), Path("Firmware/AppHeader.bin"));
    EXPECT_EQ(agent_.GetStandardFirmwareFilePath(), Path("Firmware/QVFW_STD.hdb"));  // no .bin there
    // These three paths stay relative to the package folder, while the others carry the folder in
    // front.
    EXPECT_EQ(agent_.GetDFURootFirmwareFilePath(), "Firmware/QVFW_DFU.bin");
    EXPECT_EQ(agent_.GetBootHeaderFilePath(), "DeviceInfo/BootHeader.bin");
    EXPECT_EQ(agent_.GetBootLoaderFilePath(), "DeviceInfo/BootLoader.bin");
    EXPECT_EQ(agent_.GetMultiBin0FilePath(), Path("Firmware/Sub.bin"));
    EXPECT_EQ(agent_.GetMultiBin2FilePath(), Path("Firmware/M2.hdb"));
    EXPECT_EQ(agent_.GetMultiBin1FilePath(), "");
    EXPECT_EQ(agent_.GetPartInfoHeader(), &header_);
    // The number in the key is the index into the arrays, so PART_07 fills entry 7 whatever comes
    // before it. A name in lower case is accepted and kept as written.
    EXPECT_EQ(header_.PartName[0], "APPHEADER");
    EXPECT_EQ(header_.PartCode[0], 0x01);
    EXPECT_EQ(header_.PartName[5], "") << "not a part name";
    EXPECT_EQ(header_.PartName[7], "firmware");
    EXPECT_EQ(header_.PartCode[7], 0x03);
    EXPECT_EQ(header_.PartAttribute[7], 0x10u);
}

TEST_F(MassProductionPackage, IniSubsetFailures) {
    struct Case {
        const char* name;
        std::string from;  // a line of the file
        std::string to;
    };
    const Case cases[] = {
        {"no application header", "APP_HEADER_PATH=Firmware\\AppHeader\n", "APP_HEADER_PATH=\n"},
        {"application header missing", "APP_HEADER_PATH=Firmware\\AppHeader\n", "APP_HEADER_PATH=Firmware\\None\n"},
        {"no standard firmware", "STD_FW_PATH=Firmware\\QVFW_STD\n", ""},
        {"no DFU firmware", "DFU_FW_PATH=Firmware\\QVFW_DFU\n", ""},
        {"no boot header", "BOOT_HEADER_PATH=DeviceInfo\\BootHeader\n", ""},
        {"no boot loader", "BOOL_LOADER_PATH=DeviceInfo\\BootLoader\n", "BOOL_LOADER_PATH=\n"},
    };
    // Each case spoils one required file's line. The optional MULTI_BIN0_FILE is read after all of
    // them, so its path must still be empty whichever one fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ini = kIni;
        // The text to replace must stand in kIni exactly, or find gives npos and replace throws.
        ini.replace(ini.find(c.from), c.from.size(), c.to);
        fwtest::WriteFile(Path("DeviceInfo/Fusewright.ini"), ini);
        C_FusewrightAgent agent;
        tagPartInfoHeader header;
        header.PartName[3] = "left over";
        EXPECT_EQ(fusewright_mp::LoadWriterIni(Folder(), agent, header), fusewright_mp::kLoadFileFailed);
        EXPECT_EQ(header.PartName[3], "") << "the header is reset first";
        EXPECT_EQ(agent.GetMultiBin0FilePath(), "") << "keys after the failure are not read";
        EXPECT_EQ(agent.GetPartInfoHeader(), nullptr);
    }
    fs::remove(Path("DeviceInfo/Fusewright.ini"));
    EXPECT_EQ(fusewright_mp::LoadWriterIni(Folder(), agent_, header_), fusewright_mp::kLoadFileFailed);
}

TEST_F(MassProductionPackage, CheckTable) {
    struct Case {
        const char* name;
        std::function<void(Bytes& header, const std::string& folder)> change;
        bool passes;
    };
    const auto remove = [](const char* name) {
        return [name](Bytes&, const std::string& folder) { fs::remove(folder + name); };
    };
    // An optional file may be missing although the header still holds its sum; a required one may
    // not. A file that is present must match: "firmwarf" for "firmware" raises the sum by one and
    // fails.
    const Case cases[] = {
        {"as exported", [](Bytes&, const std::string&) {}, true},
        {"a header of 1023 bytes", [](Bytes& h, const std::string&) { h.pop_back(); }, false},
        {"a header of 1025 bytes", [](Bytes& h, const std::string&) { h.push_back(0); }, false},
        {"another tag", [](Bytes& h, const std::string&) { h[0] = 'q'; }, false},
        {"another version", [](Bytes& h, const std::string&) { h[4] = 4; }, false},
        {"one byte of the sub firmware changed",
         [](Bytes&, const std::string& folder) { fwtest::WriteFile(folder + "Firmware/Sub.bin", "sub firmwarf"); },
         false},
        {"an optional file missing", remove("Firmware/M2.hdb"), true},
        {"all optional files missing",
         [](Bytes&, const std::string& folder) {
             fs::remove(folder + "Firmware/M2.hdb");
             fs::remove(folder + "Firmware/C1.bin");
         },
         true},
        {"the main firmware missing", remove("Firmware/QVFW_STD.hdb"), false},
        {"the configuration file missing", remove("DOWNLOADDATA.hdb"), false},
        {"the header missing", remove("DOWNLOADDATA.bin"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        C_FusewrightAgent agent;
        // The agent takes its paths while all files are still there. Were a file deleted earlier,
        // the row could fail in this call and never reach the package check.
        ASSERT_EQ(fusewright_mp::LoadWriterIni(Folder(), agent, header_), 0u);
        // The name has two parts around the slash, and the package holds a description for the
        // first only, DeviceInfo/ZT9.dev.
        agent.SetBodyName("ZT9/ZT9B");
        // A marker: with the flag at 0x051 clear, the check must leave this path alone whether it
        // passes or fails.
        agent.SetBlockInformationFilePath("before");
        Bytes header = HeaderBytes();
        WriteHeader(header);
        c.change(header, Folder());
        // A row may change the header in memory, so it is written again, but not when the row
        // deleted the file, which would bring it back.
        if (fs::exists(Path("DOWNLOADDATA.bin"))) {
            WriteHeader(header);
        }
        EXPECT_EQ(fusewright_mp::LoadMassProductionPackage(Folder(), agent, nullptr), c.passes ? 0u : kPackageFailed);
        EXPECT_EQ(agent.GetBlockInformationFilePath(), "before");
    }
}

TEST_F(MassProductionPackage, InformationBlockFlag) {
    ASSERT_EQ(fusewright_mp::LoadWriterIni(Folder(), agent_, header_), 0u);
    agent_.SetBodyName("ZT9");
    agent_.SetBlockInformationFilePath("before");
    fwtest::WriteFile(Path("Firmware/IF_FILE_FOR_MP.bin"), "block info");
    Bytes header = HeaderBytes();
    // With this flag set, slot 0x041 holds the sum of the information block's file, so the sum
    // that HeaderBytes stored there for C1.bin is overwritten.
    header[0x051] = 0x01;
    PutLe32(header, 0x041, ByteSum("block info"));
    WriteHeader(header);
    fwtest::WriteFile(Path("Firmware/C1.bin"), "changed, but not looked at");

    EXPECT_EQ(fusewright_mp::LoadMassProductionPackage(Folder(), agent_, nullptr), 0u);
    EXPECT_EQ(agent_.GetBlockInformationFilePath(), Path("Firmware/IF_FILE_FOR_MP.bin"));

    // The first load changed the path, so the marker is set again. With the flag set but the file
    // gone, the check still passes and leaves the path as it was.
    agent_.SetBlockInformationFilePath("before");
    fs::remove(Path("Firmware/IF_FILE_FOR_MP.bin"));
    EXPECT_EQ(fusewright_mp::LoadMassProductionPackage(Folder(), agent_, nullptr), 0u);
    EXPECT_EQ(agent_.GetBlockInformationFilePath(), "before");

    // The slot still holds the sum of "block info" while C1.bin now has other text, so the check
    // fails on that file.
    header[0x051] = 0x00;
    WriteHeader(header);
    EXPECT_EQ(fusewright_mp::LoadMassProductionPackage(Folder(), agent_, nullptr), kPackageFailed)
        << "without the flag the slot is CONFIG_DATA1's";
}

// Only a plain file name is joined to the folder. Anything that is empty, names a folder or
// contains a separator gives an empty path, and the backslash counts as a separator even where the
// file system allows it in names.
TEST(PackageLogo, ResolvesInsideThePackageFolder) {
    EXPECT_EQ(fusewright_mp::ResolvePackageLogoPath("/pkg/", "logo.png"), "/pkg/logo.png");
    for (const char* name : {"", ".", "..", "../logo.png", "/etc/logo.png", "sub\\logo.png"}) {
        EXPECT_EQ(fusewright_mp::ResolvePackageLogoPath("/pkg/", name), "") << name;
    }
}

}  // namespace
