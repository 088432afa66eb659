// Configuration files through the window: a saved set-up loads back equal, the embedded program
// takes its recorded name in the private folder only, mass-production files ask for their
// password once, and settings the recorded body does not support are dropped.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/AgentObjectFields.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/base/DownloadImage.h"
#include "engine/base/ResultCodes.h"
#include "engine/common/FusewrightCommon.h"
#include "engine/process/DeviceInformation.h"
#include "engine/process/WriterConfiguration.h"
#include "engine/process/WriterProcess.h"
#include "engine/testing/ConfigurationFiles.h"
#include "fusewright/dialogs/FusewrightADTrimDlg.h"
#include "fusewright/testing/PrivateFolderFiles.h"
#include "fusewright/testing/SetUpText.h"
#include "fusewright/testing/WindowTestFixture.h"
#include "fusewright/testing/WriterRunsFixture.h"
#include "fusewright/window/FusewrightDlg.h"
#include "fusewright/window/FusewrightInfoDlg.h"
#include "platform/TempDir.h"
#include "platform/base/ByteOrder.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/MemoryBound.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using fwtests::kSerial;
using fwtests::PrivateFiles;
using fwtests::ReadAll;
using fwtests::Zt100Image;

class ConfigurationTest : public fwtests::WindowTest {
protected:
    // A program image under the given name that the body accepts, loaded as the program file with
    // Program selected.
    std::string UseProgram(CFusewrightDlg& dlg, const std::string& name) {
        const std::string path = files_.Path() + "/" + name;
        Bytes image(0x4800);
        for (size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<uint8_t>(i * 5 + 1);
        }
        std::fill(image.begin() + 0x47C0, image.end(), 0xFF);  // the body's reserved areas blank
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        dlg.Agent()->SetFilePath(C_CLString(path));
        uint32_t sum = 0;
        for (uint8_t b : image) {
            sum += b;
        }
        dlg.Agent()->SetBinFileCheckSum(sum);
        dlg.Agent()->SetProgramAction(1);
        return path;
    }
    // Saves a set-up of the sample body with a program of that name as a configuration of type 1.
    void SaveSetUp(CFusewrightDlg& dlg, const std::string& saved, const std::string& name = "prog.bin") {
        ASSERT_EQ(dlg.ChangeBodySetting("ZT100A", 1, 1), 0u);
        UseProgram(dlg, name);
        ASSERT_EQ(dlg.WriterProcess()->SaveWriterConfiguration(C_CLString(saved), 1), 0u);
    }
    // Answers the password box: the text, or Cancel for nothing.
    void AnswerPassword(CFusewrightDlg& dlg, const char* password) {
        dlg.SetModalRunner([this, password](QDialog& box) {
            ++asked_;
            if (password != nullptr) {
                box.findChild<QLineEdit*>("id1045")->setText(QString::fromLatin1(password));
            }
            QTest::mouseClick(box.findChild<QPushButton*>(password != nullptr ? "id1" : "id2"),
                              Qt::LeftButton);
            return box.result();
        });
    }

    fwtest::TestFolder files_;
    int asked_ = 0;
};

TEST_F(ConfigurationTest, SavedSetUpLoadsBackWithItsProgramUnderItsRecordedName) {
    const std::string saved = files_.Path() + "/setup.hdb";
    uint32_t checksum = 0;
    {
        CFusewrightDlg dlg;
        dlg.show();
        ASSERT_EQ(dlg.ChangeBodySetting("ZT100A", 1, 1), 0u);
        UseProgram(dlg, "prog.bin");
        dlg.Agent()->SetVDDTargetBoardChargeTime(321);
        dlg.Agent()->SetProgramTimeLimit(77, 1);
        checksum = dlg.Agent()->GetBinFileCheckSum();
        ui_.AnswerDialog(saved);
        dlg.OnBtnSaveSettingConfFile();
        ASSERT_EQ(ui_.Dialogs().size(), 1u);
        EXPECT_EQ(ui_.Dialogs()[0].filter, "Fusewright Configuration Files (*.hdb)|*.hdb||");
        ASSERT_TRUE(fs::exists(saved));
    }
    ui_.Clear();
    CFusewrightDlg dlg;
    dlg.show();
    const std::set<std::string> before = PrivateFiles();
    AnswerPassword(dlg, "never asked");
    ui_.AnswerDialog(saved);
    dlg.OnBtnLoadSettingConfFile();
    ASSERT_FALSE(ui_.Dialogs().empty());
    EXPECT_EQ(ui_.Dialogs().back().defaultExtension, "ini");
    // The body switch may say that the body is unverified (no writer); nothing fails.
    for (const auto& message : ui_.Messages()) {
        EXPECT_EQ(message.text.find("Fail"), std::string::npos) << message.text;
    }
    EXPECT_EQ(asked_, 0);
    C_FusewrightAgent& agent = *dlg.Agent();
    EXPECT_EQ(std::string(agent.GetBodyName()).substr(0, 6), "ZT100A");
    const std::string program = platform::PrivateTempDir() + "prog.bin";
    EXPECT_EQ(std::string(agent.GetFilePath()), program);
    EXPECT_EQ(ReadAll(program), ReadAll(files_.Path() + "/prog.bin"));
    EXPECT_EQ(agent.GetBinFileCheckSum(), checksum);
    EXPECT_EQ(agent.GetVDDTargetBoardChargeTime(), 321);
    EXPECT_EQ(agent.GetProgramTimeLimitAction(), 1);
    EXPECT_EQ(agent.GetProgramLimitTimeSize(), 77u);
    EXPECT_EQ(agent.GetConfigurationType(), 1u);
    EXPECT_EQ(agent.GetDisableAllControlsStatus(), 0);
    // Only the program under its own name and the window's working copy of it are new in the
    // private folder: no image of the load stays.
    std::set<std::string> added = PrivateFiles();
    for (const std::string& name : before) {
        added.erase(name);
    }
    const std::string working = std::string(agent.GetTempFilePath());
    ASSERT_EQ(working.rfind(platform::PrivateTempDir(), 0), 0u) << working;
    EXPECT_EQ(ReadAll(working), ReadAll(program));
    added.erase(working.substr(platform::PrivateTempDir().size()));
    EXPECT_EQ(added, std::set<std::string>{"prog.bin"});
}

// The recorded name is the file's own only where it can be a file of its own in the private
// folder: the folder's mark (a hidden name), every name a command of the suite writes, replaces or
// removes there (the debug image, the read-back's status file, the export's package folder,
// archive and program, the work files of HDB and mass-production files, the console runner's
// batch file), whether or not such a file is there now, and a name another file there has leave the
// program its temporary name and those files as they were. The names are the test's own list, so
// that one left out of the program's fixed names shows here, each recorded exactly as a file made
// elsewhere records it.
TEST_F(ConfigurationTest, ARecordedNameTheFolderHasAlreadyLeavesTheProgramItsTemporaryName) {
    for (const char* name : {".owner", "ScribeII_SPI_AppArea.bin", "ScribeII_SPI_Upload_Status.bin",
                             "QVWriterPackFile", "QVWriterPackFile.7z", "QVWriterPackFile.exe", "QVHDBInfo",
                             "QVHDB.zip", "QVFWInfo.zip", "FZMPCodTemp.wmp", "qvTmp.bat", "taken.bin"}) {
        SCOPED_TRACE(name);
        const std::string saved = files_.Path() + "/setup.hdb";
        {
            CFusewrightDlg dlg;
            dlg.show();
            ASSERT_EQ(dlg.ChangeBodySetting("ZT100A", 1, 1), 0u);
            UseProgram(dlg, name);
            ASSERT_EQ(dlg.WriterProcess()->SaveWriterConfiguration(C_CLString(saved), 1), 0u);
        }
        ASSERT_TRUE(enginetest::SetRecordedProgramName(saved, name));
        const std::string there = platform::TempPath(name);
        if (std::string(name) == "taken.bin") {
            std::ofstream(there) << "the folder's own";
        }
        const bool wasThere = fs::exists(there);
        const Bytes before = ReadAll(there);
        CFusewrightDlg dlg;
        dlg.show();
        ASSERT_EQ(dlg.OnLoadSettingConfFile(C_CLString(saved)), 0u);
        const std::string program(dlg.Agent()->GetFilePath());
        EXPECT_TRUE(platform::InPrivateTempDir(program)) << program;
        EXPECT_NE(program, there);
        EXPECT_EQ(ReadAll(program), ReadAll(files_.Path() + "/" + name));
        EXPECT_EQ(ReadAll(there), before);
        EXPECT_EQ(fs::exists(there), wasThere);
        std::remove(program.c_str());
        if (std::string(name) != ".owner") {
            std::remove(there.c_str());
        }
    }
}

// A program an earlier load named and left behind (a body change lets go of it, not of its file)
// is replaced by the next load that names its program so: the program has its own name again, and
// the mass-production configuration an export saves from there records it.
TEST_F(ConfigurationTest, TheNextLoadReplacesTheProgramAnEarlierLoadNamed) {
    const std::string saved = files_.Path() + "/setup.hdb";
    {
        CFusewrightDlg dlg;
        dlg.show();
        SaveSetUp(dlg, saved);
    }
    CFusewrightDlg dlg;
    dlg.show();
    const std::string program = platform::TempPath("prog.bin");
    ASSERT_EQ(dlg.OnLoadSettingConfFile(C_CLString(saved)), 0u);
    ASSERT_EQ(std::string(dlg.Agent()->GetFilePath()), program);
    dlg.ChangeBodySetting("ZT500A", 1, 1);
    ASSERT_TRUE(fs::exists(program));
    ASSERT_EQ(dlg.OnLoadSettingConfFile(C_CLString(saved)), 0u);
    EXPECT_EQ(std::string(dlg.Agent()->GetFilePath()), program);
    EXPECT_EQ(ReadAll(program), ReadAll(files_.Path() + "/prog.bin"));

    const std::string exported = files_.Path() + "/export.hdb";
    ASSERT_EQ(dlg.WriterProcess()->SaveWriterConfiguration(C_CLString(exported), 3), 0u);
    EXPECT_EQ(fwtests::RecordedProgram(exported).first, "prog.bin");
    std::remove(program.c_str());
}

// A configuration whose recorded body cannot be read (here one the sandbox cannot decipher) ends
// the load as a body that cannot be selected does: the body's message is the only one, and the
// program the first read extracted is gone, never checked against the body's defaults.
TEST_F(ConfigurationTest, ABodyThatCannotBeReadEndsTheLoadWithItsMessageAlone) {
    const std::string saved = files_.Path() + "/unread.hdb";
    ASSERT_TRUE(enginetest::WriteZeroConfiguration(saved, "ZT200A", 1, 0, 1, 0x8400));
    CFusewrightDlg dlg;
    dlg.show();
    ASSERT_EQ(dlg.ChangeBodySetting("ZT100A", 1, 1), 0u);
    const std::set<std::string> before = PrivateFiles();
    ui_.Clear();
    ui_.AnswerDialog(saved);
    dlg.OnBtnLoadSettingConfFile();
    ASSERT_EQ(ui_.Messages().size(), 1u) << ui_.Messages().back().text;
    EXPECT_EQ(ui_.Messages()[0].text.rfind("The description of body ZT200A cannot be read: ", 0), 0u)
        << ui_.Messages()[0].text;
    EXPECT_TRUE(std::string(dlg.Agent()->GetFilePath()).empty());
    EXPECT_TRUE(std::string(dlg.Agent()->GetTempFilePath()).empty());
    EXPECT_EQ(PrivateFiles(), before);
}

// A temporary folder that cannot take what the file holds (here a limit on the size of the files
// this process writes) fails the load with the file's text and code, then the folder and the
// system's error: the file itself is sound, and it loads once the folder has room.
TEST_F(ConfigurationTest, ATemporaryFolderThatCannotTakeTheFileIsNamedAfterTheLoadsText) {
    const std::string saved = files_.Path() + "/setup.hdb";
    CFusewrightDlg dlg;
    dlg.show();
    SaveSetUp(dlg, saved);
    ui_.Clear();
    ui_.AnswerDialog(saved);
    {
        const fwtest::FileSizeLimit limit(0x1000);
        dlg.OnBtnLoadSettingConfFile();
    }
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text,
              "Fail to read the configuration file.\nError code: 0xA0000120\nThe temporary folder " +
                  platform::PrivateTempDir() + " cannot take what the configuration file holds (" +
                  std::strerror(EFBIG) + ").");
    EXPECT_EQ(std::string(dlg.Agent()->GetFilePath()), files_.Path() + "/prog.bin");
    EXPECT_EQ(dlg.OnLoadSettingConfFile(C_CLString(saved)), 0u);
    EXPECT_EQ(std::string(dlg.Agent()->GetFilePath()), platform::TempPath("prog.bin"));
    std::remove(platform::TempPath("prog.bin").c_str());
}

TEST_F(ConfigurationTest, MassProductionFileAsksForItsPasswordOnce) {
    const std::string saved = files_.Path() + "/export.hdb";
    const std::string plain = files_.Path() + "/plain.hdb";
    uint32_t checksum = 0;
    {
        CFusewrightDlg dlg;
        dlg.show();
        ASSERT_EQ(dlg.ChangeBodySetting("ZT100A", 1, 1), 0u);
        UseProgram(dlg, "prog.bin");
        checksum = dlg.Agent()->GetBinFileCheckSum();
        ASSERT_EQ(dlg.WriterProcess()->SaveWriterConfiguration(C_CLString(plain), 1), 0u);
        dlg.Agent()->SetPasswordForMassProduction(C_CLString("Line-7"));
        ASSERT_EQ(dlg.WriterProcess()->SaveWriterConfiguration(C_CLString(saved), 3), 0u);
    }
    CFusewrightDlg dlg;
    dlg.show();
    // A loaded set-up whose program lives in the private folder: a refused password leaves it.
    ASSERT_EQ(dlg.OnLoadSettingConfFile(C_CLString(plain)), 0u);
    const std::string loadedImage(dlg.Agent()->GetFilePath());
    ASSERT_TRUE(fs::exists(loadedImage));
    struct Case {
        const char* password;
        uint32_t result;
    };
    for (const Case& c : {Case{nullptr, 0xA0000120u}, Case{"line-7", 0xA0000120u}, Case{"Line-7", 0u}}) {
        asked_ = 0;
        AnswerPassword(dlg, c.password);
        EXPECT_EQ(dlg.OnLoadSettingConfFile(C_CLString(saved)), c.result)
            << (c.password ? c.password : "Cancel");
        EXPECT_EQ(asked_, 1);
        if (c.result != 0) {
            EXPECT_TRUE(fs::exists(loadedImage));
            EXPECT_EQ(std::string(dlg.Agent()->GetFilePath()), loadedImage);
        }
    }
    EXPECT_FALSE(fs::exists(loadedImage));  // the accepted load replaced it
    C_FusewrightAgent& agent = *dlg.Agent();
    EXPECT_TRUE(std::string(agent.GetFilePath()).empty());
    EXPECT_EQ(agent.GetBinFileCheckSum(), checksum);
    EXPECT_EQ(agent.GetDisableAllControlsStatus(), 1);
    EXPECT_EQ(agent.GetConfigurationType(), 3u);
    // The command shows the code of a failed load with its text.
    ui_.Clear();
    AnswerPassword(dlg, nullptr);
    ui_.AnswerDialog(saved);
    dlg.OnBtnLoadSettingConfFile();
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text, "Fail to read the configuration file.\nError code: 0xA0000120");
}

TEST_F(ConfigurationTest, SettingsTheBodyDoesNotSupportAreDropped) {
    // ZT500A has no program limit: a limit recorded for it does not survive the load.
    const std::string saved = files_.Path() + "/limit.hdb";
    {
        CFusewrightDlg dlg;
        dlg.show();
        ASSERT_EQ(dlg.ChangeBodySetting("ZT500A", 1, 1), 0u);
        UseProgram(dlg, "prog.bin");
        dlg.Agent()->SetProgramTimeLimit(50, 1);
        ASSERT_EQ(dlg.WriterProcess()->SaveWriterConfiguration(C_CLString(saved), 1), 0u);
    }
    CFusewrightDlg dlg;
    dlg.show();
    ASSERT_EQ(dlg.OnLoadSettingConfFile(C_CLString(saved)), 0u);
    EXPECT_EQ(dlg.Agent()->GetProgramTimeLimitAction(), 0);
}

TEST_F(ConfigurationTest, SettingMarksFollowALoadedFile) {
    const std::string limited = files_.Path() + "/limit.hdb", unlimited = files_.Path() + "/free.hdb";
    {
        CFusewrightDlg dlg;
        dlg.show();
        ASSERT_EQ(dlg.ChangeBodySetting("ZT100A", 1, 1), 0u);
        UseProgram(dlg, "prog.bin");
        ASSERT_EQ(dlg.WriterProcess()->SaveWriterConfiguration(C_CLString(unlimited), 1), 0u);
        dlg.Agent()->SetProgramTimeLimit(50, 1);
        ASSERT_EQ(dlg.WriterProcess()->SaveWriterConfiguration(C_CLString(limited), 1), 0u);
    }
    CFusewrightDlg dlg;
    dlg.show();
    ASSERT_EQ(dlg.OnLoadSettingConfFile(C_CLString(limited)), 0u);
    ASSERT_EQ(dlg.Agent()->GetProgramTimeLimitAction(), 1);
    EXPECT_TRUE(Checked(dlg, fusewright::ID_PROGRAM_LIMIT));
    ASSERT_EQ(dlg.OnLoadSettingConfFile(C_CLString(unlimited)), 0u);
    EXPECT_FALSE(Checked(dlg, fusewright::ID_PROGRAM_LIMIT));
}

TEST_F(ConfigurationTest, RefusalsOfSaveAndLoad) {
    CFusewrightDlg dlg;
    dlg.show();
    ASSERT_EQ(dlg.ChangeBodySetting("ZT100A", 1, 1), 0u);
    dlg.Agent()->SetProgramAction(1);
    ui_.Clear();
    dlg.OnBtnSaveSettingConfFile();
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text,
              "Please select the download file or disable the actions of program and verify.");
    EXPECT_TRUE(ui_.Dialogs().empty());

    const std::string junk = files_.Path() + "/junk.hdb";
    std::ofstream(junk) << "not a configuration";
    EXPECT_EQ(dlg.OnLoadSettingConfFile(C_CLString(junk)), 0xA0000120u);
    EXPECT_EQ(dlg.OnLoadSettingConfFile(C_CLString(files_.Path() + "/missing.hdb")), 0xA0000120u);
}

// A configuration file whose record gives 16 MiB or 200 MiB of serial numbers of one byte (zeros,
// deflated to a few hundred kilobytes at most) is refused from its record: Load Configuration says
// the file cannot be read, takes no memory on the way and leaves nothing in the private folder.
TEST_F(ConfigurationTest, SerialDataBeyondTheBudgetIsRefusedBeforeItIsUnpacked) {
    CFusewrightDlg dlg;
    dlg.show();
    ASSERT_EQ(dlg.ChangeBodySetting("ZT100A", 1, 1), 0u);
    for (const uint64_t serialBytes : {uint64_t{16} << 20, uint64_t{200} << 20}) {
        SCOPED_TRACE(serialBytes);
        const std::string saved = files_.Path() + "/serials.hdb";
        ASSERT_TRUE(enginetest::WriteZeroConfiguration(saved, "ZT100A", 1, serialBytes, 1));
        const std::set<std::string> before = PrivateFiles();
        const auto load = [&] {
            ui_.Clear();
            ui_.AnswerDialog(saved);
            dlg.OnBtnLoadSettingConfFile();
            return ui_.Messages().size() == 1 &&
                   ui_.Messages()[0].text == "Fail to read the configuration file.\nError code: 0xA0000120" &&
                   dlg.Agent()->GetSerialNumberCount() == 0 && PrivateFiles() == before;
        };
        EXPECT_EXIT(fwtest::ExitWithinMemory(load, 64), ::testing::ExitedWithCode(0), "");
    }
}

// A body whose description file has gone since the program started is taken as one that cannot
// be deciphered: selected with its defaults, unverified, its message naming the file, and a failed
// load; never a body of defaults reported as selected.
TEST_F(ConfigurationTest, ABodyWhoseDescriptionIsGoneIsSelectedUnverifiedWithItsFileNamed) {
    const fwtests::SandboxBody gone("ZT9GONE", "ZT100A");
    CFusewrightDlg dlg;
    dlg.show();
    const std::string file = fwtests::ProgramFolder() + "DeviceInfo/ZT9GONE.dev";
    fs::remove(file);
    ui_.Clear();
    EXPECT_EQ(dlg.ChangeBodySetting("ZT9GONE", 1, 1), engine::kProcessBodyFileLoadFailed);
    ASSERT_FALSE(ui_.Messages().empty());
    EXPECT_EQ(ui_.Messages().back().text,
              "The description of body ZT9GONE cannot be read: its file " +
                  std::string(dlg.SelectedBody()->GetFilePath()) +
                  " is missing.\nThis body is unverified until its description is read.");
    EXPECT_NE(dlg.SelectedBody()->GetFilePath().find("ZT9GONE.dev"), std::string::npos);
    EXPECT_EQ(dlg.Agent()->GetBodyUnauthorizedStatus(), 1);
}

// ---- Refused configurations and read-backs change nothing ----

// The writer's memories a download writes: the application area's parts and the program.
using fwtests::kWrittenSize;

class Refusals : public fwtests::WriterRuns {
protected:
    fwtests::PrivateFilesRemovedAfter leftBehind_;
    std::string State() { return fwtests::WindowSetUpText(dlg_); }
    void Save(const std::string& path, int32_t type = 1) {
        ASSERT_EQ(dlg_.WriterProcess()->SaveWriterConfiguration(C_CLString(path), type), 0u);
    }
    // The set-up saved under another body's name.
    void SaveAs(const std::string& path, const char* bodyName) {
        const C_CLString body = dlg_.Agent()->GetBodyName();
        dlg_.Agent()->SetBodyName(C_CLString(bodyName));
        Save(path);
        dlg_.Agent()->SetBodyName(body);
    }
    // The password question answered with the text, or cancelled for nothing.
    void AnswerPassword(const char* password) {
        dlg_.SetModalRunner([password](QDialog& box) {
            if (box.findChild<QLineEdit*>("id1045") == nullptr) {
                return 1;
            }
            if (password != nullptr) {
                box.findChild<QLineEdit*>("id1045")->setText(QString::fromLatin1(password));
            }
            QTest::mouseClick(box.findChild<QPushButton*>(password != nullptr ? "id1" : "id2"),
                              Qt::LeftButton);
            return box.result();
        });
    }
    Bytes Written() { return Flash(0, kWrittenSize); }
    // The body's shipped sample program as the user picks it in the installation's Samples folder:
    // its HDB file or its plain image. Secured: the image with its security bit programmed as the
    // body reads it in its working copy, packed by the HDB save for an HDB file.
    Bytes Sample(const char* body, bool hdb, bool secured = false) {
        const std::string sample = std::string(FW_BIN_DIR) + "/Samples/" + body + "_Sample";
        if (!secured) {
            return fwtest::ReadBytes(sample + (hdb ? ".hdb" : ".bin"));
        }
        Bytes image = fwtest::ReadBytes(sample + ".bin");
        EXPECT_EQ(dlg_.ChangeBodySetting(body, 1, 1), 0u);
        const C_WriterDaughterBoardInfo& info = *dlg_.SelectedBody();
        const uint32_t at = info.GetSecurityAddress();
        EXPECT_LT(at, image.size());
        if (info.GetSecurityBitPos() >= 8) {
            image.at(at) = 0;
        } else {
            const int bit =
                info.GetSupportBitReverse() != 0 ? 7 - info.GetSecurityBitPos() : info.GetSecurityBitPos();
            image.at(at) = static_cast<uint8_t>(image.at(at) & ~(1u << bit));
        }
        if (!hdb) {
            return image;
        }
        const std::string plain = folder_.Path() + "/secured.bin", packed = folder_.Path() + "/secured.hdb";
        fwtests::WriteBytes(plain, image);
        EXPECT_EQ(dlg_.Common()->SaveToHDBFile(C_CLString(packed), C_CLString(plain),
                                               C_CLString(info.GetDeviceNameText())),
                  1);
        return fwtest::ReadBytes(packed);
    }
    // How a set-up of a sample gets Secure: not at all, switched on by the user with the hot key
    // of its box, or chosen by Load File for an image whose security bit is programmed.
    enum class Secure { kOff, kByHand, kInImage };
    // The body's sample loaded through Load File from its HDB file or its plain image.
    void UseSample(const char* body, bool hdb, Secure secure) {
        LoadImage(Sample(body, hdb, secure == Secure::kInImage), body, hdb ? ".hdb" : ".bin");
        if (secure == Secure::kByHand) {
            ASSERT_EQ(dlg_.Agent()->GetSecureAction(), 0);
            ASSERT_EQ(dlg_.Agent()->GetSecureEnable(), 1);
            dlg_.OnHotKey('5');
        }
        ASSERT_EQ(dlg_.Agent()->GetSecureAction(), secure == Secure::kOff ? 0 : 1);
    }
    uint16_t ModeWord() {
        Bytes header(512);
        EXPECT_TRUE(emu_.ReadMemory(kSerial, 0x83, 0, header.data(), header.size()));
        const uint32_t devInfoStart = tagAppPartEntry::Load(header.data(), 1).dwStartSector;
        Bytes devInfo(512);
        EXPECT_TRUE(emu_.ReadMemory(kSerial, 0x83, devInfoStart, devInfo.data(), devInfo.size()));
        return base::LoadLe16(devInfo.data() + 2 * engine::kDevWordModeWord);
    }
};

// A sound configuration loaded, then in turn files refused for every reason: each refusal keeps
// the set-up of the first load whole, and the next download writes what the first one wrote.
TEST_F(Refusals, ARefusedConfigurationKeepsTheSetUpTheLoadBeforeItMade) {
    const fwtests::SandboxBody gone("ZT9GONE", "ZT100A");
    gone.Set("DeviceInfo", "DeviceName", "ZT9GONE");
    const fwtests::SandboxBody huge("ZT9BIG", "ZT100A");
    huge.Set("CodeInfo", "CodeSize", "0xFFFFFFFF");
    Show();
    const std::string dir = folder_.Path() + "/";
    LoadImage(Zt100Image(21), "ZT9GONE");
    Save(dir + "gone.hdb");
    LoadImage(Zt100Image(5));
    dlg_.Agent()->SetProgramTimeLimit(20, 1);
    dlg_.Agent()->SetVDDTargetBoardChargeTime(321);
    Save(dir + "sound.hdb");
    SaveAs(dir + "unknown.hdb", "ZT999Z");
    SaveAs(dir + "huge.hdb", "ZT9BIG");
    dlg_.Agent()->SetPasswordForMassProduction(C_CLString("Line-7"));
    Save(dir + "locked.hdb", 3);
    dlg_.Agent()->SetPasswordForMassProduction(C_CLString());
    const uint32_t start = dlg_.Agent()->GetStartAddress(), end = dlg_.Agent()->GetEndAddress();
    dlg_.Agent()->SetStartAddress(0x100);
    dlg_.Agent()->SetEndAddress(0x10);
    Save(dir + "backwards.hdb");
    dlg_.Agent()->SetStartAddress(start);
    dlg_.Agent()->SetEndAddress(end);
    const Bytes sound = fwtest::ReadBytes(dir + "sound.hdb");
    fwtests::WriteBytes(dir + "cut.hdb",
                        Bytes(sound.begin(), sound.begin() + static_cast<long>(sound.size() / 2)));
    std::filesystem::remove(fwtests::ProgramFolder() + "DeviceInfo/ZT9GONE.dev");
    // The decoded content of the sound file as a plain file: read without the private folder, whose
    // size limit below then refuses only the copies of its program.
    C_CLString decoded;
    uint32_t isHDB = 0, isWriter = 0;
    ASSERT_NE(dlg_.Common()->GetFusewrightHDBDecodeFile(C_CLString(dir + "sound.hdb"), &decoded, &isHDB,
                                                        nullptr, &isWriter),
              0);
    std::filesystem::rename(std::string(decoded), dir + "plain.cfg");

    // The window's set-up before the first load is another body's.
    ASSERT_EQ(dlg_.ChangeBodySetting("ZT500A", 1, 1), 0u);
    ui_.Clear();
    ui_.AnswerDialog(dir + "sound.hdb");
    dlg_.OnBtnLoadSettingConfFile();
    ASSERT_EQ(std::string(dlg_.Agent()->GetBodyName()).rfind("ZT100A", 0), 0u);
    ASSERT_EQ(dlg_.Agent()->GetProgramLimitTimeSize(), 20u);
    const Bytes erased(kWrittenSize, 0xFF);
    ASSERT_TRUE(emu_.WriteMemory(kSerial, 6, 0, erased.data(), kWrittenSize));
    Download();
    ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    const Bytes written = Written();
    const std::string state = State();

    struct Case {
        const char* file;
        const char* password;      // the answer to the password question; null: Cancel
        const char* text;          // the message's beginning
        bool folderShort = false;  // the private folder takes no file of the program's size
    };
    const std::string folderShortText = dir + "plain.cfg\nThe temporary folder ";
    const Case cases[] = {
        {"unknown.hdb", "", "Body not Found!"},
        {"gone.hdb", "", "The description of body ZT9GONE cannot be read: its file "},
        {"huge.hdb", "", "Fail to load body configuration file."},
        {"locked.hdb", nullptr, "Fail to read the configuration file.\nError code: 0xA0000120"},
        {"locked.hdb", "line-7", "Fail to read the configuration file.\nError code: 0xA0000120"},
        {"cut.hdb", "", "Fail to read the configuration file.\nError code: 0xA0000120"},
        {"backwards.hdb", "", dir.c_str()},
        // The checksum's check is the first that needs the folder: the message says the folder is
        // the cause, never that the file's checksum is wrong.
        {"plain.cfg", "", folderShortText.c_str(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << (c.password != nullptr ? c.password : "Cancel"));
        AnswerPassword(c.password);
        ui_.Clear();
        ui_.AnswerDialog(dir + c.file);
        {
            std::optional<fwtest::FileSizeLimit> limit;
            if (c.folderShort) {
                limit.emplace(0x4000);
            }
            dlg_.OnBtnLoadSettingConfFile();
        }
        ASSERT_FALSE(ui_.Messages().empty());
        EXPECT_EQ(LastText().rfind(c.text, 0), 0u) << LastText();
        EXPECT_EQ(State(), state);
        // The writer's memory as erased, so that the download's every byte shows.
        ASSERT_TRUE(emu_.WriteMemory(kSerial, 6, 0, erased.data(), kWrittenSize));
        Download();
        EXPECT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
        EXPECT_TRUE(Written() == written);
    }
}

// The window's own on-line rules hold after the file's last read: a body without on-line mode
// loads and downloads off-line; on-line mode keeps no serial numbers, limit or OTP LED.
TEST_F(Refusals, OnlineRulesHoldAfterTheLastRead) {
    const fwtests::SandboxBody offline("ZT9OFF", "ZT100A");
    offline.Set("DeviceInfo", "DeviceName", "ZT9OFF");
    offline.Set("FusewrightInfo", "ScribeIIDisableOnlineMode", "1");
    Show();
    const std::string dir = folder_.Path() + "/";
    LoadImage(Zt100Image(7), "ZT9OFF");
    dlg_.Agent()->SetOnlineModeEnable(1);
    Save(dir + "offline.hdb");
    // ZT100A has it, with serial numbers and a limit.
    LoadImage(Zt100Image(6));
    TextList serials;
    for (const char* s : {"00000001", "00000002", "00000003", "00000004", "00000005"}) {
        serials.Add(C_CLString(s));
    }
    dlg_.Agent()->SetSerialNumber(4, 1, 0x1FF0, 4, 0x3, serials, 1, 1);
    dlg_.Agent()->SetOTPLEDNumber(3, 1);
    dlg_.Agent()->SetOnlineModeEnable(1);
    Save(dir + "online100.hdb");

    ASSERT_EQ(dlg_.ChangeBodySetting("ZT500A", 1, 1), 0u);
    ui_.Clear();
    ASSERT_EQ(dlg_.OnLoadSettingConfFile(C_CLString(dir + "offline.hdb")), 0u);
    EXPECT_EQ(dlg_.Agent()->GetOnlineModeEnable(), 0);
    EXPECT_TRUE(Checked(dlg_, fusewright::ID_OFF_LINE));
    EXPECT_FALSE(Checked(dlg_, fusewright::ID_ON_LINE));
    bool said = false;
    for (const auto& m : ui_.Messages()) {
        said = said || m.text == "This body is not supported on-line mode!!";
    }
    EXPECT_TRUE(said);
    Download();
    EXPECT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    EXPECT_EQ(ModeWord(), 0u);

    ui_.Clear();
    ASSERT_EQ(dlg_.OnLoadSettingConfFile(C_CLString(dir + "online100.hdb")), 0u);
    const C_FusewrightAgent& a = *dlg_.Agent();
    EXPECT_EQ(a.GetOnlineModeEnable(), 1);
    EXPECT_EQ(a.GetSerialNumberAction(), 0);
    EXPECT_EQ(a.GetSerialNumberCount(), 0);
    EXPECT_EQ(a.GetProgramTimeLimitAction(), 0);
    EXPECT_EQ(a.GetOTPLEDAction(), 0);
    EXPECT_FALSE(Enabled(dlg_, fusewright::ID_SERIAL_NUMBER_READER));
    EXPECT_FALSE(Enabled(dlg_, fusewright::ID_PROGRAM_LIMIT));
    said = false;
    for (const auto& m : ui_.Messages()) {
        said = said || m.text == "The serial number feature is not supported for on-line mode.";
    }
    EXPECT_TRUE(said);
}

// The guard against refusing too much: what the program saves of a set-up made by hand loads
// again and downloads the same flash as the hand-made set-up did.
TEST_F(Refusals, SavedSetUpsLoadAndDownloadAsTheSetUpMadeByHand) {
    const fwtests::ReadableZT200A zt200;
    // ZT200A's hardware hint on its selection, closed with OK.
    dlg_.SetModalRunner([](QDialog&) { return 1; });
    Show();
    const std::string saved = folder_.Path() + "/saved.hdb";
    const Bytes erased(kWrittenSize, 0xFF);
    // The set-ups follow each other as a user would make them; A/D trim comes last, since a set-up
    // after it keeps the ideal VDD it computed, which the download writes even with the trim off.
    // Serialforge's defaults: 20 random numbers of 32 bytes at 0x1E0, 10 of them significant.
    TextList serials;
    for (int i = 0; i < 20; ++i) {
        char text[65];
        std::snprintf(text, sizeof text, "%054d%010d", 0, 1234567 + 7919 * i);
        serials.Add(C_CLString(text));
    }
    struct Case {
        const char* what;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {"a full-size image of a body without stand-alone offset", [&] { LoadImage(Zt100Image(31)); }},
        {"no program",
         [&] {
             LoadImage(Zt100Image(32));
             dlg_.Agent()->SetProgramAction(0);
             dlg_.Agent()->SetVerifyAction(0);
             dlg_.Agent()->SetBlankCheckAction(1);
         }},
        {"a serial list at Serialforge's defaults",
         [&] {
             LoadImage(Zt100Image(33));
             dlg_.Agent()->SetSerialNumber(32, 0, 0x1E0, 10, 1001, serials, 1, 1);
         }},
        {"oscillator trim typed at 25.5%",
         [&] {
             LoadImage(Zt100Image(35));
             dlg_.Agent()->SetOSCTrim(8000000, C_CLString("25.5"), C_CLString("25.5"), 1);
         }},
        {"no program at all, after a download of a blank image",
         [&] {
             ASSERT_EQ(dlg_.ChangeBodySetting("ZT100A", 1, 1), 0u);
             dlg_.OnMenuBtnOperationMode(fusewright::ID_MODE_A);
             dlg_.Agent()->SetFilePath(C_CLString());
             dlg_.Agent()->SetTempFilePath(C_CLString());
             dlg_.Agent()->SetProgramAction(0);
             dlg_.Agent()->SetVerifyAction(0);
             dlg_.Agent()->SetBlankCheckAction(1);
         }},
        {"ZT500A with a plain image", [&] { LoadImage(fwtests::Pattern(0x800, 36), "ZT500A"); }},
        {"ZT400A without a program, end 0xFFFF",
         [&] {
             ASSERT_EQ(dlg_.ChangeBodySetting("ZT400A", 1, 1), 0u);
             dlg_.OnMenuBtnOperationMode(fusewright::ID_MODE_A);
             dlg_.Agent()->SetProgramAction(0);
             dlg_.Agent()->SetVerifyAction(0);
             dlg_.Agent()->SetEndAddress(0xFFFF);
         }},
        // Each shipped body whose Load File opens on HDB files, with its sample: packed and plain,
        // with Secure switched on by hand and chosen by Load File for an image whose security bit
        // is programmed. ZT300A takes HDB files only; ZT100A has no security.
        {"ZT100A's HDB sample", [&] { UseSample("ZT100A", true, Secure::kOff); }},
        {"ZT200A's HDB sample", [&] { UseSample("ZT200A", true, Secure::kOff); }},
        {"ZT200A's HDB sample with Secure", [&] { UseSample("ZT200A", true, Secure::kByHand); }},
        {"ZT200A's plain sample", [&] { UseSample("ZT200A", false, Secure::kOff); }},
        {"ZT200A's plain sample with Secure", [&] { UseSample("ZT200A", false, Secure::kByHand); }},
        {"ZT200A's HDB sample with its security bit programmed",
         [&] { UseSample("ZT200A", true, Secure::kInImage); }},
        {"ZT300A's HDB sample", [&] { UseSample("ZT300A", true, Secure::kOff); }},
        {"ZT300A's HDB sample with Secure", [&] { UseSample("ZT300A", true, Secure::kByHand); }},
        {"ZT300A's HDB sample with its security bit programmed",
         [&] { UseSample("ZT300A", true, Secure::kInImage); }},
        {"ZT400A's HDB sample", [&] { UseSample("ZT400A", true, Secure::kOff); }},
        {"ZT400A's HDB sample with Secure", [&] { UseSample("ZT400A", true, Secure::kByHand); }},
        {"ZT400A's plain sample", [&] { UseSample("ZT400A", false, Secure::kOff); }},
        {"ZT400A's plain sample with Secure", [&] { UseSample("ZT400A", false, Secure::kByHand); }},
        {"ZT400A's plain sample with its security bit programmed",
         [&] { UseSample("ZT400A", false, Secure::kInImage); }},
        {"ZT400A's plain sample with a serial list at Serialforge's defaults",
         [&] {
             UseSample("ZT400A", false, Secure::kOff);
             dlg_.Agent()->SetSerialNumber(32, 0, 0x1E0, 10, 1001, serials, 1, 1);
         }},
        {"A/D trim at the dialog's defaults",
         [&] {
             LoadImage(Zt100Image(34));
             FusewrightADTrimDlg trim(dlg_.Agent());
             trim.show();
             trim.OnOK();
             ASSERT_EQ(dlg_.Agent()->GetADTrimAction(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        ASSERT_TRUE(emu_.WriteMemory(kSerial, 6, 0, erased.data(), kWrittenSize));
        Download();
        ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
        const Bytes byHand = Written();
        Save(saved);

        ASSERT_EQ(dlg_.ChangeBodySetting("ZT500A", 1, 1), 0u);
        EXPECT_TRUE(LoadAndDownload(saved) == byHand);
    }
}

}  // namespace
