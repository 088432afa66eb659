// From the main window's export to the mass-production program: the package the export writes is
// the self-extracting module, its configuration and a 7z archive, joined; the archive unpacks into
// a folder that the mass-production loader accepts, and the mass-production window run from that
// folder programs one emulated writer after another with it.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/agent/PartInfoHeader.h"
#include "engine/base/DownloadImage.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/hdb/QVHeaderBinFile.h"
#include "engine/process/WriterProcess.h"
#include "fusewright/dialogs/FusewrightExportDlg.h"
#include "fusewright/support/ProgressAgent.h"
#include "fusewright/testing/FusewrightTestEnvironment.h"
#include "fusewright/testing/WindowTestFixture.h"
#include "fusewright/window/FusewrightDlg.h"
#include "fusewright_mp/MassProductionIni.h"
#include "fusewright_mp/PackageLoader.h"
#include "fusewright_mp/tests/MPWindowDriver.h"
#include "platform/Module.h"
#include "platform/Profile.h"
#include "platform/base/ByteOrder.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/Files.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/ScopedProgramPath.h"
#include "platform/testing/StoringArchiver.h"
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
        fwtest::InstallStoringArchiver(folder);
        fwtest::WriteFile(folder + "Firmware/ZT100A_Sub.bin", std::string("\x10\x20\x30\x40", 4));
    }
    ~ExportRoadTest() override { fs::remove(fwtests::ProgramFolder() + "Firmware/ZT100A_Sub.bin"); }

    // A window with ZT100A, a program file of checksum 0x1A2B and the set-up changed as asked, whose
    // export dialog is answered with the top-side mark ABC and the output path.
    void Export(CFusewrightDlg& window, const std::string& output,
                const std::function<void(C_FusewrightAgent&)>& change = {}) {
        window.show();
        ASSERT_EQ(window.ChangeBodySetting("ZT100A", 1, 1), 0u);
        const std::string image = scratch_ / "image.bin";
        fwtest::WriteFile(image, std::string(64, '\x5A'));
        window.Agent()->SetFilePath(C_CLString(image));
        window.Agent()->SetBinFileCheckSum(0x1A2B);
        if (change) {
            change(*window.Agent());
        }
        RunExport(window, output);
    }

    // The export command with its dialog answered with the top-side mark ABC and the output path.
    void RunExport(CFusewrightDlg& window, const std::string& output) {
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

    // Runs the package, which unpacks itself as it does on the production floor; the package
    // folder, with its trailing '/'.
    std::string Unpack(const std::string& output) {
        const std::string unpacked = scratch_ / "unpacked";
        const fwtest::ProcessResult extract =
            fwtest::RunProgram({output, "-y", "-o" + unpacked}, scratch_.Path());
        EXPECT_EQ(extract.exitCode, 0) << extract.err;
        return unpacked + "/QVWriterPackFile/";
    }

    // Nothing of the export is left in the private temporary folder.
    void ExpectNoWorkFiles(CFusewrightCommon& common) {
        const std::string temp = common.GetTemplatePath();
        for (const char* name : {"QVWriterPackFile", "QVWriterPackFile.7z", "QVWriterPackFile.exe"})
            EXPECT_FALSE(fs::exists(fs::symlink_status(temp + name))) << name;
    }

    // The main window's download of its set-up into its one writer, which must succeed.
    void DownloadInMainWindow(CFusewrightDlg& window) {
        ui_.Clear();
        window.Action(fusewright::ID_STANDALONE_SETTING)->trigger();
        ASSERT_FALSE(ui_.Messages().empty());
        ASSERT_EQ(ui_.Messages().back().text.rfind("Fusewright download success!!", 0), 0u)
            << ui_.Messages().back().text;
    }

    // The main window's writer QVMW00001 and the configuration-data file of the program INI
    // taken away, the package at output unpacked and downloaded by the mass-production window
    // into a new writer QVRDA0001, which must succeed; check looks at the window after the run.
    void DownloadPackageInMassProduction(emulator::Emulator& writers, const std::string& output,
                                         const std::function<void(CFusewrightMPDlg&)>& check) {
        fs::remove(fwtests::ProgramFolder() + "Firmware/ZT100A_Cfg.bin");
        ASSERT_TRUE(writers.Unplug("QVMW00001"));
        const std::string package = Unpack(output);
        ASSERT_FALSE(HasFailure());
        ui_.Clear();

        const fwtest::ScopedProgramPath inPackage(package + "FusewrightMP");
        ASSERT_TRUE(mptest::PlugPackageWriter(writers, package, "QVRDA0001", 1, 1));
        const auto mp = mptest::OpenWindow();
        ASSERT_TRUE(mp->isVisible()) << (ui_.Messages().empty() ? "" : ui_.Messages()[0].text);
        ASSERT_TRUE(mp->PackageValid());
        ASSERT_TRUE(mptest::Enabled(*mp, fusewright_mp::kIdSetting)) << mptest::Title(*mp);
        mptest::Click(*mp, fusewright_mp::kIdSetting);
        mptest::WaitForWorker(*mp);
        ASSERT_EQ(mp->WriterList().topLevelItemCount(), 1);
        const auto row = mp->WriterList().ItemAt(0);
        ASSERT_EQ(row.status.rfind("Download success!! Total spend time: ", 0), 0u) << row.status;
        check(*mp);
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

    const fwtest::ProcessResult listing =
        fwtest::RunProgram({Bin("7zip/7za"), "l", "-slt", archive}, scratch_.Path());
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    std::set<std::string> paths;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Path = ", 0) == 0 && line != "Path = " + archive)
            paths.insert(line.substr(7));
    }
    std::vector<std::string> expected = {
        "QVWriterPackFile/DOWNLOADDATA.bin",          "QVWriterPackFile/DOWNLOADDATA.hdb",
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

    const std::string package = Unpack(output);
    ASSERT_FALSE(HasFailure());

    // The mass-production program's view: its INI file, the body the configuration names, the check.
    C_FusewrightAgent agent;
    tagPartInfoHeader parts;
    ASSERT_EQ(fusewright_mp::LoadWriterIni(package, agent, parts), 0u);
    C_CLString bodyName, programName;
    uint32_t type = 0;
    ASSERT_EQ(window.WriterProcess()->LoadWriterConfiguration(C_CLString(package + "DOWNLOADDATA.hdb"),
                                                              bodyName, programName, type, C_CLString(), 0),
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

// Whether a library the loader took lies in the package folder or in the system's folders, and
// so would be there on a production PC without this build.
bool FromPackageOrSystem(const std::string& path, const std::string& package) {
    return path.rfind(package, 0) == 0 || path.rfind("/usr/", 0) == 0 || path.rfind("/lib/", 0) == 0 ||
           path.rfind("/lib64/", 0) == 0;
}

TEST_F(ExportRoadTest, UnpackedPackageRunsOnTheLibrariesItCarries) {
    ASSERT_TRUE(fs::exists(fwtests::ProgramFolder() + "FusewrightMP"));
    // The program refuses to start beside another copy of itself.
    FWTEST_SKIP_IF_COPIES_IN_SIGHT("FusewrightMP");
    const std::string output = scratch_ / "package.exe";
    {
        CFusewrightDlg window;
        Export(window, output);
        ASSERT_FALSE(ui_.Messages().empty());
        ASSERT_EQ(ui_.Messages().back().text, "Pack data to \"" + output + "\" success.");
    }
    const std::string unpacked = Unpack(output);
    ASSERT_FALSE(HasFailure());
    // A copy of the package in a folder of its own, as on a machine that never saw this build.
    const std::string package = scratch_ / "production/";
    fs::copy(unpacked, package, fs::copy_options::recursive);

    // The loader's listing of what the program and each library of the package link.
    for (const auto& entry : fs::directory_iterator(package)) {
        const std::string name = entry.path().filename();
        if (name != "FusewrightMP" && entry.path().extension() != ".so") {
            continue;
        }
        const fwtest::ProcessResult ldd = fwtest::RunProgram({"/usr/bin/ldd", entry.path()}, scratch_.Path());
        ASSERT_EQ(ldd.exitCode, 0) << name << ": " << ldd.err;
        std::istringstream lines(ldd.out);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(line.find("not found"), std::string::npos) << name << ": " << line;
            const size_t arrow = line.find("=> /");
            if (arrow != std::string::npos) {
                const std::string path = line.substr(arrow + 3, line.find(" (", arrow) - arrow - 3);
                EXPECT_TRUE(FromPackageOrSystem(path, package)) << name << " takes " << path;
            }
        }
    }

    // The unpacked program, started offscreen against an emulator without writers, until its
    // window is up; the loader logs every library it initialises, those opened at run time too.
    const std::string loaderLog = scratch_ / "loader";
    std::string ready;
    {
        const fwtest::ScopedEnv libs("LD_DEBUG", "libs");
        const fwtest::ScopedEnv to("LD_DEBUG_OUTPUT", loaderLog.c_str());
        const fwtest::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
        const fwtest::RunningCopies program({package + "FusewrightMP"}, 1, scratch_.Path(),
                                            fwtest::Sight::Alone);
        ASSERT_TRUE(program.Started());
        for (int i = 0; i < 600 && ready.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (const std::string& log : fwtest::FolderEntries(package + "QVDebugLog")) {
                const std::string text = fwtest::ReadFile(package + "QVDebugLog/" + log).value_or("");
                if (text.find("<= CFusewrightMPDlg::OnInitDialog()") != std::string::npos) {
                    ready = text;
                }
            }
        }
    }
    std::string loaded;
    for (const std::string& name : fwtest::FolderEntries(scratch_.Path())) {
        if (name.rfind("loader.", 0) == 0) {
            loaded += fwtest::ReadFile(scratch_ / name).value_or("");
        }
    }
    ASSERT_FALSE(ready.empty()) << "the window did not come up; the loader's log:\n" << loaded;
    int libraries = 0;
    std::istringstream lines(loaded);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("calling init: ");
        if (at != std::string::npos) {
            const std::string path = line.substr(at + 14);
            EXPECT_TRUE(FromPackageOrSystem(path, package)) << path;
            libraries += path.rfind(package, 0) == 0 ? 1 : 0;
        }
    }
    // The device agent's libraries and the crash reporter come from the package.
    EXPECT_GE(libraries, 3) << loaded;
}

// The window runs in this process, so the package goes without the program file (an export skips
// what the program folder lacks), which only makes the packing slow: the file is set aside while
// the object lives.
class ProgramAside {
public:
    ProgramAside(const std::string& folder, const fwtest::TestFolder& scratch)
        : path_(folder + "FusewrightMP"), aside_(scratch / "FusewrightMP") {
        if (fs::exists(path_)) {
            fs::rename(path_, aside_);
        }
    }
    ~ProgramAside() {
        if (fs::exists(aside_)) {
            fs::rename(aside_, path_);
        }
    }
    ProgramAside(const ProgramAside&) = delete;
    ProgramAside& operator=(const ProgramAside&) = delete;

private:
    std::string path_, aside_;
};

// What a test of both programs in this process runs under: the program file set aside, a fake
// clock and sleeper, and no progress window.
struct BothProgramsInProcess {
    BothProgramsInProcess(const std::string& folder, const fwtest::TestFolder& scratch)
        : aside(folder, scratch) {}
    const ProgramAside aside;
    platform::FakeClock clock;
    platform::RecordingSleeper sleeper{&clock};
    const platform::ScopedClock useClock{clock};
    const platform::ScopedSleeper useSleeper{sleeper};
    const fusewright::ScopedProgressFunctions silent{
        {[](const char*) {}, [](int32_t) -> int32_t { return 0; }, [](const char*) {}}};
};

TEST_F(ExportRoadTest, ExportedPackageProgramsWritersInTheMassProductionWindow) {
    // The configuration-data part every download carries: the program INI names its file, and the
    // export takes it into the package.
    const std::string folder = fwtests::ProgramFolder();
    const std::string configData(600, '\xC3');
    fwtest::WriteFile(folder + "Firmware/ZT100A_Cfg.bin", configData);
    platform::WritePrivateProfileString("FILE", "CONFIG_DATA0_FILE", "Firmware/ZT100A_Cfg", ini_.c_str());
    const ProgramAside aside(folder, scratch_);
    const std::string output = scratch_ / "package.exe";
    {
        CFusewrightDlg window;
        Export(window, output, [](C_FusewrightAgent& agent) {
            agent.SetProgramAction(1);
            agent.SetVerifyAction(1);
        });
        ASSERT_FALSE(ui_.Messages().empty());
        ASSERT_EQ(ui_.Messages().back().text, "Pack data to \"" + output + "\" success.");
    }
    fs::remove(folder + "Firmware/ZT100A_Cfg.bin");
    const std::string package = Unpack(output);
    ASSERT_FALSE(HasFailure());
    ui_.Clear();

    // The program runs from the unpacked package, as on the production floor.
    const fwtest::ScopedProgramPath inPackage(package + "FusewrightMP");
    platform::FakeClock clock;
    platform::RecordingSleeper sleeper{&clock};
    const platform::ScopedClock useClock{clock};
    const platform::ScopedSleeper useSleeper{sleeper};
    emulator::Emulator writers(emulatorRoot_.Path());
    ASSERT_TRUE(mptest::PlugPackageWriter(writers, package, "QVRDA0001", 1, 1));
    const auto window = mptest::OpenWindow();
    ASSERT_TRUE(window->isVisible()) << (ui_.Messages().empty() ? "" : ui_.Messages()[0].text);
    ASSERT_TRUE(window->PackageValid());

    // Where the download lands, by hand. The package's boot header gives the user-area sector
    // offset 0x80; memory type 0x83 sector s is flash byte (s + 0x80) x 512. The header is sector
    // 0, flash 0x10000; the parts follow in the order of the package's [APPPART] slots, each on
    // the next 64 KB (128-sector) boundary from sector 128:
    //   FIRMWARE     ZT100A_Main.bin, 4 KB (8 sectors)    sector 128   flash (128 + 0x80) x 512 = 0x20000
    //   DEV_INFO     864 bytes (2 sectors)                sector 256   flash (256 + 0x80) x 512 = 0x30000
    //   TARGET_BIN   ZT100A's 0x4800 bytes (36 sectors)   sector 384   flash (384 + 0x80) x 512 = 0x40000
    //   MULTI_BIN_0  ZT100A_Sub.bin, 4 bytes (1 sector)   sector 512   flash (512 + 0x80) x 512 = 0x50000
    //   DFU_BIN      QVFW_DFU.bin, 4 KB (8 sectors)       sector 640   flash (640 + 0x80) x 512 = 0x60000
    //   CONFIG_DATA0 ZT100A_Cfg.bin, 600 bytes            sector 768   flash (768 + 0x80) x 512 = 0x70000
    // (PROGRAM_LIMIT and SERIAL_NUMBER are off, MULTI_BIN_1 to 8 and CONFIG_DATA1 to 4 have no file.)
    const std::vector<uint8_t> boot = fwtest::ReadBytes(package + "DeviceInfo/BootHeader.bin");
    ASSERT_GE(boot.size(), 0x114u);
    ASSERT_EQ(base::LoadLe32(boot.data() + 0x110), 0x80u);
    const auto flash = [&writers](const std::string& serial, uint64_t address, size_t size) {
        std::vector<uint8_t> out(size);
        EXPECT_TRUE(writers.ReadMemory(serial, 6, address, out.data(), static_cast<uint32_t>(size)));
        return std::string(out.begin(), out.end());
    };
    std::string target(0x4800, '\xFF');
    std::fill_n(target.begin(), 64, '\x5A');
    const struct {
        uint64_t address;
        std::string bytes;
    } expected[] = {
        {0x20000, fwtest::ReadFile(package + "Firmware/ZT100A_Main.bin").value_or("")},
        {0x40000, target},
        {0x50000, std::string("\x10\x20\x30\x40", 4)},
        {0x60000, fwtest::ReadFile(package + "Firmware/QVFW_DFU.bin").value_or("")},
        {0x70000, configData},
    };
    // The top-side mark "ABC", centred in 16 characters of 16 bits at 0x1A0 of the device
    // information.
    std::string mark;
    for (char c : std::string("      ABC       ")) {
        mark += c;
        mark += '\0';
    }

    const auto download = [&](const std::string& serial) {
        ASSERT_TRUE(mptest::Enabled(*window, fusewright_mp::kIdSetting)) << mptest::Title(*window);
        mptest::Click(*window, fusewright_mp::kIdSetting);
        mptest::WaitForWorker(*window);
        ASSERT_EQ(window->WriterList().topLevelItemCount(), 1) << serial;
    };
    for (const char* serial : {"QVRDA0001", "QVRDB0002"}) {
        SCOPED_TRACE(serial);
        if (std::string(serial) == "QVRDB0002") {
            mptest::Replug(*window, writers, package, "QVRDA0001", serial, 1, 2);
        }
        download(serial);
        const auto row = window->WriterList().ItemAt(0);
        EXPECT_EQ(row.status.rfind("Download success!! Total spend time: ", 0), 0u) << row.status;
        EXPECT_EQ(row.status.substr(row.status.size() - 6), " (ms).");
        EXPECT_EQ(row.color, fusewright_mp::kColorGreen);
        EXPECT_EQ(row.progress, "100%");
        EXPECT_EQ(flash(serial, 0x10000, 4), "QVAP");
        for (const auto& part : expected) {
            ASSERT_FALSE(part.bytes.empty());
            EXPECT_EQ(flash(serial, part.address, part.bytes.size()), part.bytes) << std::hex << part.address;
        }
        EXPECT_EQ(flash(serial, 0x30000 + 0x1A0, 32), mark);
    }

    // A writer whose erase fails ends red, with no header written.
    mptest::Replug(*window, writers, package, "QVRDB0002", "QVRDC0003", 2, 1);
    emulator::FaultRule rule;
    rule.count = 1000;
    rule.opcode = 0xFF;
    rule.subCode = 0x20;
    ASSERT_TRUE(writers.SetSenseFault("QVRDC0003", rule));
    download("QVRDC0003");
    EXPECT_EQ(window->WriterList().ItemAt(0).status, "Download error, please check!");
    EXPECT_EQ(window->WriterList().ItemAt(0).color, fusewright_mp::kColorRed);
    EXPECT_EQ(flash("QVRDC0003", 0x10000, 4), std::string(4, '\xFF'));
    EXPECT_TRUE(ui_.Messages().empty()) << ui_.Messages()[0].text;
}

// A body that stores images bit-reversed: the main window downloads the reversed image (its working
// copy of the opened file), and the package exported from the same set-up, which keeps the program
// file as the user has it, programs the same bytes from the mass-production window.
TEST_F(ExportRoadTest, BitReverseBodyProgramsTheSameBytesFromBothPrograms) {
    const std::string folder = fwtests::ProgramFolder();
    const std::string bodyPath = folder + "DeviceInfo/ZT100A.dev";
    std::string body = fwtest::ReadFile(Bin("DeviceInfo/ZT100A.dev")).value_or("");
    const size_t at = body.find("[DeviceInfo]\n");
    ASSERT_NE(at, std::string::npos);
    body.insert(at + 13, "SupportBitReverse=1\n");
    fwtest::WriteFile(bodyPath, fwtests::Sealed(body));
    struct Restore {
        std::string path;
        ~Restore() {
            fwtest::WriteFile(path,
                              fwtests::Sealed(fwtest::ReadFile(Bin("DeviceInfo/ZT100A.dev")).value_or("")));
        }
    } const restore{bodyPath};
    const BothProgramsInProcess inProcess(folder, scratch_);
    emulator::Emulator writers(emulatorRoot_.Path());
    const auto flash = [&writers](const std::string& serial) {
        std::vector<uint8_t> out(0x4800);
        EXPECT_TRUE(writers.ReadMemory(serial, 6, 0x40000, out.data(), 0x4800));
        return out;
    };

    // An image whose bytes all change when reversed, its reserved areas blank.
    std::vector<uint8_t> image(0x4800, 0xFF);
    for (size_t i = 0; i < 0x47C0; ++i) {
        image[i] = static_cast<uint8_t>(0x01 + (i % 7) * 0x10);
    }
    std::vector<uint8_t> reversed = image;
    for (uint8_t& b : reversed) {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i) {
            r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
        }
        b = r;
    }
    const std::string imagePath = scratch_ / "program.bin";
    fwtest::WriteFile(imagePath, std::string(image.begin(), image.end()));
    // The configuration-data part every download carries, named by the program INI so that the
    // export takes it into the package.
    fwtest::WriteFile(folder + "Firmware/ZT100A_Cfg.bin", std::string(600, '\xC3'));
    platform::WritePrivateProfileString("FILE", "CONFIG_DATA0_FILE", "Firmware/ZT100A_Cfg", ini_.c_str());

    const std::string output = scratch_ / "package.exe";
    std::vector<uint8_t> fromMainWindow;
    uint32_t shownChecksum = 0;
    {
        ASSERT_TRUE(fwtests::PlugFactoryWriter(writers, "QVMW00001"));
        CFusewrightDlg window;
        window.show();
        ASSERT_EQ(window.WriterCount(), 1);
        ASSERT_EQ(window.ChangeBodySetting("ZT100A", 1, 1), 0u);
        ASSERT_EQ(window.Agent()->GetBodyInfo()->GetSupportBitReverse(), 1u);
        ui_.AnswerDialog(imagePath);
        window.OnBtnSelectFile();
        ASSERT_EQ(std::string(window.Agent()->GetFilePath()), imagePath);
        window.Agent()->SetProgramAction(1);
        window.Agent()->SetVerifyAction(1);
        ASSERT_NO_FATAL_FAILURE(DownloadInMainWindow(window));
        fromMainWindow = flash("QVMW00001");
        EXPECT_EQ(fromMainWindow, reversed);
        shownChecksum = window.Agent()->GetBinFileCheckSum();

        ui_.Clear();
        RunExport(window, output);
        ASSERT_FALSE(ui_.Messages().empty());
        ASSERT_EQ(ui_.Messages().back().text, "Pack data to \"" + output + "\" success.");
    }
    DownloadPackageInMassProduction(writers, output, [&](CFusewrightMPDlg& mp) {
        EXPECT_EQ(flash("QVRDA0001"), fromMainWindow);
        // Both windows show the sum of the bytes the chip holds.
        EXPECT_EQ(mp.Agent()->GetBinFileCheckSum(), shownChecksum);
    });
}

// What a configuration file keeps of its program: the record's name and checksum, and the bytes.
struct KeptProgram {
    std::string name;
    uint32_t checksum = 0;
    std::vector<uint8_t> bytes;
};

KeptProgram ProgramOf(const std::string& configuration, const fwtest::TestFolder& scratch) {
    const std::string decoded = scratch / "decoded.bin";
    C_QVHeaderBinFile hdb;
    hdb.SetBinFilePath(decoded.c_str());
    EXPECT_EQ(hdb.Load(configuration.c_str(), 1), 1) << configuration;
    const std::vector<uint8_t> content = fwtest::ReadBytes(decoded);
    fs::remove(decoded);
    KeptProgram kept;
    if (content.size() < 3072) {
        ADD_FAILURE() << configuration << " holds " << content.size() << " bytes";
        return kept;
    }
    const char* name = reinterpret_cast<const char*>(content.data() + 0x029);
    kept.name.assign(name, strnlen(name, 64));
    kept.checksum = base::LoadLe32(content.data() + 0x06D);
    const size_t start = 3072 + base::LoadLe32(content.data() + 0x0CC);
    const size_t size = base::LoadLe32(content.data() + 0x069);
    if (start + size <= content.size()) {
        kept.bytes.assign(content.begin() + static_cast<long>(start),
                          content.begin() + static_cast<long>(start + size));
    }
    return kept;
}

// One set-up, one checksum: every configuration written from it holds the checksum the main
// window shows (the sum of the bytes as the chip takes them) and names the program by its own
// name: the main window's Save Configuration, its Load Configuration and Save again, its export
// to mass production, the mass-production window's Export of that package, and the main window
// loading that file (which keeps the checksum, not the program). Every one keeps the program's
// bytes as the user has them. For a body that stores images bit-reversed and for a plain one.
TEST_F(ExportRoadTest, EveryConfigurationOfOneSetUpHoldsTheShownChecksumAndTheProgramsName) {
    const std::string folder = fwtests::ProgramFolder();
    const BothProgramsInProcess inProcess(folder, scratch_);
    emulator::Emulator writers(emulatorRoot_.Path());
    const struct {
        const char* body;
        bool reversed;
    } cases[] = {{"ZT400A", true}, {"ZT100A", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string name = std::string(c.body) + "_Sample.bin";
        const std::string programPath = scratch_ / name;
        fs::copy_file(Bin("Samples/" + name), programPath, fs::copy_options::overwrite_existing);
        const std::vector<uint8_t> program = fwtest::ReadBytes(programPath);
        ASSERT_FALSE(program.empty());
        uint32_t plainSum = 0;
        for (uint8_t b : program) {
            plainSum += b;
        }

        const std::string saved = scratch_ / "saved.hdb";
        const std::string savedAgain = scratch_ / "saved-again.hdb";
        const std::string output = scratch_ / "package.exe";
        uint32_t shown = 0;
        {
            CFusewrightDlg window;
            window.show();
            ASSERT_EQ(window.ChangeBodySetting(c.body, 1, 1), 0u);
            ASSERT_EQ(window.SelectedBody()->GetSupportBitReverse() != 0, c.reversed);
            ui_.AnswerDialog(programPath);
            window.OnBtnSelectFile();
            ASSERT_EQ(std::string(window.Agent()->GetFilePath()), programPath)
                << (ui_.Messages().empty() ? "" : ui_.Messages().back().text);
            shown = window.Agent()->GetBinFileCheckSum();
            if (c.reversed) {
                EXPECT_NE(shown, plainSum) << "the sample must tell the two sums apart";
            }
            ui_.AnswerDialog(saved);
            window.OnBtnSaveSettingConfFile();
            ui_.Clear();
            RunExport(window, output);
            ASSERT_FALSE(ui_.Messages().empty());
            ASSERT_EQ(ui_.Messages().back().text, "Pack data to \"" + output + "\" success.");

            EXPECT_EQ(window.OnLoadSettingConfFile(C_CLString(saved)), 0u);
            EXPECT_EQ(window.Agent()->GetBinFileCheckSum(), shown);
            ui_.AnswerDialog(savedAgain);
            window.OnBtnSaveSettingConfFile();
        }

        const std::string package = Unpack(output);
        ASSERT_TRUE(fs::exists(package + "DOWNLOADDATA.hdb"));
        const std::string exported = scratch_ / "exported.hdb";
        {
            const fwtest::ScopedProgramPath inPackage(package + "FusewrightMP");
            ASSERT_TRUE(mptest::PlugPackageWriter(writers, package, "QVRDA0001"));
            ui_.Clear();
            const auto mp = mptest::OpenWindow();
            ASSERT_TRUE(mp->PackageValid()) << (ui_.Messages().empty() ? "" : ui_.Messages()[0].text);
            EXPECT_EQ(mp->Agent()->GetBinFileCheckSum(), shown);
            EXPECT_EQ(mp->ProgramFileName(), name);
            ASSERT_TRUE(mptest::Enabled(*mp, fusewright_mp::kIdExport)) << mptest::Title(*mp);
            ui_.AnswerDialog(exported);
            mptest::Click(*mp, fusewright_mp::kIdExport);
            ASSERT_FALSE(ui_.Messages().empty());
            EXPECT_EQ(ui_.Messages().back().text, "Export file completed!");
        }
        ASSERT_TRUE(writers.Unplug("QVRDA0001"));

        for (const std::string& configuration : {saved, savedAgain, package + "DOWNLOADDATA.hdb", exported}) {
            SCOPED_TRACE(configuration);
            const KeptProgram kept = ProgramOf(configuration, scratch_);
            EXPECT_EQ(kept.checksum, shown);
            EXPECT_EQ(kept.name, name);
            EXPECT_TRUE(kept.bytes == program) << "the program is kept as the user has it";
        }
        {
            // A mass-production configuration leaves the main window without the program, with
            // its checksum.
            CFusewrightDlg window;
            window.SetModalRunner([](QDialog&) { return 0; });  // a password would be refused
            window.show();
            ui_.Clear();
            EXPECT_EQ(window.OnLoadSettingConfFile(C_CLString(exported)), 0u);
            EXPECT_EQ(std::string(window.Agent()->GetFilePath()), "");
            EXPECT_EQ(window.Agent()->GetBinFileCheckSum(), shown);
        }
        fs::remove_all(scratch_ / "unpacked");
        for (const std::string& path : {saved, savedAgain, output, exported}) {
            fs::remove(path);
        }
    }
}

// The device information of the chip as a download writes it: the DEV_INFO part that the header
// at the writer's user-area offset (boot header offset 0x80) places.
std::vector<uint8_t> DownloadedDeviceInformation(emulator::Emulator& writers, const std::string& serial) {
    constexpr uint64_t kOffset = 0x80;
    std::vector<uint8_t> header(512);
    EXPECT_TRUE(writers.ReadMemory(serial, 6, kOffset * 512, header.data(), 512));
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "QVAP") << serial;
    const tagAppPartEntry entry = tagAppPartEntry::Load(header.data(), 1);
    std::vector<uint8_t> record(512);
    EXPECT_TRUE(writers.ReadMemory(serial, 6, (entry.dwStartSector + kOffset) * 512, record.data(), 512));
    return record;
}

// A program that is an HDB file, kept in a configuration file: the main window that loads the
// configuration and the mass-production window that runs the package exported from it give the
// chip one device information, which says the program is an HDB file.
TEST_F(ExportRoadTest, HdbProgramOfAConfigurationGivesBothProgramsOneDeviceInformation) {
    const std::string folder = fwtests::ProgramFolder();
    const BothProgramsInProcess inProcess(folder, scratch_);
    emulator::Emulator writers(emulatorRoot_.Path());

    const std::string imagePath = scratch_ / "program.bin";
    std::string image(0x4800, '\xFF');
    for (size_t i = 0; i < 0x47C0; ++i) {
        image[i] = static_cast<char>(0x11 + i % 13);
    }
    fwtest::WriteFile(imagePath, image);
    const std::string hdbPath = scratch_ / "program.hdb";
    C_QVHeaderBinFile hdb;
    hdb.SetBinFilePath(imagePath.c_str());
    hdb.GetHeader().SetBodyName("ZT100A");
    ASSERT_EQ(hdb.Save(hdbPath.c_str(), 1), 1);
    fwtest::WriteFile(folder + "Firmware/ZT100A_Cfg.bin", std::string(600, '\xC3'));
    platform::WritePrivateProfileString("FILE", "CONFIG_DATA0_FILE", "Firmware/ZT100A_Cfg", ini_.c_str());

    // The set-up with the HDB program, saved as a configuration file.
    const std::string configuration = scratch_ / "setup.hdb";
    {
        CFusewrightDlg window;
        window.show();
        ASSERT_EQ(window.ChangeBodySetting("ZT100A", 1, 1), 0u);
        ui_.AnswerDialog(hdbPath);
        window.OnBtnSelectFile();
        ASSERT_EQ(std::string(window.Agent()->GetFilePath()), hdbPath);
        window.Agent()->SetProgramAction(1);
        window.Agent()->SetVerifyAction(1);
        ui_.AnswerDialog(configuration);
        window.OnBtnSaveSettingConfFile();
        ASSERT_TRUE(fs::exists(configuration));
    }

    // A new main window loads it, downloads and exports the package.
    const std::string output = scratch_ / "package.exe";
    std::vector<uint8_t> fromMainWindow;
    {
        ASSERT_TRUE(fwtests::PlugFactoryWriter(writers, "QVMW00001"));
        CFusewrightDlg window;
        window.show();
        ASSERT_EQ(window.WriterCount(), 1);
        ui_.Clear();
        ui_.AnswerDialog(configuration);
        window.OnBtnLoadSettingConfFile();
        ASSERT_EQ(window.Agent()->GetBodyName().substr(0, 6), "ZT100A");
        ASSERT_FALSE(window.Agent()->GetFilePath().empty());
        ASSERT_NO_FATAL_FAILURE(DownloadInMainWindow(window));
        fromMainWindow = DownloadedDeviceInformation(writers, "QVMW00001");

        ui_.Clear();
        RunExport(window, output);
        ASSERT_FALSE(ui_.Messages().empty());
        ASSERT_EQ(ui_.Messages().back().text, "Pack data to \"" + output + "\" success.");
    }
    std::vector<uint8_t> fromMassProduction;
    DownloadPackageInMassProduction(writers, output, [&](CFusewrightMPDlg&) {
        fromMassProduction = DownloadedDeviceInformation(writers, "QVRDA0001");
    });
    ASSERT_FALSE(HasFailure());

    // Word 109: the program file is an HDB file.
    EXPECT_EQ(base::LoadLe16(fromMainWindow.data() + 2 * 109), 1u);
    EXPECT_EQ(base::LoadLe16(fromMassProduction.data() + 2 * 109), 1u);
    // Every word alike but the top-side mark (words 208 to 223): the mass-production download
    // writes the package's mark, the main window the body's name.
    for (size_t word = 0; word < 256; ++word) {
        if (word < 208 || word > 223) {
            EXPECT_EQ(base::LoadLe16(fromMassProduction.data() + 2 * word),
                      base::LoadLe16(fromMainWindow.data() + 2 * word))
                << "word " << word;
        }
    }
}

}  // namespace
