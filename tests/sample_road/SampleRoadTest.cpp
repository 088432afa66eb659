// The installation as the build ships it, walked as a new user walks it: the program folder is the
// build's bin/ tree (its data, programs' libraries and archiver folder copied unchanged) with the
// built-in keys and passwords. For every sample body the main window selects it (the calibration
// body through an uncalibrated writer), loads its sample program from bin/Samples, downloads it
// into an emulated writer, reads the settings back, uploads the chip and compares it; the sample
// of its name listed under the filter Load File opens on (an HDB file for a body that takes them)
// downloads what its plain sample does; every body that can be exported is also exported, and its
// package downloaded in the mass-production window writes what the main window's own download
// wrote. An image of a ZT200 body built without the option tool's conversion, loaded as a plain
// image or in an HDB file, goes the road through the shipped tool and its definitions, which it
// starts in the folder of the file the user chose. Every option tool, started from the main
// window's menu with a sample body selected, converts that body's sample with its options as they
// stand, and the main window loads and downloads the result, option bytes and all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/WriterMemory.h"
#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/agent/PartInfoHeader.h"
#include "engine/hdb/QVHeaderBinFile.h"
#include "fusewright/dialogs/FusewrightExportDlg.h"
#include "fusewright/dialogs/FusewrightHardwareTypeHintDlg.h"
#include "fusewright/dialogs/FusewrightUploadDlg.h"
#include "fusewright/dialogs/SelectBodyDlgNew.h"
#include "fusewright/support/ProgressAgent.h"
#include "fusewright/window/FusewrightDlg.h"
#include "fusewright_mp/tests/MPWindowDriver.h"
#include "option_tools/zt100/ZT100_OptionToolDlg.h"
#include "option_tools/zt200/ZT200_OptionToolDlg.h"
#include "option_tools/zt300/ZT300_OptionToolDlg.h"
#include "option_tools/zt400/ZT400_OptionToolDlg.h"
#include "option_tools/zt500/ZT500OptionDlg.h"
#include "platform/Module.h"
#include "platform/TempDir.h"
#include "platform/base/ByteOrder.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/Files.h"
#include "platform/testing/ProcessSandbox.h"
#include "platform/testing/RecordingLauncher.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/ScopedCurrentFolder.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/ScopedProgramPath.h"
#include "platform/testing/StoringArchiver.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace fusewright;

constexpr char kSerial[] = "QVSAMPLE01";
constexpr char kUnverified[] = "This body is unverified. Please contact with Quorvane!";
constexpr char kNotCalibrated[] = "Fusewright device is not calibrated, please contact with Quorvane!";

// The program folder: bin/ as installed, under the built-in settings (no settings file).
class ShippedTreeEnvironment : public testing::Environment {
public:
    void SetUp() override {
        sandbox_ = std::make_unique<fwtest::ProcessSandbox>("Fusewright", 2, "");
        const fs::path bin = FW_BIN_DIR;
        const fs::path folder = platform::ProgramFolder();
        for (const char* sub : {"DeviceInfo", "Firmware", "Samples", "7zip"}) {
            fs::copy(bin / sub, folder / sub, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }
        // The option tools' folders: their data copied, their programs (large in a sanitized
        // build, and never changed by a test) linked.
        for (const char* sub : {"ZT100_Option", "ZT200_OptionTool", "ZT300_OptionTool", "ZT400_OptionTool",
                                "ZT500_OptionTool"}) {
            fs::create_directories(folder / sub);
            for (const fs::directory_entry& entry : fs::directory_iterator(bin / sub)) {
                const fs::path target = folder / sub / entry.path().filename();
                if (entry.is_regular_file() && access(entry.path().c_str(), X_OK) == 0) {
                    fs::create_symlink(entry.path(), target);
                } else {
                    fs::copy(entry.path(), target,
                             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
                }
            }
        }
        fwtest::InstallStoringArchiver(folder);
        for (const fs::directory_entry& entry : fs::directory_iterator(bin)) {
            if (entry.path().extension() == ".so") {
                fwtest::InstallBuiltLibrary(entry.path());
            }
        }
        // The serial-number generator the program INI file names.
        fwtest::InstallBuiltLibrary(bin / "Serialforge");
    }
    void TearDown() override { sandbox_.reset(); }

private:
    std::unique_ptr<fwtest::ProcessSandbox> sandbox_;
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new ShippedTreeEnvironment);

struct SampleBody {
    const char* name;
    bool verified;     // sealed, listed and with verified firmware
    bool calibration;  // reached through a writer without its calibration record
};

const SampleBody kBodies[] = {
    {"ZT100A", false, false}, {"ZT200A", true, false}, {"ZT300A", true, false},
    {"ZT400A", true, false},  {"ZT500A", true, false}, {"WTR_KVOLT", true, true},
};

std::string Folder() {
    return platform::ProgramFolder();
}

// The main window over the shipped tree, its dialogs answered as a user answers them for the body
// named in body_.
class ShippedWindow : public testing::Test {
protected:
    ShippedWindow() {
        window_.SetModalRunner([this](QDialog& dialog) { return RunDialog(dialog); });
    }

    // A writer as the factory leaves it, at the installation's boot-header offset; calibrated or not.
    void PlugWriter(const std::string& serial, bool calibrated) {
        const Bytes boot = fwtest::ReadBytes(Folder() + "DeviceInfo/BootHeader.bin");
        ASSERT_GE(boot.size(), 0x114u);
        emulator::WriterIdentity id;
        id.serial = serial;
        ASSERT_TRUE(writers_.Plug(id));
        ASSERT_TRUE(writers_.SetSectorOffset(serial, base::LoadLe32(boot.data() + 0x110)));
        ASSERT_TRUE(writers_.SetCalibration(serial, calibrated));
        const std::string writerId = "QV-FACTORY-01";
        ASSERT_TRUE(writers_.WriteMemory(serial, emulator::kMemFlash, emulator::kUserAreaAddress,
                                         reinterpret_cast<const uint8_t*>(writerId.data()), writerId.size()));
    }

    // The dialogs the window runs modally, answered as a user would.
    int RunDialog(QDialog& dialog) {
        dialog.show();
        if (auto* select = dynamic_cast<CSelectBodyDlgNew*>(&dialog)) {
            listed_ = dialog.findChild<QListWidget*>("id1152")->count();
            dialog.findChild<QLineEdit*>("id1153")->setText(QString::fromStdString(body_));
            selectPicture_ = select->ShownPicture();
            QTest::mouseClick(dialog.findChild<QPushButton*>("id1"), Qt::LeftButton);
        } else if (auto* hint = dynamic_cast<CFusewrightHardwareTypeHintDlg*>(&dialog)) {
            hintPictures_.push_back(hint->ShownPicture());
            const auto* picture = dialog.findChild<QLabel*>("id1163");
            hintPictureVisible_ = picture != nullptr && picture->isVisible() && !picture->pixmap().isNull();
            QTest::mouseClick(dialog.findChild<QPushButton*>("id1135"), Qt::LeftButton);
        } else if (dynamic_cast<FusewrightUploadDlg*>(&dialog) != nullptr) {
            dialog.findChild<QLineEdit*>("id1044")->setText(QString::fromStdString(uploadPath_));
            dialog.findChild<QLineEdit*>("id1045")->setText(QString::fromStdString(comparePath_));
            QTest::mouseClick(dialog.findChild<QPushButton*>(QString("id%1").arg(uploadButton_)),
                              Qt::LeftButton);
        } else if (dynamic_cast<CFusewrightExportDlg*>(&dialog) != nullptr) {
            // The chip's mark as the main window's own download puts it: the body's name text.
            dialog.findChild<QLineEdit*>("id1044")->setText(
                QString::fromStdString(std::string(window_.SelectedBody()->GetDeviceNameText())));
            QTest::mouseClick(dialog.findChild<QWidget*>("id1"), Qt::LeftButton);
        }
        const int result = dialog.result();
        dialog.hide();
        return result;
    }

    bool Enabled(int id) { return window_.Action(id) != nullptr && window_.Action(id)->isEnabled(); }
    std::string Title() { return window_.windowTitle().toStdString(); }
    std::string LastText() { return ui_.Messages().empty() ? "" : ui_.Messages().back().text; }
    bool Shown(const std::string& text) {
        const auto messages = ui_.Messages();
        return std::any_of(messages.begin(), messages.end(), [&](const auto& m) { return m.text == text; });
    }
    // Triggers a command of the window, which must be enabled as it is for the user; a file
    // dialog it opens is answered with the path.
    void Command(int id, const std::string& path = "") {
        ASSERT_TRUE(Enabled(id)) << id << " in " << Title();
        ui_.Clear();
        if (!path.empty()) {
            ui_.AnswerDialog(path);
        }
        window_.Action(id)->trigger();
    }
    // What the program checks and downloads of a program file: the file, bit-reversed for a body
    // that keeps its images so.
    static Bytes WorkingCopy(const std::string& program, const C_WriterDaughterBoardInfo& body) {
        return Working(fwtest::ReadBytes(program), body);
    }
    static Bytes Working(Bytes bytes, const C_WriterDaughterBoardInfo& body) {
        if (body.GetSupportBitReverse() != 0) {
            std::transform(bytes.begin(), bytes.end(), bytes.begin(), [](uint8_t b) {
                uint8_t r = 0;
                for (int i = 0; i < 8; ++i) {
                    r = static_cast<uint8_t>(r | ((b >> i & 1) << (7 - i)));
                }
                return r;
            });
        }
        return bytes;
    }
    // The target part a download of it writes: from the stand-alone offset on, filled up to the
    // body's code size.
    static Bytes Target(const Bytes& working, const C_WriterDaughterBoardInfo& body) {
        Bytes target(working.begin() + body.GetStandAloneCodeOffset(), working.end());
        target.resize(body.GetCodeSize(), 0xFF);
        return target;
    }
    std::string HintFolder() { return Folder() + "DeviceInfo/HintPicture/"; }

    // A part of the application area in a writer's flash, by its name; empty when it has none.
    static Bytes PartBytes(emulator::Emulator& writers, const std::string& serial,
                           const tagPartInfoHeader& parts, const char* name) {
        const Bytes header = mptest::Flash(writers, serial, 0, 512);
        for (int i = 0; i < tagPartInfoHeader::kPartCount; ++i) {
            if (parts.PartName[i] == name) {
                const uint32_t start = base::LoadLe32(header.data() + 24 + 16 * i);
                const uint32_t sectors = base::LoadLe32(header.data() + 24 + 16 * i + 4);
                return sectors == 0 ? Bytes() : mptest::Flash(writers, serial, start, sectors * 512);
            }
        }
        return {};
    }
    static Bytes TargetPart(emulator::Emulator& writers, const std::string& serial,
                            const tagPartInfoHeader& parts) {
        return PartBytes(writers, serial, parts, "TARGET_BIN");
    }

    fwtest::TestFolder emulatorRoot_;
    fwtest::ScopedEnv useEmulator_{"FUSEWRIGHT_EMULATOR", emulatorRoot_.Path().c_str()};
    emulator::Emulator writers_{emulatorRoot_.Path()};
    platform::RecordingUi ui_;
    platform::ScopedUiService useUi_{ui_};
    platform::FakeClock clock_;
    platform::RecordingSleeper sleeper_{&clock_};
    platform::ScopedClock useClock_{clock_};
    platform::ScopedSleeper useSleeper_{sleeper_};
    fusewright::ScopedProgressFunctions silent_{
        {[](const char*) {}, [](int32_t) -> int32_t { return 0; }, [](const char*) {}}};
    fwtest::TestFolder files_;
    CFusewrightDlg window_;

    std::string body_;
    int listed_ = -1;
    std::string selectPicture_;
    std::vector<std::string> hintPictures_;
    bool hintPictureVisible_ = false;
    std::string uploadPath_, comparePath_;
    int uploadButton_ = 0;
};

class SampleRoad : public ShippedWindow, public testing::WithParamInterface<SampleBody> {
protected:
    SampleRoad() { body_ = GetParam().name; }
};

TEST_P(SampleRoad, SelectLoadDownloadReadBackUploadAndCompare) {
    const SampleBody& sample = GetParam();
    PlugWriter(kSerial, !sample.calibration);
    window_.show();
    // The shipped firmware all verifies: the start-up warns of nothing.
    for (const auto& m : ui_.Messages()) {
        EXPECT_TRUE(sample.calibration && m.text == kNotCalibrated) << m.text;
    }
    ASSERT_EQ(window_.WriterCount(), 1);

    // Select the body.
    if (sample.calibration) {
        EXPECT_TRUE(Shown(kNotCalibrated));
    } else {
        EXPECT_EQ(Title().find(" (Unauthorized)"), std::string::npos) << Title();
        EXPECT_EQ(Title().find("(Connected: 1)"), Title().size() - 14) << Title();
        Command(ID_SELECT_BODY);
        EXPECT_EQ(listed_, 6);
        EXPECT_FALSE(selectPicture_.empty());
    }
    ASSERT_NE(window_.SelectedBody(), nullptr);
    const C_WriterDaughterBoardInfo& body = *window_.SelectedBody();
    C_FusewrightAgent& agent = *window_.Agent();
    EXPECT_EQ(std::string(agent.GetBodyName()).substr(0, std::string(sample.name).size()), sample.name);
    EXPECT_EQ(Shown(kUnverified), !sample.verified);
    EXPECT_EQ(Title().find(" (Unauthorized)") != std::string::npos, !sample.verified) << Title();
    EXPECT_EQ(Enabled(ID_EXPORT), sample.verified);
    // Bodies that need special hardware say so with their picture.
    if (body.GetScribe2SupportType1() != 0) {
        ASSERT_EQ(hintPictures_.size(), 1u);
        EXPECT_EQ(hintPictures_[0], HintFolder() + body.GetHintPictureFilePath());
        EXPECT_TRUE(hintPictureVisible_);
    }
    if (!selectPicture_.empty() && body.GetHintPictureFilePath()[0] != '\0') {
        EXPECT_EQ(selectPicture_, HintFolder() + body.GetHintPictureFilePath());
    }

    // Load its sample program: accepted without a word, a working copy made.
    const std::string program = Folder() + "Samples/" + sample.name + "_Sample.bin";
    Command(ID_LOAD_FILE, program);
    EXPECT_TRUE(ui_.Messages().empty()) << LastText();
    ASSERT_EQ(std::string(agent.GetFilePath()), program);
    EXPECT_EQ(agent.GetProgramAction(), 1);
    const Bytes working = WorkingCopy(program, body);
    if (body.GetSupportBitReverse() != 0) {
        // The working copy is reversed back: it carries the tag the pattern checks ask for.
        EXPECT_EQ(fwtest::ReadBytes(std::string(agent.GetTempFilePath())), working);
    }
    for (const tagCheckPattern& pattern : body.GetCheckPatterns()) {
        ASSERT_LT(pattern.address, working.size());
        EXPECT_EQ(working[pattern.address], pattern.value);
    }

    // Download.
    Command(ID_STANDALONE_SETTING);
    ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    const Bytes target = Target(working, body);
    const tagPartInfoHeader& parts = *agent.GetPartInfoHeader();
    Bytes written = TargetPart(writers_, kSerial, parts);
    ASSERT_GE(written.size(), target.size());
    written.resize(target.size());
    EXPECT_TRUE(written == target);
    const uint32_t checksum = agent.GetBinFileCheckSum();

    // Read the settings back into a window that forgot them.
    agent.SetProgramAction(0);
    agent.SetBinFileCheckSum(0);
    hintPictures_.clear();
    Command(ID_READ_SETTING);
    EXPECT_EQ(LastText().rfind("Fusewright read setting success!!", 0), 0u) << LastText();
    ASSERT_NE(window_.SelectedBody(), nullptr);
    EXPECT_EQ(
        std::string(window_.SelectedBody()->GetDeviceNameText()).substr(0, std::string(sample.name).size()),
        sample.name);
    EXPECT_EQ(agent.GetProgramAction(), 1);
    EXPECT_EQ(agent.GetBinFileCheckSum(), checksum);

    // Upload a chip programmed with it, and compare: the same file passes, a changed byte is found.
    ASSERT_TRUE(writers_.SetChip(kSerial, target));
    uploadPath_ = files_ / "uploaded.bin";
    comparePath_.clear();
    uploadButton_ = 1126;
    Command(ID_UPLOAD);
    ASSERT_EQ(LastText().rfind("Fusewright upload success!!", 0), 0u) << LastText();
    EXPECT_TRUE(fwtest::ReadBytes(uploadPath_) == target);

    uploadButton_ = 1128;
    comparePath_ = uploadPath_;
    Command(ID_UPLOAD);
    EXPECT_EQ(LastText().rfind("Fusewright Verify success!!", 0), 0u) << LastText();

    Bytes changed = target;
    const size_t at = target.size() / 2 + 3;
    changed[at] ^= 0x10;
    comparePath_ = files_ / "changed.bin";
    fwtest::WriteFile(comparePath_, std::string(changed.begin(), changed.end()));
    Command(ID_UPLOAD);
    char expected[96];
    std::snprintf(expected, sizeof expected, "Verify fail, Offset: 0x%08X, Data1: 0x%02X, Data2: 0x%02X",
                  static_cast<unsigned>(at), target[at], changed[at]);
    EXPECT_EQ(LastText(), expected);
}

// The first download as the README gives it: Load File opens on the filter the body chooses, and
// the body's sample listed under that filter in bin/Samples loads without a word and downloads.
// Where that sample is an HDB file, what it downloads is what the body's .bin downloads: its image,
// reversed for a body that keeps its images so as the .bin is, is the same working copy, and the
// writer holds the same target part.
class FirstDownload : public ShippedWindow, public testing::WithParamInterface<SampleBody> {
protected:
    FirstDownload() { body_ = GetParam().name; }

    // The pattern of the first filter of a dialog's filter in the Windows form ("HDB Files
    // (*.hdb)|*.hdb|..."): the one the dialog opens on.
    static std::string FirstPattern(const std::string& filter) {
        const size_t bar = filter.find('|');
        if (bar == std::string::npos) {
            return "";
        }
        const std::string patterns = filter.substr(bar + 1, filter.find('|', bar + 1) - bar - 1);
        return patterns.substr(0, patterns.find(';'));
    }
};

TEST_P(FirstDownload, TheSampleListedUnderTheFilterLoadFileOpensOnDownloadsWhatItsBinDoes) {
    PlugWriter(kSerial, true);
    window_.show();
    Command(ID_SELECT_BODY);
    ASSERT_NE(window_.SelectedBody(), nullptr);
    const C_WriterDaughterBoardInfo& body = *window_.SelectedBody();
    C_FusewrightAgent& agent = *window_.Agent();

    // What the dialog lists in bin/Samples as it opens: the files its first filter matches.
    Command(ID_LOAD_FILE);
    ASSERT_EQ(ui_.Dialogs().size(), 1u);
    const std::string filter = ui_.Dialogs()[0].filter;
    const std::string pattern = FirstPattern(filter);
    ASSERT_EQ(pattern.rfind("*.", 0), 0u) << filter;
    const std::string extension = pattern.substr(1);
    EXPECT_EQ(extension,
              body.GetSupportHDBFile() != 0 || body.GetSupportHDBFileOnly() != 0 ? ".hdb" : ".bin");
    const std::string samples = Folder() + "Samples/";
    std::vector<std::string> listed;
    for (const std::string& name : fwtest::FolderEntries(samples)) {
        if (name.ends_with(extension)) {
            listed.push_back(name);
        }
    }
    const std::string sample = body_ + "_Sample" + extension;
    ASSERT_NE(std::find(listed.begin(), listed.end(), sample), listed.end())
        << sample << " is not listed under " << pattern;

    Command(ID_LOAD_FILE, samples + sample);
    EXPECT_TRUE(ui_.Messages().empty()) << LastText();
    ASSERT_EQ(std::string(agent.GetFilePath()), samples + sample);
    EXPECT_EQ(agent.GetIsHDBFile(), extension == ".hdb" ? 1 : 0);
    const Bytes working = WorkingCopy(samples + body_ + "_Sample.bin", body);
    EXPECT_TRUE(fwtest::ReadBytes(std::string(agent.GetTempFilePath())) == working);

    Command(ID_STANDALONE_SETTING);
    ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    const Bytes target = Target(working, body);
    Bytes written = TargetPart(writers_, kSerial, *agent.GetPartInfoHeader());
    ASSERT_GE(written.size(), target.size());
    written.resize(target.size());
    EXPECT_TRUE(written == target);
}

struct ExportedBody {
    const char* name;
    std::vector<std::string> firmware;  // what the package carries of the firmware folder, as far as checked
};

void PrintTo(const ExportedBody& body, std::ostream* out) {
    *out << body.name;
}

class ExportedSample : public ShippedWindow, public testing::WithParamInterface<ExportedBody> {
protected:
    ExportedSample() { body_ = GetParam().name; }
};

// The body set up in the main window and downloaded there, then exported to mass production: the
// package, unpacked as on the production floor, passes the mass-production window's check and
// programs a writer with the same target part and the same device information (the actions the
// chip runs among them).
TEST_P(ExportedSample, DownloadsWhatTheMainWindowDownloadsInTheMassProductionWindow) {
    PlugWriter(kSerial, true);
    window_.show();
    Command(ID_SELECT_BODY);
    const std::string program = Folder() + "Samples/" + body_ + "_Sample.bin";
    Command(ID_LOAD_FILE, program);
    ASSERT_NE(window_.SelectedBody(), nullptr);
    const Bytes target = Target(WorkingCopy(program, *window_.SelectedBody()), *window_.SelectedBody());
    const tagPartInfoHeader parts = *window_.Agent()->GetPartInfoHeader();
    Command(ID_STANDALONE_SETTING);
    ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    const Bytes deviceInfo = PartBytes(writers_, kSerial, parts, "DEV_INFO");
    ASSERT_FALSE(deviceInfo.empty());

    const std::string output = files_ / "package.exe";
    Command(ID_EXPORT, output);
    ASSERT_EQ(LastText(), "Pack data to \"" + output + "\" success.");
    const std::string unpacked = files_ / "unpacked";
    const fwtest::ProcessResult extract = fwtest::RunProgram({output, "-y", "-o" + unpacked}, files_.Path());
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    const std::string package = unpacked + "/QVWriterPackFile/";
    std::vector<std::string> files = GetParam().firmware;
    files.insert(files.end(), {"DeviceInfo/" + body_ + ".dev", "DOWNLOADDATA.hdb", "DOWNLOADDATA.bin"});
    for (const std::string& name : files) {
        EXPECT_TRUE(fs::exists(package + name)) << name;
    }

    writers_.Unplug(kSerial);
    const fwtest::ScopedProgramPath inPackage(package + "FusewrightMP");
    constexpr char kProductionWriter[] = "QVSAMPLEMP";
    ASSERT_TRUE(mptest::PlugPackageWriter(writers_, package, kProductionWriter));
    ui_.Clear();
    const auto production = mptest::OpenWindow();
    ASSERT_TRUE(production->PackageValid()) << LastText();
    ASSERT_TRUE(mptest::Enabled(*production, fusewright_mp::kIdSetting)) << mptest::Title(*production);
    mptest::Click(*production, fusewright_mp::kIdSetting);
    mptest::WaitForWorker(*production);
    ASSERT_EQ(production->WriterList().topLevelItemCount(), 1);
    const std::string status = production->WriterList().ItemAt(0).status;
    EXPECT_EQ(status.rfind("Download success!! Total spend time: ", 0), 0u) << status;
    Bytes written = TargetPart(writers_, kProductionWriter, parts);
    ASSERT_GE(written.size(), target.size());
    written.resize(target.size());
    EXPECT_TRUE(written == target);
    const Bytes productionInfo = PartBytes(writers_, kProductionWriter, parts, "DEV_INFO");
    ASSERT_EQ(productionInfo.size(), deviceInfo.size());
    std::string differing;
    for (size_t i = 0; i + 1 < deviceInfo.size(); i += 2) {
        const uint16_t main = base::LoadLe16(deviceInfo.data() + i),
                       mp = base::LoadLe16(productionInfo.data() + i);
        if (main != mp) {
            char text[96];
            std::snprintf(text, sizeof text,
                          " word %zu: %04X from the main window, %04X from mass production;", i / 2, main,
                          mp);
            differing += text;
        }
    }
    EXPECT_TRUE(differing.empty()) << differing;
    EXPECT_TRUE(ui_.Messages().empty()) << LastText();
}

// Every body that can be exported (the unverified one cannot).
const ExportedBody kExportedBodies[] = {
    {"ZT200A", {}},
    {"ZT300A", {}},
    {"ZT400A", {}},
    {"ZT500A", {"Firmware/ZT500A_Main.hdb", "Firmware/ZT500A_Sub.hdb", "Firmware/QVFW_CFG.bin"}},
    {"WTR_KVOLT", {}},
};

// An image of the ZT200 family as built, before the option tool's conversion: the options at
// 0x700-0x702 where the shipped Source definition reads them, and what the tool then shows.
struct UnconvertedImage {
    const char* name;
    uint8_t options[3];
    int shownSeries;                  // -1: none chosen yet
    std::vector<bool> seriesEnabled;  // ZT200A, ZT200B, ZT200C
    bool allow23;
    std::vector<int> choices;  // the buttons the user clicks before Convert
    Bytes converted;           // the converted copy's option bytes 0x806-0x809
    bool secured;              // the copy asks for the security fuse
};

void PrintTo(const UnconvertedImage& image, std::ostream* out) {
    *out << image.name;
}

// How the unconverted image reaches Load File: as the plain image, which the tool converts into a
// copy beside it, or inside an HDB file, whose image the tool gets as a private file without
// ".bin", so that the copy is the bare "_OTP.bin" of the folder the tool runs in.
struct ProgramFile {
    const char* name;
    bool hdb;
};

void PrintTo(const ProgramFile& file, std::ostream* out) {
    *out << file.name;
}

class ZT200Road : public ShippedWindow,
                  public testing::WithParamInterface<std::tuple<UnconvertedImage, ProgramFile>> {
protected:
    ZT200Road() { body_ = "ZT200A"; }
};

// Load File refuses the unconverted image and starts the shipped option tool with it in the chosen
// file's folder; the tool, run as that program with the shipped definitions in the folder it was
// started in, shows the image's options and converts it with the user's choices into that folder,
// never into the installation; the converted copy loads for ZT200A and downloads.
TEST_P(ZT200Road, AnUnconvertedImageIsConvertedByTheShippedToolThenLoadedAndDownloaded) {
    const auto& [built, file] = GetParam();
    PlugWriter(kSerial, true);
    window_.show();
    Command(ID_SELECT_BODY);
    ASSERT_NE(window_.SelectedBody(), nullptr);
    C_FusewrightAgent& agent = *window_.Agent();
    platform::RecordingLauncher launcher;
    platform::ScopedLauncher useLauncher(launcher);

    Bytes image = fwtest::ReadBytes(Folder() + "Samples/ZT200A_Sample.bin");
    ASSERT_GE(image.size(), 0x81Au);
    image[0x818] = 0x00;
    std::copy(std::begin(built.options), std::end(built.options), image.begin() + 0x700);
    const std::string plain = files_ / "program.bin";
    fwtest::WriteFile(plain, std::string(image.begin(), image.end()));
    std::string unconverted = plain;
    if (file.hdb) {
        unconverted = files_ / "program.hdb";
        C_QVHeaderBinFile hdb;
        hdb.SetBinFilePath(plain.c_str());
        hdb.GetHeader().SetBodyName(std::string(agent.GetBodyName()).c_str());
        ASSERT_EQ(hdb.Save(unconverted.c_str(), 1), 1);
        fs::remove(plain);
    }
    const std::string toolFolder = Folder() + "ZT200_OptionTool";
    const std::vector<std::string> installed = fwtest::FolderEntries(toolFolder);
    Command(ID_LOAD_FILE, unconverted);
    EXPECT_EQ(
        LastText(),
        "The binary file must be converted with \"ZT200A/B/C Option Tool\" before programming into OTP!");
    EXPECT_TRUE(std::string(agent.GetFilePath()).empty());
    ASSERT_EQ(launcher.Starts().size(), 1u);
    const std::vector<std::string> argv = launcher.Starts()[0].argv;
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[0], toolFolder + "/ZT200_OptionTool");
    if (file.hdb) {
        EXPECT_EQ(argv[1].rfind(platform::PrivateTempDir(), 0), 0u) << argv[1];
        EXPECT_TRUE(fwtest::ReadBytes(argv[1]) == image);
    } else {
        EXPECT_EQ(argv[1], unconverted);
    }
    const std::string startedIn = launcher.Starts()[0].workingFolder;
    EXPECT_EQ(startedIn, files_.Path());

    // The copy the tool names: beside a ".bin" source, else the bare name in its current folder.
    const std::string shown = file.hdb ? "_OTP.bin" : files_ / "program_OTP.bin";
    const std::string converted = files_ / (file.hdb ? "_OTP.bin" : "program_OTP.bin");
    {
        const fwtest::ScopedProgramPath asTool(argv[0]);
        const fwtest::ScopedCurrentFolder inFolder(startedIn);
        CZT200_OptionToolDlg tool(argv[1]);
        tool.show();
        const auto button = [&tool](int id) {
            auto* found = tool.findChild<QAbstractButton*>(QString("id%1").arg(id));
            EXPECT_NE(found, nullptr) << id;
            return found;
        };
        for (int series = 0; series < 3; ++series) {
            EXPECT_EQ(button(1009 + series)->isChecked(), series == built.shownSeries) << series;
            EXPECT_EQ(button(1009 + series)->isEnabled(), built.seriesEnabled[static_cast<size_t>(series)])
                << series;
        }
        EXPECT_EQ(button(1016)->isEnabled(), built.allow23);
        for (int id : built.choices) {
            button(id)->click();
        }
        ui_.Clear();
        button(1003)->click();
        EXPECT_EQ(LastText(), "The converted file is saved as -> \"" + shown +
                                  "\".\r\nPlease reload it for programming OTP.");
    }
    EXPECT_EQ(fwtest::FolderEntries(toolFolder), installed);
    const Bytes out = fwtest::ReadBytes(converted);
    ASSERT_EQ(out.size(), image.size());
    EXPECT_EQ(Bytes(out.begin() + 0x806, out.begin() + 0x80A), built.converted);
    EXPECT_EQ(Bytes(out.begin() + 0x818, out.begin() + 0x81A), (Bytes{0x03, 0x18}));
    Bytes rest = out;
    std::copy(image.begin() + 0x806, image.begin() + 0x80A, rest.begin() + 0x806);
    rest[0x818] = image[0x818];
    EXPECT_TRUE(rest == image);  // nothing else changed

    // Loaded again for programming, and downloaded. The security chosen in the tool is the one
    // the body reads: a copy with security "Enable" turns the Secure action on, and its program
    // goes into the writer with the bit unprogrammed, for that action to program.
    Command(ID_LOAD_FILE, converted);
    EXPECT_TRUE(ui_.Messages().empty()) << LastText();
    ASSERT_EQ(std::string(agent.GetFilePath()), converted);
    EXPECT_EQ(agent.GetSecureAction(), built.secured ? 1 : 0);
    EXPECT_EQ(agent.GetBinFileHasSecureEnable(), built.secured ? 1 : 0);
    Command(ID_STANDALONE_SETTING);
    ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    Bytes unsecured = out;
    unsecured[0x809] |= 0x80;
    const Bytes target = Target(unsecured, *window_.SelectedBody());
    Bytes written = TargetPart(writers_, kSerial, *agent.GetPartInfoHeader());
    ASSERT_GE(written.size(), target.size());
    written.resize(target.size());
    EXPECT_TRUE(written == target);
}

class ZT200Sample : public ShippedWindow {
protected:
    ZT200Sample() { body_ = "ZT200A"; }
};

// The shipped sample is converted as the tool converts one for ZT200A: the tool shows it so.
TEST_F(ZT200Sample, TheShippedToolShowsTheSampleAsConvertedForZT200A) {
    const std::string sample = Folder() + "Samples/ZT200A_Sample.bin";
    const fwtest::ScopedProgramPath asTool(Folder() + "ZT200_OptionTool/ZT200_OptionTool");
    CZT200_OptionToolDlg dialog(sample);
    dialog.show();
    const auto checked = [&dialog](int id) {
        auto* button = dialog.findChild<QAbstractButton*>(QString("id%1").arg(id));
        EXPECT_NE(button, nullptr) << id;
        return button != nullptr && button->isChecked();
    };
    EXPECT_TRUE(checked(1009));   // ZT200A
    EXPECT_FALSE(checked(1010));  // ZT200B
    EXPECT_FALSE(checked(1011));  // ZT200C
    EXPECT_TRUE(checked(1017));   // 2.1V
    EXPECT_FALSE(checked(1016));  // 2.3V
}

// ROM size bits at 0x700 bits 0-2, security at 0x701 bit 7, watchdog and oscillator at 0x701 bits
// 1 and 2, CH_SEL0 at 0x702 bit 0; in the copy ROM size at 0x806 bits 0-2, watchdog and
// oscillator at 0x807 bits 1 and 2, voltage at 0x808 bits 5-6, chip series at 0x808 bits 2-3,
// security at 0x809 bit 7, every other bit set.
const UnconvertedImage kUnconvertedImages[] = {
    // ROM size 0,1,0 (2.3V allowed), security "Disable", watchdog on, XTAL; CH_SEL0 0: ZT200B, set
    // by the image. The user picks 2.3V.
    {"ZT200B", {0x02, 0x82, 0x00}, 1, {false, true, false}, true, {1016}, {0xFA, 0xFB, 0xFB, 0xFF}, false},
    // ROM size 0,0,0 (no 2.3V), security "Enable", watchdog off, ROSC; CH_SEL0 1: ZT200A or ZT200C.
    // The user picks 2.1V and ZT200A.
    {"ZT200AOrC",
     {0x00, 0x04, 0x01},
     -1,
     {true, false, true},
     false,
     {1017, 1009},
     {0xF8, 0xFD, 0xB7, 0x7F},
     true},
};

const ProgramFile kProgramFiles[] = {{"Plain", false}, {"Hdb", true}};

// What a user does in an option tool with a sample copied into their folder: chooses the body the
// main window has selected where the tool asks for one, picks the sample (and the converted file,
// where the tool asks for it) and saves, every option as the tool shows it.
using ToolSteps =
    std::function<void(platform::RecordingUi& ui, const std::string& sample, const std::string& converted)>;

template <typename T>
T* Find(const QWidget& parent, int id) {
    T* control = parent.findChild<T*>(QString("id%1").arg(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}
void Click(const QWidget& parent, int id) {
    if (auto* button = Find<QAbstractButton>(parent, id)) {
        button->click();
    }
}
void Choose(const QWidget& parent, int id, const char* item) {
    if (auto* combo = Find<QComboBox>(parent, id)) {
        const int index = combo->findText(QString::fromLatin1(item));
        ASSERT_GE(index, 0) << item;
        combo->setCurrentIndex(index);
    }
}

struct ToolRoadCase {
    const char* body;     // the sample body selected in the main window
    int menu;             // the main window's Option Settings item
    const char* program;  // the tool, below the program folder
    ToolSteps steps;
    const char* converted;  // the converted file's name in the user's folder
    const char* saved[2];   // the tool's message, before and after the converted file's path
    size_t size;            // of the converted file
    std::vector<std::pair<uint32_t, Bytes>> options;  // what the tool wrote, by offset in the file
};

void PrintTo(const ToolRoadCase& road, std::ostream* out) {
    *out << road.body;
}

class ToolRoad : public ShippedWindow, public testing::WithParamInterface<ToolRoadCase> {
protected:
    ToolRoad() { body_ = GetParam().body; }
};

// The main window's menu starts the shipped tool; the tool, run as that program, converts the
// body's shipped sample with its options as they stand; the main window loads the result without a
// word and downloads it, and the writer's flash holds the option bytes the tool wrote (bit-reversed
// for a body that keeps its images so).
TEST_P(ToolRoad, TheToolConvertsTheSampleAndTheMainWindowLoadsAndDownloadsIt) {
    const ToolRoadCase& road = GetParam();
    PlugWriter(kSerial, true);
    window_.show();
    Command(ID_SELECT_BODY);
    ASSERT_NE(window_.SelectedBody(), nullptr);
    const C_WriterDaughterBoardInfo& body = *window_.SelectedBody();
    C_FusewrightAgent& agent = *window_.Agent();

    platform::RecordingLauncher launcher;
    platform::ScopedLauncher useLauncher(launcher);
    Command(road.menu);
    EXPECT_TRUE(ui_.Messages().empty()) << LastText();
    ASSERT_EQ(launcher.Starts().size(), 1u);
    const std::vector<std::string> argv = launcher.Starts()[0].argv;
    ASSERT_EQ(argv, std::vector<std::string>{Folder() + road.program});

    const std::string sample = files_ / (std::string(road.body) + "_Sample.bin");
    fs::copy_file(Folder() + "Samples/" + road.body + "_Sample.bin", sample);
    const std::string converted = files_ / road.converted;
    {
        const fwtest::ScopedProgramPath asTool(argv[0]);
        ui_.Clear();
        road.steps(ui_, sample, converted);
        // Nothing but the save's own message.
        const auto messages = ui_.Messages();
        for (size_t i = 0; i + 1 < messages.size(); ++i) {
            ADD_FAILURE() << "before the save: " << messages[i].text;
        }
        EXPECT_EQ(LastText(), road.saved[0] + converted + road.saved[1]);
    }
    const Bytes out = fwtest::ReadBytes(converted);
    ASSERT_EQ(out.size(), road.size);
    for (const auto& [offset, bytes] : road.options) {
        ASSERT_LE(offset + bytes.size(), out.size());
        EXPECT_EQ(Bytes(out.begin() + offset, out.begin() + offset + bytes.size()), bytes) << offset;
    }

    Command(ID_LOAD_FILE, converted);
    EXPECT_TRUE(ui_.Messages().empty()) << LastText();
    ASSERT_EQ(std::string(agent.GetFilePath()), converted);
    EXPECT_EQ(agent.GetSecureAction(), 0);
    Command(ID_STANDALONE_SETTING);
    ASSERT_EQ(LastText().rfind("Fusewright download success!!", 0), 0u) << LastText();
    const Bytes target = Target(Working(out, body), body);
    Bytes written = TargetPart(writers_, kSerial, *agent.GetPartInfoHeader());
    ASSERT_GE(written.size(), target.size());
    written.resize(target.size());
    EXPECT_TRUE(written == target);
    for (const auto& [offset, bytes] : road.options) {
        ASSERT_GE(offset, body.GetStandAloneCodeOffset())
            << "the option bytes lie before the downloaded part";
        const uint32_t at = offset - body.GetStandAloneCodeOffset();
        EXPECT_EQ(Bytes(written.begin() + at, written.begin() + at + bytes.size()), Working(bytes, body))
            << offset;
    }
}

const ToolRoadCase kToolRoads[] = {
    // The body is chosen, the sample picked, and "Save Option To New Binary File" writes the block
    // into a copy of it, extended to 0x4800 bytes.
    {"ZT100A",
     ID_ZT100_OTP,
     "ZT100_Option/ZT100_OptionTool",
     [](platform::RecordingUi& ui, const std::string& sample, const std::string& converted) {
         CZT100_OptionToolDlg tool;
         tool.show();
         Choose(tool, 1013, "ZT100A");
         ui.AnswerDialog(sample);
         Click(tool, 1004);
         ui.AnswerDialog(converted);
         Click(tool, 1017);
     },
     "ZT100A_Options.bin",
     {"Save option to ==> ", " successfully"},
     0x4800,
     {{0x47F0,
       {0x00, 0x0F, 0x1F, 0x00, 0x03, 0xE0, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x5A}}}},
    // The sample, already converted, shows series ZT200A at 2.1V; "Convert" writes the copy beside it.
    {"ZT200A",
     ID_ZT200_OTP,
     "ZT200_OptionTool/ZT200_OptionTool",
     [](platform::RecordingUi& ui, const std::string& sample, const std::string&) {
         CZT200_OptionToolDlg tool;
         tool.show();
         ui.AnswerDialog(sample);
         Click(tool, 1002);
         EXPECT_TRUE(Find<QAbstractButton>(tool, 1009)->isChecked());
         EXPECT_TRUE(Find<QAbstractButton>(tool, 1017)->isChecked());
         Click(tool, 1003);
     },
     "ZT200A_Sample_OTP.bin",
     {"The converted file is saved as -> \"", "\".\r\nPlease reload it for programming OTP."},
     0x1000,
     {{0x806, {0xFF, 0xFF, 0xB7, 0xFF}}, {0x818, {0x03, 0x18}}}},
    // The sample's size makes it a ZT300A image; "Save Option" writes the 0x40000-byte copy beside it.
    {"ZT300A",
     ID_ZT300_OTP,
     "ZT300_OptionTool/ZT300_OptionTool",
     [](platform::RecordingUi& ui, const std::string& sample, const std::string&) {
         CZT300_OptionToolDlg tool;
         tool.show();
         ui.AnswerDialog(sample);
         Click(tool, 1012);
         EXPECT_EQ(Find<QComboBox>(tool, 1085)->currentText().toStdString(), "ZT300A");
         Click(tool, 1024);
     },
     "ZT300A_Sample_OTP.bin",
     {"Save option to  ---> ", " , successfully."},
     0x40000,
     {{0x3F0, {0x9A, 0x87, 0x81, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0x3FFE0, {'Z', 'T', '3', '0', '0', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}},
    // ZT400A chosen in place of the tool's first body, the sample and a new file picked.
    {"ZT400A",
     ID_ZT400_OTP,
     "ZT400_OptionTool/ZT400_OptionTool",
     [](platform::RecordingUi& ui, const std::string& sample, const std::string& converted) {
         CZT400_OptionToolDlg tool;
         tool.show();
         Choose(tool, 1001, "ZT400A");
         ui.AnswerDialog(sample);
         Click(tool, 1003);
         ui.AnswerDialog(converted);
         Click(tool, 1005);
         Click(tool, 1000);
     },
     "ZT400A_Options.bin",
     {"Save option to  ---> ", " , successfully."},
     0x8000,
     {{0x3FE0, {0x9A, 0x87, 0x00, 0x18, 0xF9, 0xC7, 0xF0, 0x00, 0xC3, 0x00, 0x38, 0xFF}}}},
    // The options read from the sample's first byte (0x21: security "Disable", watchdog "Disable",
    // SPU "CH4"); "Save Setting" writes the copy beside it.
    {"ZT500A",
     ID_ZT500_OTP,
     "ZT500_OptionTool/ZT500_OptionTool",
     [](platform::RecordingUi& ui, const std::string& sample, const std::string&) {
         CZT500OptionDlg tool;
         tool.show();
         Choose(tool, 1071, "ZT500A");
         ui.AnswerDialog(sample);
         Click(tool, 1069);
         Click(tool, 1072);
     },
     "ZT500A_Sample_OTP.bin",
     {"Set Option to file --> ", "  Successfully!"},
     0x800,
     {{0, {0xF9}}}},
};

INSTANTIATE_TEST_SUITE_P(Shipped, ToolRoad, testing::ValuesIn(kToolRoads),
                         [](const testing::TestParamInfo<ToolRoadCase>& info) {
                             return std::string(info.param.body);
                         });

INSTANTIATE_TEST_SUITE_P(Shipped, ZT200Road,
                         testing::Combine(testing::ValuesIn(kUnconvertedImages),
                                          testing::ValuesIn(kProgramFiles)),
                         [](const testing::TestParamInfo<ZT200Road::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(Shipped, ExportedSample, testing::ValuesIn(kExportedBodies),
                         [](const testing::TestParamInfo<ExportedBody>& info) {
                             return std::string(info.param.name);
                         });

std::string BodyName(const testing::TestParamInfo<SampleBody>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Shipped, SampleRoad, testing::ValuesIn(kBodies), BodyName);
INSTANTIATE_TEST_SUITE_P(Shipped, FirstDownload, testing::ValuesIn(kBodies), BodyName);

}  // namespace
