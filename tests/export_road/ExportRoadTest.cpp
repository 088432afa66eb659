// From the main window's export to the mass-production program's package check: the package the
// export writes is the self-extracting module, its configuration and a 7z archive, joined; the
// archive unpacks into a folder that the mass-production loader accepts.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/FusewrightAgent.h"
#include "engine/FusewrightCommon.h"
#include "engine/PartInfoHeader.h"
#include "engine/WriterDaughterBoardInfo.h"
#include "engine/WriterProcess.h"
#include "fusewright/FusewrightDlg.h"
#include "fusewright/FusewrightExportDlg.h"
#include "fusewright/tests/FusewrightTestEnvironment.h"
#include "fusewright/tests/WindowTestFixture.h"
#include "fusewright_mp/MassProductionIni.h"
#include "fusewright_mp/PackageLoader.h"
#include "platform/testing/Files.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;

std::string Bin(const std::string& name) {
    return std::string(FW_BIN_DIR) + "/" + name;
}

class ExportRoadTest : public fwtests::WindowTest {
protected:
    static void SetUpTestSuite() {
        WindowTest::SetUpTestSuite();
        const std::string folder = fwtests::ProgramFolder();
        // The body as a released installation carries it, sealed; a body read in the clear is an
        // unverified one, which the window does not export.
        const std::optional<std::string> body = fwtest::ReadFile(Bin("DeviceInfo/ZT100A.dev"));
        ASSERT_TRUE(body.has_value());
        fwtest::WriteFile(folder + "DeviceInfo/ZT100A.dev", fwtests::Sealed(*body));
        fs::create_directories(folder + "7zip");
        for (const char* name : {"7zip/7zSD.sfx", "7zip/config.txt"})
            fs::copy_file(Bin(name), folder + name, fs::copy_options::overwrite_existing);
        // What the mass-production program needs beside it, as far as this build made it.
        for (const char* name : {"FusewrightMP", "libCrashRpt.so", "libElevrun.so", "libIdeprobe.so"}) {
            if (fs::exists(Bin(name)))
                fs::copy_file(Bin(name), folder + name, fs::copy_options::overwrite_existing);
        }
    }

    ExportRoadTest() {
        const std::string folder = fwtests::ProgramFolder();
        fs::remove(folder + "7zip/7za");
        fs::create_symlink(Bin("7zip/7za"), folder + "7zip/7za");
        fwtest::WriteFile(folder + "Firmware/ZT100A_Sub.bin", std::string("\x10\x20\x30\x40", 4));
    }
    ~ExportRoadTest() override {
        fs::remove(fwtests::ProgramFolder() + "Firmware/ZT100A_Sub.bin");
        fs::remove(fwtests::ProgramFolder() + "7zip/7za");
        fs::create_symlink(Bin("7zip/7za"), fwtests::ProgramFolder() + "7zip/7za");
    }

    // A window with ZT100A, a program file of checksum 0x1A2B, whose export dialog is answered with
    // the top-side mark ABC and the output path.
    void Export(CFusewrightDlg& window, const std::string& output) {
        window.show();
        ASSERT_EQ(window.ChangeBodySetting("ZT100A", 1, 1), 0u);
        const std::string image = scratch_ / "image.bin";
        fwtest::WriteFile(image, std::string(64, '\x5A'));
        window.Agent()->SetFilePath(C_CLString(image));
        window.Agent()->SetBinFileCheckSum(0x1A2B);
        window.SetModalRunner([](QDialog& dialog) {
            if (auto* exporting = dynamic_cast<CFusewrightExportDlg*>(&dialog)) {
                exporting->show();
                exporting->findChild<QLineEdit*>("id1044")->setText("ABC");
                QTest::mouseClick(exporting->findChild<QWidget*>("id1"), Qt::LeftButton);
            }
            return dialog.result();
        });
        ui_.AnswerDialog(output);
        // The sample firmware is not in the version list, so the toolbar keeps Export disabled; the
        // command itself is what the button and the hot key run.
        window.OnBtnExport();
    }

    // Nothing of the export is left in the private temporary folder.
    void ExpectNoWorkFiles(CFusewrightCommon& common) {
        const std::string temp = common.GetTemplatePath();
        for (const char* name : {"QVWriterPackFile", "QVWriterPackFile.7z", "QVWriterPackFile.exe"})
            EXPECT_FALSE(fs::exists(fs::symlink_status(temp + name))) << name;
    }

    fwtest::TestFolder scratch_;
};

TEST_F(ExportRoadTest, PackageIsModuleConfigurationAndArchiveAndPassesTheLoader) {
    // An output folder whose name a command interpreter would take apart, holding an old file.
    const std::string outFolder = scratch_ / "out %USER% \"q\" $HOME & more";
    fs::create_directories(outFolder);
    const std::string output = outFolder + "/QVWriterPackFile(ABC_00001A2B).exe";
    fwtest::WriteFile(output, "an older package");

    CFusewrightDlg window;
    Export(window, output);
    ASSERT_FALSE(ui_.Messages().empty());
    EXPECT_EQ(ui_.Messages().back().text, "Pack data to \"" + output + "\" success.");
    EXPECT_EQ(ui_.Messages().back().caption, "Pack Success");
    EXPECT_EQ(ui_.Messages().back().flags, platform::MB_ICONINFORMATION);
    ASSERT_EQ(ui_.Dialogs().size(), 1u);
    EXPECT_EQ(ui_.Dialogs()[0].fileName, "QVWriterPackFile(ABC_00001A2B).exe");
    ExpectNoWorkFiles(*window.Common());
    EXPECT_EQ(fwtest::ModeOf(output) & 0111, 0111u);
    EXPECT_EQ(window.Agent()->GetTopSideMatk(), "ABC");
    EXPECT_EQ(window.Agent()->GetConfigurationType(), 0u);

    // module + configuration + archive
    const std::vector<uint8_t> bytes = fwtest::ReadBytes(output);
    std::vector<uint8_t> prefix = fwtest::ReadBytes(Bin("7zip/7zSD.sfx"));
    const std::vector<uint8_t> config = fwtest::ReadBytes(Bin("7zip/config.txt"));
    prefix.insert(prefix.end(), config.begin(), config.end());
    ASSERT_GT(bytes.size(), prefix.size());
    ASSERT_TRUE(std::equal(prefix.begin(), prefix.end(), bytes.begin()));
    const std::string archive = scratch_ / "package.7z";
    fwtest::WriteFile(archive, std::string(bytes.begin() + static_cast<long>(prefix.size()), bytes.end()));

    const fwtest::ProcessResult listing = fwtest::RunProgram({Bin("7zip/7za"), "l", "-slt", archive}, scratch_.Path());
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    std::set<std::string> paths;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Path = ", 0) == 0 && line != "Path = " + archive)
            paths.insert(line.substr(7));
    }
    std::vector<std::string> expected = {
        "QVWriterPackFile/DOWNLOADDATA.bin",        "QVWriterPackFile/DOWNLOADDATA.hdb",
        "QVWriterPackFile/DeviceInfo/Fusewright.ini", "QVWriterPackFile/DeviceInfo/ZT100A.dev",
        "QVWriterPackFile/DeviceInfo/AppHeader.bin",  "QVWriterPackFile/DeviceInfo/BootHeader.bin",
        "QVWriterPackFile/DeviceInfo/BootLoader.bin", "QVWriterPackFile/Firmware/QVFW_DFU.bin",
        "QVWriterPackFile/Firmware/ZT100A_Main.bin",  "QVWriterPackFile/Firmware/ZT100A_Sub.bin",
        "QVWriterPackFile/libCryptwell.so",           "QVWriterPackFile/libQuorvUsbLib.so",
        "QVWriterPackFile/libQuorvUsbLibEx.so",
    };
    for (const char* name : {"FusewrightMP", "libCrashRpt.so", "libElevrun.so", "libIdeprobe.so"}) {
        if (fs::exists(Bin(name)))
            expected.push_back(std::string("QVWriterPackFile/") + name);
    }
    for (const std::string& name : expected)
        EXPECT_EQ(paths.count(name), 1u) << name << "\n" << listing.out;

    const std::string unpacked = scratch_ / "unpacked";
    // The package unpacks itself, as it does on the production floor.
    const fwtest::ProcessResult extract = fwtest::RunProgram({output, "-y", "-o" + unpacked}, scratch_.Path());
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    const std::string package = unpacked + "/QVWriterPackFile/";

    // The mass-production program's view: its INI file, the body the configuration names, the check.
    C_FusewrightAgent agent;
    tagPartInfoHeader parts;
    ASSERT_EQ(fusewright_mp::LoadWriterIni(package, agent, parts), 0u);
    C_CLString bodyName, programName;
    uint32_t type = 0;
    ASSERT_EQ(window.WriterProcess()->LoadWriterConfiguration(C_CLString(package + "DOWNLOADDATA.hdb"), bodyName,
                                                              programName, type, C_CLString(), 0),
              0u);
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(std::string(bodyName).substr(0, 6), "ZT100A");
    agent.SetBodyName(bodyName);
    C_WriterDaughterBoardInfo body;
    body.Load((package + "DeviceInfo/ZT100A.dev").c_str());
    EXPECT_EQ(fusewright_mp::LoadMassProductionPackage(package, agent, &body), 0u);

    // A changed firmware byte is caught.
    fwtest::WriteFile(package + "Firmware/ZT100A_Sub.bin", std::string("\x10\x20\x30\x41", 4));
    EXPECT_NE(fusewright_mp::LoadMassProductionPackage(package, agent, &body), 0u);
}

TEST_F(ExportRoadTest, WithoutTheArchiverTheExportFailsAndLeavesNothing) {
    fs::remove(fwtests::ProgramFolder() + "7zip/7za");
    const std::string output = scratch_ / "package.exe";
    CFusewrightDlg window;
    Export(window, output);
    ASSERT_FALSE(ui_.Messages().empty());
    EXPECT_EQ(ui_.Messages().back().text, "Pack data fail1.");
    EXPECT_EQ(ui_.Messages().back().caption, "Pack Fail");
    EXPECT_EQ(ui_.Messages().back().flags, platform::MB_ICONERROR);
    EXPECT_FALSE(fs::exists(output));
    ExpectNoWorkFiles(*window.Common());
}

}  // namespace
