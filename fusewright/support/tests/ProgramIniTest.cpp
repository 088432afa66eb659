/*
 * Tests the loading of the program's INI file, the parsing of a single part value and the writing
 * back of the body name, all against real files in a test folder. The fixture creates the files
 * that a complete installation names, and WriteIni turns the installation's keys plus a test's
 * changes into INI text, so it has to run before a load or a save. Results are judged by the
 * return value, by the settings filled in and by the log text added during the call, because a
 * failure reports the same code whatever its cause and the log tells which check stopped it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fusewright/support/ProgramIni.h"
#include "fusewright/testing/FusewrightTestEnvironment.h"
#include "platform/testing/Files.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using fusewright::kIniFileFailure;
using fusewright::ProgramIniSettings;

// One INI entry. In a list of changes it replaces the installation's value for the same section
// and key, and with no value it removes the line.
struct Key {
    std::string section, key;
    std::optional<std::string> value;  // nothing: the key is left out
};

// A complete installation: every file the INI file names exists, except DFU_ROOT.bin (so its
// path falls back to .hdb), Doc/missing.pdf and DeviceInfo/missing.lst.
const std::vector<Key> kInstallation = {
    {"OPTION", "BODY_NAME", "ZT200A/X"},
    {"OPTION", "TOOL_NAME", "Fusewright"},
    {"OPTION", "OPTION_FLAG", "0x3"},
    {"OPTION", "DFU_VERSION", "0x0107"},
    {"FILE", "APP_HEADER_PATH", "DeviceInfo\\AppHeader"},
    {"FILE", "STD_FW_PATH", "Firmware\\STD_MAIN"},
    {"FILE", "DFU_FW_PATH", "Firmware\\DFU_ROOT"},
    {"FILE", "ISP_BIN_PATH", "Firmware\\ISP"},
    {"FILE", "BOOT_HEADER_PATH", "DeviceInfo\\BootHeader"},
    {"FILE", "BOOL_LOADER_PATH", "DeviceInfo\\BootLoader"},
    {"FILE", "SN_TEMPLATE_FILE", "DeviceInfo\\SN.csv"},
    {"FILE", "SUPPORT_BODY_LIST", "DeviceInfo\\Bodies.lst"},
    {"FILE", "SPECIAL_SUPPORT_BODY_LIST", "DeviceInfo\\a.lst"},
    {"FILE", "VERSION_LIST", "DeviceInfo\\Versions.lst"},
    {"FILE", "SPECIAL_VERSION_LIST", "DeviceInfo\\a.lst;DeviceInfo\\missing.lst;DeviceInfo\\b.lst"},
    {"FILE", "MULTI_BIN3_FILE", "Firmware\\M3"},
    {"FILE", "CONFIG_DATA4_FILE", "Firmware\\C4"},
    {"FILE", "USER_GUIDE_EN", "Doc\\guide.pdf"},
    {"FILE", "USER_GUIDE_TC", "Doc\\missing.pdf"},
    {"FILE", "TROUBLESHOOTING_GUIDE_SC", "Doc\\guide.pdf"},
    {"FILE", "WRITER_CHECK_LIST", "Doc\\guide.pdf"},
    {"FILE", "HINT_PIC_PATH", "DeviceInfo\\Hint"},
    {"FILE", "HINT_PIC_DEFAULT_FILENAME", "default.png"},
    {"APPPART", "PART_00", "APPHEADER,0x01,0x00000000"},
    {"APPPART", "PART_05", "FIRMWARE,0x02,0x00000001"},
    {"APPPART", "PART_06", "FOO,0x01,0x0"},
    {"APPPART", "PART_07", "firmware,0x03,0x10"},
};

// Gives each test its own folder with the files on disk but no INI file yet; a test picks the INI
// content through WriteIni.
class ProgramIniTest : public testing::Test {
protected:
    // The trailing slash lets a full path be built by plain concatenation, here and in the
    // expected values of the tests.
    ProgramIniTest() : folder_(program_.Path() + "/") {
        for (const char* file :
             {"DeviceInfo/AppHeader.bin", "Firmware/STD_MAIN.bin", "Firmware/ISP.bin",
              "DeviceInfo/BootHeader.bin", "DeviceInfo/BootLoader.bin", "DeviceInfo/SN.csv",
              "DeviceInfo/Bodies.lst", "DeviceInfo/a.lst", "DeviceInfo/b.lst", "DeviceInfo/Versions.lst",
              "Firmware/M3.bin", "Doc/guide.pdf", "DeviceInfo/Hint/default.png"}) {
            // The parent folders must exist before the file is written. create_directories makes
            // several levels at once, as DeviceInfo/Hint needs, and accepts folders that are
            // already there.
            fs::create_directories(fs::path(folder_ + file).parent_path());
            // One byte is enough, since the tests compare paths and not contents.
            fwtest::WriteFile(folder_ + file, "x");
        }
    }

    // The installation's INI file with the changes made.
    void WriteIni(const std::vector<Key>& changes) {
        // Works on a copy, so the changes of one call do not reach the next one.
        std::vector<Key> keys = kInstallation;
        for (const Key& change : changes) {
            bool found = false;
            for (Key& k : keys) {
                if (k.section == change.section && k.key == change.key) {
                    // Replacing in place keeps the key inside its section; the loop below depends
                    // on the keys of a section standing together.
                    k.value = change.value;
                    found = true;
                }
            }
            // A key the installation lacks goes to the end. If its section is not the last one
            // there, the text gets a second header for that section.
            if (!found) {
                keys.push_back(change);
            }
        }
        std::string text;
        std::string section;
        for (const Key& k : keys) {
            // A header is written when the section differs from that of the key before. This
            // happens even for a key without a value, so removing a key does not remove its
            // section.
            if (k.section != section) {
                section = k.section;
                text += "[" + section + "]\r\n";
            }
            // No value writes no line at all, while an empty string still writes "KEY=". The cases
            // use both forms to tell a missing key from an empty one.
            if (k.value) {
                text += k.key + "=" + *k.value + "\r\n";
            }
        }
        fwtest::WriteFile(fusewright::ProgramIniPath(folder_), text);
    }

    // Must be declared before folder_, whose initializer reads this folder's path; members are
    // initialized in the order of declaration.
    fwtest::TestFolder program_{"program-ini"};
    std::string folder_;
};

// Loads the unchanged installation and compares the settings key by key, which also fixes which
// paths are made absolute and which stay relative.
TEST_F(ProgramIniTest, TheInstallationsValues) {
    WriteIni({});
    ProgramIniSettings s;
    // Stops here on a failure, since a load that ends early leaves later settings unread and the
    // checks below would only add noise.
    ASSERT_EQ(fusewright::LoadFusewrightIniFile(folder_, s), 0u);
    EXPECT_EQ(s.bodyName, "ZT200A/X");
    EXPECT_EQ(s.specialOptionFlag, 3u);
    EXPECT_EQ(s.dfuFirmwareVersion, 0x107);
    // From "DeviceInfo\AppHeader" the loader turns the backslash into a slash, adds the extension
    // .bin and puts the program folder in front.
    EXPECT_EQ(s.appHeaderFilePath, folder_ + "DeviceInfo/AppHeader.bin");
    EXPECT_EQ(s.standardFirmwareFilePath, folder_ + "Firmware/STD_MAIN.bin");
    EXPECT_EQ(s.dfuRootFirmwareFilePath, "Firmware/DFU_ROOT.hdb") << "relative, .hdb without a .bin";
    // This path and the two boot paths get the slash and the extension too, but not the program
    // folder.
    EXPECT_EQ(s.ispBinFilePath, "Firmware/ISP.bin");
    EXPECT_EQ(s.bootHeaderFilePath, "DeviceInfo/BootHeader.bin");
    EXPECT_EQ(s.bootLoaderFilePath, "DeviceInfo/BootLoader.bin");
    EXPECT_EQ(s.serialNumberTemplateFilePath, folder_ + "DeviceInfo/SN.csv");
    EXPECT_EQ(s.supportBodyListFilePath, folder_ + "DeviceInfo/Bodies.lst");
    // The special lists come as a vector even when the key names a single file.
    EXPECT_EQ(s.specialSupportBodyListFilePaths, std::vector<std::string>{folder_ + "DeviceInfo/a.lst"});
    EXPECT_EQ(s.versionListFilePath, folder_ + "DeviceInfo/Versions.lst");
    // The value is split at ';'. Of a.lst, missing.lst and b.lst the middle one is not on disk and
    // is dropped, while the order of the others stays.
    EXPECT_EQ(s.specialVersionListFilePaths,
              (std::vector<std::string>{folder_ + "DeviceInfo/a.lst", folder_ + "DeviceInfo/b.lst"}));
    // The digit in the key is the index: MULTI_BIN3_FILE fills element 3, and element 0 stays
    // empty because no key names it.
    EXPECT_EQ(s.multiBinFilePaths[3], folder_ + "Firmware/M3.bin");
    EXPECT_EQ(s.multiBinFilePaths[0], "");
    // The fixture creates no C4 file, so the .hdb name is what remains after .bin is not found,
    // and it is returned without a look at the disk.
    EXPECT_EQ(s.configurationDataFilePaths[4], folder_ + "Firmware/C4.hdb")
        << "full image path, .hdb unchecked";
    // The language suffix selects the element: _EN is 0, _TC is 1 and _SC is 2.
    EXPECT_EQ(s.userGuideFilePaths[0], folder_ + "Doc/guide.pdf");
    EXPECT_EQ(s.userGuideFilePaths[1], "") << "a document that does not exist";
    EXPECT_EQ(s.troubleshootingGuideFilePaths[2], folder_ + "Doc/guide.pdf");
    EXPECT_EQ(s.writerCheckListFilePath, folder_ + "Doc/guide.pdf");
    // This value is a folder, so it gets no extension; the default picture's name is appended to
    // it for the next setting.
    EXPECT_EQ(s.hintPicFilePath, folder_ + "DeviceInfo/Hint");
    EXPECT_EQ(s.hintPicDefaultFileName, folder_ + "DeviceInfo/Hint/default.png");

    // The number in the key is the slot, so PART_05 fills slot 5, and a slot without a key, such
    // as 1, keeps an empty name.
    const tagPartInfoHeader& parts = s.partInfo;
    EXPECT_EQ(std::string(parts.PartName[5].GetString()), "FIRMWARE");
    EXPECT_EQ(parts.PartCode[5], 2);
    EXPECT_EQ(parts.PartAttribute[5], 1u);
    EXPECT_EQ(std::string(parts.PartName[6].GetString()), "") << "FOO is no part";
    EXPECT_EQ(std::string(parts.PartName[7].GetString()), "firmware")
        << "matched without case, kept as written";
    EXPECT_EQ(parts.PartAttribute[7], 0x10u);
    EXPECT_EQ(std::string(parts.PartName[1].GetString()), "");
}

// Each change against the installation: the result, the failure logged and what was read.
TEST_F(ProgramIniTest, ChecksAndFailures) {
    // One change set and what the load must make of it. A null check means that the result and the
    // log are all there is to compare.
    struct Case {
        const char* what;
        std::vector<Key> changes;
        uint32_t result;
        const char* failure;  // the text logged, or null
        std::function<void(const ProgramIniSettings&)> check;
    };
    const std::vector<Case> cases = {
        {"TOOL_NAME in capitals",
         {{"OPTION", "TOOL_NAME", "FUSEWRIGHT"}},
         kIniFileFailure,
         "**** Load tool name fail. ****",
         [](const ProgramIniSettings& s) {
             // BODY_NAME is read before TOOL_NAME is checked, so its value survives the failure.
             // OPTION_FLAG comes after the check and stays 0 although the file says 0x3.
             EXPECT_EQ(s.bodyName, "ZT200A/X") << "read before the failure, kept";
             EXPECT_EQ(s.specialOptionFlag, 0u);
         }},
        {"TOOL_NAME missing",
         {{"OPTION", "TOOL_NAME", std::nullopt}},
         kIniFileFailure,
         "**** Load tool name fail. ****",
         nullptr},
        {"decimal OPTION_FLAG, DFU_VERSION missing",
         {{"OPTION", "OPTION_FLAG", "16"}, {"OPTION", "DFU_VERSION", std::nullopt}},
         0,
         nullptr,
         [](const ProgramIniSettings& s) {
             // Without 0x the number is decimal: "16" gives 16, not 0x16. A missing DFU_VERSION
             // gives 0 and is no failure.
             EXPECT_EQ(s.specialOptionFlag, 16u);
             EXPECT_EQ(s.dfuFirmwareVersion, 0);
         }},
        {"OPTION_FLAG missing, BODY_NAME empty",
         {{"OPTION", "OPTION_FLAG", std::nullopt}, {"OPTION", "BODY_NAME", ""}},
         0,
         nullptr,
         [](const ProgramIniSettings& s) {
             EXPECT_EQ(s.specialOptionFlag, 0u);
             EXPECT_EQ(s.bodyName, std::nullopt) << "an empty value counts as missing";
         }},
        {"the application header missing on disk",
         {{"FILE", "APP_HEADER_PATH", "DeviceInfo\\Nothing"}},
         kIniFileFailure,
         "**** Load App Header file fail. ****",
         nullptr},
        {"an empty firmware path",
         {{"FILE", "STD_FW_PATH", ""}},
         kIniFileFailure,
         "**** Load standard firmware file fail. ****",
         [&](const ProgramIniSettings& s) {
             // The application header is checked before the standard firmware, so its path is
             // already filled in when the load stops.
             EXPECT_EQ(s.appHeaderFilePath, folder_ + "DeviceInfo/AppHeader.bin");
         }},
        {"no boot loader",
         {{"FILE", "BOOL_LOADER_PATH", std::nullopt}},
         kIniFileFailure,
         "**** Load boot loader file fail. ****",
         nullptr},
        {"the serial-number template missing on disk",
         {{"FILE", "SN_TEMPLATE_FILE", "DeviceInfo\\none.csv"}},
         kIniFileFailure,
         "**** Load serial number template file fail. ****",
         nullptr},
        {"an empty support body list is skipped",
         {{"FILE", "SUPPORT_BODY_LIST", ""}},
         0,
         nullptr,
         [](const ProgramIniSettings& s) { EXPECT_EQ(s.supportBodyListFilePath, ""); }},
        {"a support body list missing on disk",
         {{"FILE", "SUPPORT_BODY_LIST", "DeviceInfo\\none.lst"}},
         kIniFileFailure,
         "**** Load support body list file fail. ****",
         nullptr},
        {"no version list",
         {{"FILE", "VERSION_LIST", std::nullopt}},
         kIniFileFailure,
         "**** Load Version List file fail. ****",
         [&](const ProgramIniSettings& s) {
             // The special body lists are read before the version list, so they are present
             // although the load failed.
             EXPECT_EQ(s.specialSupportBodyListFilePaths,
                       std::vector<std::string>{folder_ + "DeviceInfo/a.lst"});
         }},
        {"special lists of which none exists",
         {{"FILE", "SPECIAL_VERSION_LIST", "x.lst;;y.lst"}},
         0,
         nullptr,
         [](const ProgramIniSettings& s) { EXPECT_TRUE(s.specialVersionListFilePaths.empty()); }},
        {"a hint picture that does not exist",
         {{"FILE", "HINT_PIC_DEFAULT_FILENAME", "none.png"}},
         0,
         nullptr,
         [](const ProgramIniSettings& s) { EXPECT_EQ(s.hintPicDefaultFileName, ""); }},
        {"a part written without 0x, read by position",
         {{"APPPART", "PART_05", "FIRMWARE,2,1"}},
         0,
         nullptr,
         [](const ProgramIniSettings& s) {
             // The name is still accepted, but the digits are taken from fixed places after a
             // two-character prefix, so "2" and "1" both give 0 instead of failing.
             EXPECT_EQ(std::string(s.partInfo.PartName[5].GetString()), "FIRMWARE");
             EXPECT_EQ(s.partInfo.PartCode[5], 0);
             EXPECT_EQ(s.partInfo.PartAttribute[5], 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes the whole file again from the installation, so no case sees the changes of an
        // earlier one.
        WriteIni(c.changes);
        // The log keeps growing over the cases. Only the text after this mark is searched,
        // otherwise a message from an earlier case could satisfy this one.
        const size_t logBefore = fwtests::LogText().size();
        ProgramIniSettings s;
        EXPECT_EQ(fusewright::LoadFusewrightIniFile(folder_, s), c.result);
        const std::string log = fwtests::LogText().substr(logBefore);
        if (c.failure != nullptr) {
            EXPECT_NE(log.find(c.failure), std::string::npos) << log;
        }
        // The closing line with the result code must appear on success and on failure alike, so an
        // early return may not skip it.
        EXPECT_NE(log.find("<= CFusewrightDlg::OnLoadFusewrightINIFile(), i32RetVal = 0x" +
                           std::string(c.result ? "A0000003" : "00000000")),
                  std::string::npos)
            << log;
        if (c.check) {
            c.check(s);
        }
    }
}

// Parses single values without an INI file, to fix how the name and the two numbers are cut out
// and what malformed text gives.
TEST(ProgramIniParts, ValuesReadByPosition) {
    struct Case {
        std::string value;
        std::string name;
        uint8_t code;
        uint32_t attribute;
    };
    // In the 'G' case the value follows from the character codes: 'G' is 71 and '0' is 48, and 71
    // - 48 = 23.
    const std::vector<Case> cases = {
        {"FIRMWARE,0x02,0x00000001", "FIRMWARE", 2, 1},
        {"MULTI_BIN_8,0xFF,0xFFFFFFFF", "MULTI_BIN_8", 0xFF, 0xFFFFFFFF},
        {"DEV_INFO,0x1FF,0x123456789", "DEV_INFO", 0xFF, 0x23456789},  // low 8 bits; 32 bits wrap
        {"SERIAL_NUMBER,0x0G,0x1", "SERIAL_NUMBER", 23, 1},  // digits are not checked: 'G' counts 23
        {"FIRMWARE,2,1", "FIRMWARE", 0, 0},
        {"FIRMWARE,0x02", "FIRMWARE", 0, 0},
        {"FIRMWARE,", "FIRMWARE", 0, 0},
        {"FIRMWARE", "", 0, 0},  // no ',': no name
        {"", "", 0, 0},
        {"FOO,0x01,0x0", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A new record for each case, so a value left by the case before cannot pass as this one's
        // result.
        tagPartInfoHeader parts;
        // Slot 29 is the last one, which tests the upper end of the range as well.
        fusewright::ParsePartValue(c.value, 29, parts);
        EXPECT_EQ(std::string(parts.PartName[29].GetString()), c.name);
        EXPECT_EQ(parts.PartCode[29], c.code);
        EXPECT_EQ(parts.PartAttribute[29], c.attribute);
    }
    tagPartInfoHeader parts;
    fusewright::ParsePartValue("FIRMWARE,0x02,0x1", 30, parts);  // no slot 30: nothing written
    fusewright::ParsePartValue("FIRMWARE,0x02,0x1", -1, parts);
}

// Saves body names with and without '/' and checks that just the part that counts reaches the
// file.
TEST_F(ProgramIniTest, TheBodyIsWrittenBack) {
    // The name ends at the first '/' that follows some text: "ABC/DEF" gives "ABC", and the
    // leading '/' of "/XYZ" is passed over.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ABC/DEF", "ABC"}, {"", ""}, {"/XYZ", "XYZ"}, {"ZT300B", "ZT300B"}};
    for (const auto& [body, written] : cases) {
        SCOPED_TRACE(body);
        // Puts ZT200A/X back each time, so a save that wrote nothing would be noticed.
        WriteIni({});
        EXPECT_EQ(fusewright::SaveFusewrightIniFile(folder_, body), 0u);
        // A file that cannot be read becomes an empty text, which fails the searches below.
        const std::string text = fwtest::ReadFile(fusewright::ProgramIniPath(folder_)).value_or("");
        // The line end belongs to the search: without it "BODY_NAME=ABC" would also match an uncut
        // "ABC/DEF", and the empty name would match anything.
        EXPECT_NE(text.find("BODY_NAME=" + written + "\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("TOOL_NAME=Fusewright\r\n"), std::string::npos) << "the other lines stay";
    }
}

TEST(ProgramIniWriteBack, AFileThatCannotBeWrittenIsLoggedNotReported) {
    fwtest::TestFolder program("program-ini");
    // A plain file takes the name of the folder, so nothing can be created beneath it and the
    // write has to fail.
    fwtest::WriteFile(program / "DeviceInfo", "a file where the folder should be");
    const size_t logBefore = fwtests::LogText().size();
    // The caller still gets 0; the log line is the one sign of the failure checked here.
    EXPECT_EQ(fusewright::SaveFusewrightIniFile(program.Path() + "/", "ABC"), 0u);
    EXPECT_NE(fwtests::LogText().substr(logBefore).find("**** Save body name to"), std::string::npos);
}

}  // namespace
