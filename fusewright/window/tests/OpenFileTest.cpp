// Opening program files in the main window: the checks a plain image and an HDB file pass against
// the selected body, the working copy the agent gets (never the user's file), the option-tool
// start for an unconverted image, and the two file commands.
#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/actions/WriterDaughterBoardInfo.h"
#include "engine/agent/FusewrightAgent.h"
#include "engine/hdb/ChunkData.h"
#include "engine/hdb/QVHeaderBinFile.h"
#include "fusewright/testing/WindowTestFixture.h"
#include "fusewright/window/FusewrightDlg.h"
#include "platform/TempDir.h"
#include "platform/qt/QtUiService.h"
#include "platform/qt/testing/ModalSteps.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/Files.h"
#include "platform/testing/MemoryBound.h"
#include "platform/testing/RecordingLauncher.h"
#include "platform/testing/ZipBomb.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ZT9: 4 KB, an 8-byte leading offset, one reserved area, the security byte at 0x10 (whole byte),
// and images of ZT9B accepted with a notice. ZT8 stores images bit-reversed, needs the ZT200 tool's
// tag and carries a check pattern.
constexpr char kBodyZT9[] =
    "[DeviceInfo]\nDeviceName=ZT9\nSupportHDBFile=1\nSecurityEnable=1\nSupportWriteBodyCount=2\n"
    "Body00=ZT9B,[Images of ZT9B fit.]\nBody01=ZT9C,[]\n"
    "[SecurityInfo]\nSecurityAddress=0x10\nSecurityBitPos=8\n"
    "[CodeInfo]\nCodeSize=0x1000\nStandAloneCodeOffset=8\nReservedCount=1\nReserved00=0xF00,0x10\n"
    "[FusewrightInfo]\nSupportOfflineModifySecure=0\nBlockInfoSize=0x100\n";
constexpr char kBodyZT8[] =
    "[DeviceInfo]\nDeviceName=ZT8\nNeedCheckBinTag=1\nSupportBitReverse=1\n"
    "[CodeInfo]\nCodeSize=0x1000\n"
    "[BinaryFileCheckPattern]\nCheckPatternCount=1\nPattern00=0x20,0x5A\n";

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint8_t Reversed(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    }
    return r;
}

// A plain image: pattern bytes, the reserved area blank, the security byte 0xFF.
Bytes Image(size_t size) {
    Bytes image(size);
    for (size_t i = 0; i < size; ++i) {
        image[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    for (size_t i = 0xF00; i < 0xF10 && i < size; ++i) {
        image[i] = 0xFF;
    }
    if (size > 0x10) {
        image[0x10] = 0xFF;
    }
    return image;
}

// Puts a body-information block naming the body at 0x100.
Bytes WithRecord(Bytes image, const std::string& name) {
    Bytes block = {'Q', 'V', '_', 'I', 'N', 'F', 'O', 0, 0x5A, 0xA5, 72, 0};
    Bytes record(72, 0);
    std::copy(name.begin(), name.end(), record.begin());
    for (uint8_t b : record) {
        block.push_back(Reversed(b));
    }
    std::copy(block.begin(), block.end(), image.begin() + 0x100);
    return image;
}

size_t TempFileCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(platform::PrivateTempDir())) {
        ++count;
    }
    return count;
}

class OpenFile : public fwtests::WindowTest {
protected:
    // Plain images are asked for their body-information record.
    static void SetUpTestSuite() {
        WindowTest::SetUpTestSuite();
        fs::copy_file(std::string(FW_BIN_DIR) + "/libIdeprobe.so",
                      fwtests::ProgramFolder() + "libIdeprobe.so", fs::copy_options::skip_existing);
    }
    OpenFile() {
        dlg_.show();
        UseBody(kBodyZT9);
    }
    void UseBody(const char* text) {
        const std::string path = folder_.Path() + "/Body" + std::to_string(bodies_.size()) + ".dev";
        fwtest::WriteFile(path, text);
        bodies_.push_back(std::make_unique<C_WriterDaughterBoardInfo>());
        bodies_.back()->Load(path.c_str());
        agent().SetBodyInfo(bodies_.back().get(), 1, 1);
    }
    C_FusewrightAgent& agent() { return *dlg_.Agent(); }
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = folder_.Path() + "/" + name;
        WriteBytes(path, bytes);
        return path;
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const auto& m : ui_.Messages()) {
            texts.push_back(m.text);
        }
        return texts;
    }
    // The accepted image's working copy: a file of the private folder with the given bytes.
    void ExpectWorkingCopy(const std::string& chosen, const Bytes& bytes) {
        const std::string working(agent().GetTempFilePath());
        EXPECT_NE(working, chosen);
        EXPECT_EQ(working.rfind(platform::PrivateTempDir(), 0), 0u) << working;
        EXPECT_EQ(fwtest::ReadBytes(working), bytes);
        EXPECT_TRUE(fs::exists(chosen));
    }

    fwtest::TestFolder folder_;
    CFusewrightDlg dlg_;
    std::vector<std::unique_ptr<C_WriterDaughterBoardInfo>> bodies_;
};

TEST_F(OpenFile, PlainImagesAreCheckedAgainstTheBody) {
    struct Case {
        const char* what;
        Bytes image;
        bool accepted;
        std::vector<std::string> texts;
    };
    Bytes mixed = Image(0x1000);
    mixed[0xF05] = 0x01;
    Bytes zeroed = Image(0x1000);
    std::fill(zeroed.begin() + 0xF00, zeroed.begin() + 0xF10, 0x00);
    const Case cases[] = {
        {"exactly the code size", Image(0x1000), true, {}},
        {"one byte more",
         Image(0x1001),
         false,
         {"The input binary size : 0x1001 byte  is over Bin file size : 0x1000 byte , please check!"}},
        {"reserved area with another byte",
         mixed,
         false,
         {"Error , reserved area : 0xf00 ~ 0xf0f can not fill data ,please check again!"}},
        {"reserved area of zeros", zeroed, true, {}},
        {"reserved area cut at the end of the image", Image(0xF08), true, {}},
        {"no longer than the leading offset",
         Image(8),
         false,
         {"The binary file is failed, please checked!"}},
        {"record of the body in other letters", WithRecord(Image(0x1000), "zt9"), true, {}},
        {"record of an accepted body", WithRecord(Image(0x1000), "ZT9B"), true, {"Images of ZT9B fit."}},
        {"record of an accepted body without notice", WithRecord(Image(0x1000), "zt9c"), true, {}},
        {"record of another body",
         WithRecord(Image(0x1000), "ZT7"),
         false,
         {"Body incorrect, please checked binary file!\nSelect body: ZT9\nResource body: ZT7"}},
    };
    // Besides the files of other parts of the program, the private folder holds at most the one
    // working copy the agent has.
    const size_t others = TempFileCount();
    const auto expectOnlyTheWorkingCopy = [&] {
        EXPECT_EQ(TempFileCount(), others + (agent().GetTempFilePath().empty() ? 0 : 1));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_.Clear();
        const std::string chosen = Write("image.bin", c.image);
        EXPECT_EQ(dlg_.OpenBinFile(C_CLString(chosen)), c.accepted ? 1u : 0u);
        EXPECT_EQ(Texts(), c.texts);
        EXPECT_EQ(fwtest::ReadBytes(chosen), c.image) << "the user's file is left as it was";
        if (c.accepted) {
            ExpectWorkingCopy(chosen, c.image);
            uint32_t sum = 0;
            for (uint8_t b : c.image) {
                sum += b;
            }
            EXPECT_EQ(agent().GetTempBinFileCheckSum(), sum);
            EXPECT_EQ(agent().GetBinFileCheckSum(), sum);
            EXPECT_EQ(agent().GetEndAddress(), c.image.size() - 8 - 1);
        }
        expectOnlyTheWorkingCopy();
    }
    // A file that cannot be read, and a refusal at the body test, leave no working copy behind.
    ui_.Clear();
    EXPECT_EQ(dlg_.OpenBinFile(C_CLString(folder_.Path() + "/missing.bin")), 0u);
    EXPECT_EQ(Texts(), std::vector<std::string>{"The file is failed, please checked!"});
    EXPECT_TRUE(agent().GetTempFilePath().empty());
    expectOnlyTheWorkingCopy();
}

// A working copy that the temporary folder cannot take (here a limit on the size of the files this
// process writes, below the image's) is no fault of the file: the message names the folder and the
// system's error, for a plain image and an HDB file's image alike, and nothing of the file stays.
TEST_F(OpenFile, AWorkingCopyTheTemporaryFolderCannotTakeNamesTheFolder) {
    const std::string plain = Write("program.bin", Image(0x1000));
    C_QVHeaderBinFile file;
    file.SetBinFilePath(plain.c_str());
    file.GetHeader().SetBodyName("ZT9");
    const std::string hdb = folder_.Path() + "/program.hdb";
    ASSERT_EQ(file.Save(hdb.c_str(), 1), 1);
    const size_t others = TempFileCount();
    for (const std::string& chosen : {plain, hdb}) {
        SCOPED_TRACE(chosen);
        ui_.Clear();
        uint32_t accepted = 1;
        {
            const fwtest::FileSizeLimit limit(0x800);
            accepted = dlg_.OpenBinFile(C_CLString(chosen));
        }
        EXPECT_EQ(accepted, 0u);
        EXPECT_EQ(Texts(), std::vector<std::string>{
                               "The file is failed, please checked!\nThe temporary folder " +
                               platform::PrivateTempDir() + " cannot take the program's working copy (" +
                               std::strerror(EFBIG) + ")."});
        EXPECT_TRUE(agent().GetTempFilePath().empty());
        EXPECT_EQ(TempFileCount(), others);
    }
}

TEST_F(OpenFile, SecurityByteFollowsTheMode) {
    Bytes secured = Image(0x1000);
    secured[0x10] = 0x00;
    const std::string chosen = Write("secured.bin", secured);
    // Off-line: secure is on and locked, since the body does not let the user switch it off.
    ASSERT_EQ(dlg_.OpenBinFile(C_CLString(chosen)), 1u);
    EXPECT_EQ(agent().GetSecureEnable(), 0);
    EXPECT_EQ(agent().GetSecureAction(), 1);
    EXPECT_EQ(agent().GetBinFileHasSecureEnable(), 1);
    // On-line: the user is asked and may switch it off.
    agent().SetOnlineModeEnable(1);
    ui_.Clear();
    ui_.Answer(platform::IDYES);
    ASSERT_EQ(dlg_.OpenBinFile(C_CLString(chosen)), 1u);
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text.rfind("Your binary file offset : 0x0010 data is not 0xFF", 0), 0u);
    EXPECT_EQ(agent().GetSecureEnable(), 1);
    EXPECT_EQ(agent().GetSecureAction(), 0);
    EXPECT_EQ(agent().GetBinFileHasSecureEnable(), 0);
}

TEST_F(OpenFile, OptionToolTagAndCheckPatternOnTheBitReversedCopy) {
    UseBody(kBodyZT8);
    platform::RecordingLauncher launcher;
    platform::ScopedLauncher useLauncher(launcher);
    Bytes image = Image(0x1000);
    image[0x20] = 0x5A;  // the same either way round
    const std::string untagged = Write("untagged.bin", image);
    const char kConvert[] =
        "The binary file must be converted with \"ZT200A/B/C Option Tool\" before programming into OTP!";
    const std::string tool = fwtests::ProgramFolder() + "ZT200_OptionTool/ZT200_OptionTool";

    // The tool is missing: the user is told where it should be.
    EXPECT_EQ(dlg_.OpenBinFile(C_CLString(untagged)), 0u);
    ASSERT_EQ(ui_.Messages().size(), 2u);
    EXPECT_EQ(ui_.Messages()[0].text, kConvert);
    EXPECT_NE(ui_.Messages()[1].text.find(tool), std::string::npos);
    EXPECT_TRUE(launcher.Starts().empty());
    // With the tool, it is started with the bit-reversed image, in a file of its own that stays
    // when the refusal takes the working copy away.
    fs::create_directories(fs::path(tool).parent_path());
    fwtest::WriteFile(tool, "#!/bin/true\n");
    ui_.Clear();
    EXPECT_EQ(dlg_.OpenBinFile(C_CLString(untagged)), 0u);
    ASSERT_EQ(launcher.Starts().size(), 1u);
    ASSERT_EQ(launcher.Starts()[0].argv.size(), 2u);
    EXPECT_EQ(launcher.Starts()[0].argv[0], tool);
    const std::string converted = launcher.Starts()[0].argv[1];
    EXPECT_EQ(converted.rfind(platform::PrivateTempDir(), 0), 0u) << converted;
    Bytes reversedImage = image;
    for (uint8_t& b : reversedImage) {
        b = Reversed(b);
    }
    EXPECT_EQ(fwtest::ReadBytes(converted), reversedImage);
    EXPECT_TRUE(agent().GetTempFilePath().empty());
    fs::remove(converted);

    // Tagged (the tag bytes as they read after the bit reversal), but the pattern is missing.
    image[0x818] = Reversed(0x03);
    image[0x819] = Reversed(0x18);
    image[0x20] = 0x00;
    ui_.Clear();
    EXPECT_EQ(dlg_.OpenBinFile(C_CLString(Write("nopattern.bin", image))), 0u);
    EXPECT_EQ(Texts(),
              std::vector<std::string>{"The binary file is not Quorvane' format, please contact with us!"});
    // Tagged with the pattern: accepted, the working copy bit-reversed.
    image[0x20] = 0x5A;
    ui_.Clear();
    const std::string tagged = Write("tagged.bin", image);
    EXPECT_EQ(dlg_.OpenBinFile(C_CLString(tagged)), 1u);
    EXPECT_TRUE(ui_.Messages().empty());
    Bytes reversed = image;
    for (uint8_t& b : reversed) {
        b = Reversed(b);
    }
    ExpectWorkingCopy(tagged, reversed);
    EXPECT_EQ(launcher.Starts().size(), 1u);
}

TEST_F(OpenFile, HdbFilesGiveTheirImageBodyAndUniqueID) {
    const Bytes image = Image(0x1000);
    const std::string bin = Write("program.bin", image);
    // The ID 0x123456 of three bytes, least significant byte first at header byte 0x56.
    const auto makeHdb = [&](const std::string& name, const char* body, bool uniqueID, uint8_t length) {
        C_QVHeaderBinFile hdb;
        hdb.SetBinFilePath(bin.c_str());
        hdb.GetHeader().SetBodyName(body);
        const uint32_t data[2] = {0x00123456, 0};
        hdb.SetChipOption(uniqueID ? 1 : 0, 0x1234, data, length);
        const std::string path = folder_.Path() + "/" + name;
        EXPECT_EQ(hdb.Save(path.c_str(), 1), 1);
        return path;
    };

    const size_t others = TempFileCount();
    const std::string good = makeHdb("good.hdb", "ZT9", true, 3);
    ASSERT_EQ(dlg_.OpenBinFile(C_CLString(good)), 1u);
    EXPECT_TRUE(ui_.Messages().empty());
    EXPECT_EQ(agent().GetIsHDBFile(), 1);
    ExpectWorkingCopy(good, image);
    C_FusewrightAgent::UniqueIDData id{};
    agent().GetUniqueIDData(id);
    EXPECT_EQ(id[0], 1u);
    EXPECT_EQ(id[1], 0x1234u);
    EXPECT_EQ(id[4], 3u);
    EXPECT_EQ(CFusewrightDlg::UniqueIDSerialText(id), "FFFFFFFFFF123456");

    struct Case {
        const char* what;
        std::string path;
        const char* text;
    };
    const Case cases[] = {
        {"empty body field", makeHdb("nobody.hdb", "", false, 0),
         "Body incorrect, please checked body information!\nSelect body: ZT9\nResource body: "},
        {"unique ID without length", makeHdb("nolength.hdb", "ZT9", true, 0),
         "The HDB file is incorrect, please use the newer IDE to rebuild it or contact with Quorvane!"},
    };
    for (const Case& c : cases) {
        ui_.Clear();
        EXPECT_EQ(dlg_.OpenBinFile(C_CLString(c.path)), 0u) << c.what;
        EXPECT_EQ(Texts(), std::vector<std::string>{c.text}) << c.what;
        EXPECT_TRUE(agent().GetTempFilePath().empty()) << c.what;
    }
    EXPECT_EQ(TempFileCount(), others);
}

TEST_F(OpenFile, LoadFileAndLoadMtpFileCommands) {
    const std::string good = Write("good.bin", Image(0x1000));
    const std::string bad = Write("bad.bin", Image(0x1001));
    ui_.AnswerDialog(good);
    dlg_.OnBtnSelectFile();
    ASSERT_EQ(ui_.Dialogs().size(), 1u);
    EXPECT_EQ(
        ui_.Dialogs()[0].filter,
        "HDB Files (*.hdb)|*.hdb|Binary Files (*.bin)|*.bin|TSK Files (*.tsk)|*.tsk|All Files (*.*)|*.*||");
    EXPECT_EQ(ui_.Dialogs()[0].defaultExtension, "hdb");
    EXPECT_EQ(std::string(agent().GetFilePath()), good);
    EXPECT_EQ(agent().GetProgramAction(), 1);
    ui_.AnswerDialog(bad);
    dlg_.OnBtnSelectFile();
    EXPECT_TRUE(agent().GetFilePath().empty());
    ui_.AnswerDialog(std::nullopt);
    dlg_.OnBtnSelectFile();
    EXPECT_TRUE(agent().GetFilePath().empty());

    // MTP files up to the body's block-information size.
    const std::string fits = Write("fits.bin", Bytes(0x100, 1));
    const std::string over = Write("over.bin", Bytes(0x101, 1));
    ui_.Clear();
    ui_.AnswerDialog(fits);
    dlg_.OnBtnSelectBlkInfoFile();
    EXPECT_EQ(std::string(agent().GetBlockInformationFilePath()), fits);
    ui_.AnswerDialog(std::nullopt);
    dlg_.OnBtnSelectBlkInfoFile();
    EXPECT_TRUE(agent().GetBlockInformationFilePath().empty());
    ui_.AnswerDialog(over);
    dlg_.OnBtnSelectBlkInfoFile();
    EXPECT_TRUE(agent().GetBlockInformationFilePath().empty());
    EXPECT_EQ(Texts(),
              std::vector<std::string>{"Fail to load MTP/Block Info. file.\nError code: 0xA0000123"});
}

// Load File through the Qt service, its dialog closed as a native one closes, on a name for which no
// file is found: the name is refused over the dialog, the dialog comes back with it, and a Cancel
// there leaves the program already loaded as it was, without a word from the window.
TEST_F(OpenFile, LoadFileOfANameWithoutAFileKeepsTheLoadedProgram) {
    const std::string good = Write("good.bin", Image(0x1000));
    ui_.AnswerDialog(good);
    dlg_.OnBtnSelectFile();
    ASSERT_EQ(std::string(agent().GetFilePath()), good);
    const std::string working(agent().GetTempFilePath());
    ASSERT_FALSE(working.empty());
    const QString missing = QDir::cleanPath(QString::fromStdString(folder_.Path() + "/missing"));
    // In a child process: the dialog's event loop paints, and Qt paints with threads of a pool that
    // stay, which a test that forks later would copy without them, its painting left waiting.
    const int exitCode = fwtest::ExitCodeWithin(120, [&] {
        platform::qt::QtUiService qt;
        platform::ScopedUiService useQt(qt);
        const fwtest::ModalSteps steps(
            {fwtest::CloseAsNative(missing), fwtest::Press(QMessageBox::Ok), fwtest::Cancel()});
        dlg_.OnBtnSelectFile();
        EXPECT_TRUE(steps.Done());
        EXPECT_EQ(steps.Met().mid(1),
                  (QStringList{"box missing\nFile not found.\nPlease verify the correct file name was given.",
                               "dialog " + missing}));
        EXPECT_EQ(std::string(agent().GetFilePath()), good);
        EXPECT_EQ(std::string(agent().GetTempFilePath()), working);
        EXPECT_EQ(fwtest::ReadBytes(working), Image(0x1000));
        EXPECT_EQ(agent().GetProgramAction(), 1);
        return 0;
    });
    EXPECT_EQ(exitCode, 0);
}

// After any refusal nothing is loaded: no working copy for a download to fall back on and no
// program path, whether Load File or the mode switch's second look refused the file. An HDB file
// that does not decode is refused as such, never taken as a plain image.
TEST_F(OpenFile, RefusedFilesLeaveNothingLoaded) {
    const std::string good = Write("good.bin", Image(0x1000));
    Bytes mixed = Image(0x1000);
    mixed[0xF05] = 0x01;
    C_QVHeaderBinFile hdb;
    hdb.SetBinFilePath(good.c_str());
    hdb.GetHeader().SetBodyName("ZT9");
    const std::string saved = folder_.Path() + "/saved.hdb";
    ASSERT_EQ(hdb.Save(saved.c_str(), 1), 1);
    // One bit inside the zipped image: past the chunk header (8 bytes), the archive's local header
    // (30 and the name "good.bin") and the cipher header (12).
    Bytes flipped = fwtest::ReadBytes(saved);
    const Bytes binId = {'b', 'i', 'n', ' '};
    const auto bin = std::search(flipped.begin(), flipped.end(), binId.begin(), binId.end());
    ASSERT_LT(bin + 70, flipped.end());
    bin[8 + 30 + 8 + 12 + 4] ^= 0x08;
    const Bytes whole = fwtest::ReadBytes(saved);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() - 100));
    Bytes renamed = whole;
    renamed[0] = 'S';
    const char kHdbIncorrect[] =
        "The HDB file is incorrect, please use the newer IDE to rebuild it or contact with Quorvane!";
    struct Case {
        const char* what;
        std::string path;
        const char* text;
    };
    const Case cases[] = {
        {"one byte over the code size", Write("long.bin", Image(0x1001)),
         "The input binary size : 0x1001 byte  is over Bin file size : 0x1000 byte , please check!"},
        {"data in the reserved area", Write("mixed.bin", mixed),
         "Error , reserved area : 0xf00 ~ 0xf0f can not fill data ,please check again!"},
        {"an HDB file with one bit flipped", Write("flipped.hdb", flipped), kHdbIncorrect},
        {"an HDB file cut short", Write("cut.hdb", cut), kHdbIncorrect},
        // Files that name themselves HDB files are never plain images.
        {"an HDB file with its first byte changed", Write("siff.hdb", renamed), kHdbIncorrect},
        {"an HDB file cut to its first four bytes",
         Write("riff.hdb", Bytes(whole.begin(), whole.begin() + 4)), kHdbIncorrect},
        {"a RIFF file of another form",
         Write("sound.wav", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}), kHdbIncorrect},
    };
    const size_t others = TempFileCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_.AnswerDialog(good);
        dlg_.OnBtnSelectFile();
        ASSERT_EQ(std::string(agent().GetFilePath()), good);
        ASSERT_FALSE(agent().GetTempFilePath().empty());
        ui_.Clear();
        ui_.AnswerDialog(c.path);
        dlg_.OnBtnSelectFile();
        EXPECT_EQ(Texts(), std::vector<std::string>{c.text});
        EXPECT_TRUE(agent().GetFilePath().empty());
        EXPECT_TRUE(agent().GetTempFilePath().empty());
        EXPECT_EQ(agent().GetIsHDBFile(), 0);
        EXPECT_EQ(TempFileCount(), others);
    }

    // The mode switch opens the program file again; one that no longer passes is dropped too.
    ui_.AnswerDialog(good);
    dlg_.OnBtnSelectFile();
    ASSERT_EQ(std::string(agent().GetFilePath()), good);
    WriteBytes(good, Image(0x1001));
    ui_.Clear();
    dlg_.OnMenuBtnOnLineMode();
    EXPECT_TRUE(agent().GetFilePath().empty());
    EXPECT_TRUE(agent().GetTempFilePath().empty());
    EXPECT_EQ(TempFileCount(), others);
}

// A file far larger than any body's memory is refused from its size: nothing of it is read or
// copied (a read of its 6 GB would not fit in memory), and no working copy is made. So is an HDB
// file whose image entry gives 256 MiB (a few hundred kilobytes of deflated zeros): nothing of it is
// inflated. An HDB file of 6 GB whose header claims nearly 4 GB of zeros is refused as damaged
// without its zeros being read. Each is refused in a child that must read less than 8 MB and grow by
// less than 64 MB, and the window does the same. Where the file system hides the holes, the zeros
// must be read: that case is skipped, and the test says so once the others have run.
TEST_F(OpenFile, HugeFilesAreRefusedFromTheirSize) {
    const std::string huge = folder_.Path() + "/huge.bin";
    { std::ofstream(huge, std::ios::binary).put('\x5A'); }
    fs::resize_file(huge, uint64_t{6} << 30);  // sparse: no disk space is taken

    const std::string bomb = folder_.Path() + "/bomb.hdb";
    {
        C_RiffFile riff;
        C_QVBinaryHeader header;
        header.SetBodyName("ZT9");
        const uint32_t size = uint32_t{256} << 20;  // zeros: both image checksums are 0
        ASSERT_EQ(header.WriteHeaderChunk(riff, 0, 0, 1, 0, 0), 1);
        ASSERT_EQ(
            engine::AddChunkData(riff, "bin ",
                                 fwtest::ZipOfDeflated("bomb.bin", fwtest::DeflatedZerosOfSize(size), size)),
            1);
        ASSERT_EQ(riff.Save(bomb.c_str(), "QHDB"), 1);
    }
    const std::string claims = folder_.Path() + "/claims.hdb";
    WriteBytes(claims, Bytes{'R', 'I', 'F', 'F', 0xF0, 0xFF, 0xFF, 0xFF, 'Q', 'H', 'D', 'B'});
    fs::resize_file(claims, uint64_t{6} << 30);

    const char kHdbIncorrect[] =
        "The HDB file is incorrect, please use the newer IDE to rebuild it or contact with Quorvane!";
    struct Case {
        const char* what;
        std::string path;
        std::string text;
        bool readsHoles;  // refused only once its zeros are passed over
    };
    const Case cases[] = {
        {"a plain image of 6 GB", huge,
         "The input binary size : 0x180000000 byte  is over Bin file size : 0x1000 byte , please check!",
         false},
        {"an HDB file whose image gives 256 MiB", bomb,
         "The input binary size : 0x10000000 byte  is over Bin file size : 0x1000 byte , please check!",
         false},
        {"an HDB file that claims 4 GB of zeros", claims, kHdbIncorrect, true},
    };
    const size_t others = TempFileCount();
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string hidden = c.readsHoles ? fwtest::WhyHolesAreHidden(c.path) : ""; !hidden.empty()) {
            skipped = std::string(c.what) + ": " + hidden;
            continue;
        }
        const auto open = [&] {
            return dlg_.OpenBinFile(C_CLString(c.path)) == 0 && Texts() == std::vector<std::string>{c.text};
        };
        EXPECT_EXIT(fwtest::ExitWithinMemoryAndReads(open, 64, 8), ::testing::ExitedWithCode(0), "");
        ui_.Clear();
        EXPECT_EQ(dlg_.OpenBinFile(C_CLString(c.path)), 0u);
        EXPECT_EQ(Texts(), std::vector<std::string>{c.text});
        EXPECT_TRUE(agent().GetTempFilePath().empty());
        EXPECT_EQ(TempFileCount(), others);
        ui_.Clear();
    }

    ui_.AnswerDialog(huge);
    dlg_.OnBtnSelectBlkInfoFile();
    EXPECT_TRUE(agent().GetBlockInformationFilePath().empty());
    EXPECT_EQ(Texts(),
              std::vector<std::string>{"Fail to load MTP/Block Info. file.\nError code: 0xA0000123"});
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
}

// The option tool converts the file the user can open again: the user's own file when the body
// takes the image as it is, the working copy only when that differs from it.
TEST_F(OpenFile, OptionToolGetsTheUsersOwnFile) {
    UseBody("[DeviceInfo]\nDeviceName=ZT7\nNeedCheckBinTag=1\n[CodeInfo]\nCodeSize=0x1000\n");
    platform::RecordingLauncher launcher;
    platform::ScopedLauncher useLauncher(launcher);
    const std::string tool = fwtests::ProgramFolder() + "ZT200_OptionTool/ZT200_OptionTool";
    fs::create_directories(fs::path(tool).parent_path());
    fwtest::WriteFile(tool, "#!/bin/true\n");
    const std::string untagged = Write("untagged.bin", Image(0x1000));
    EXPECT_EQ(dlg_.OpenBinFile(C_CLString(untagged)), 0u);
    ASSERT_EQ(launcher.Starts().size(), 1u);
    EXPECT_EQ(launcher.Starts()[0].argv, (std::vector<std::string>{tool, untagged}));
    fs::remove_all(fs::path(tool).parent_path());
}

// The option tool runs in the folder of the file the user chose, where a copy it names without a
// folder goes: never in its own folder of the installation. That holds when it gets a private copy
// (the bit-reversed image, the image of an HDB file) and when a mode switch checks the file that
// Load File took earlier and that has changed since.
TEST_F(OpenFile, OptionToolStartsInTheChosenFilesFolder) {
    const std::string tool = fwtests::ProgramFolder() + "ZT200_OptionTool/ZT200_OptionTool";
    fs::create_directories(fs::path(tool).parent_path());
    fwtest::WriteFile(tool, "#!/bin/true\n");
    constexpr char kZT7[] = "[DeviceInfo]\nDeviceName=ZT7\nNeedCheckBinTag=1\n[CodeInfo]\nCodeSize=0x1000\n";
    constexpr char kZT6[] =
        "[DeviceInfo]\nDeviceName=ZT6\nSupportHDBFile=1\nNeedCheckBinTag=1\n[CodeInfo]\nCodeSize=0x1000\n";
    using Switch = void (CFusewrightDlg::*)();
    struct Case {
        const char* what;
        const char* body;
        const char* name;   // an HDB file of the body when it ends in ".hdb"
        Switch modeSwitch;  // run after Load File took the tagged file and it lost its tag
    };
    const Case cases[] = {
        {"plain image", kZT7, "program.bin", nullptr},
        {"bit-reversed plain image", kBodyZT8, "program.bin", nullptr},
        {"HDB file", kZT6, "program.hdb", nullptr},
        {"on-line switch", kZT7, "program.bin", &CFusewrightDlg::OnMenuBtnOnLineMode},
        {"off-line switch, HDB file", kZT6, "program.hdb", &CFusewrightDlg::OnMenuBtnOffLineMode},
    };
    int n = 0;
    for (const Case& c : cases) {
        platform::RecordingLauncher launcher;
        platform::ScopedLauncher useLauncher(launcher);
        UseBody(c.body);
        const std::string folder = folder_.Path() + "/chosen" + std::to_string(n++);
        fs::create_directories(folder);
        const std::string chosen = folder + "/" + c.name;
        const bool hdb = fs::path(chosen).extension() == ".hdb";
        const auto put = [&](bool tagged) {
            Bytes image = Image(0x1000);
            if (tagged) {
                image[0x818] = 0x03;
                image[0x819] = 0x18;
            }
            if (!hdb) {
                WriteBytes(chosen, image);
                return;
            }
            const std::string packed = Write("packed.bin", image);
            C_QVHeaderBinFile file;
            file.SetBinFilePath(packed.c_str());
            file.GetHeader().SetBodyName(std::string(agent().GetBodyName()).c_str());
            EXPECT_EQ(file.Save(chosen.c_str(), 1), 1) << c.what;
            fs::remove(packed);
        };
        put(c.modeSwitch != nullptr);
        ui_.Clear();
        ui_.AnswerDialog(chosen);
        dlg_.OnBtnSelectFile();
        if (c.modeSwitch != nullptr) {
            ASSERT_EQ(std::string(agent().GetFilePath()), chosen)
                << c.what << ": " << ::testing::PrintToString(Texts());
            EXPECT_TRUE(launcher.Starts().empty()) << c.what;
            put(false);
            ui_.Clear();
            (dlg_.*c.modeSwitch)();
        }
        ASSERT_EQ(launcher.Starts().size(), 1u) << c.what << ": " << ::testing::PrintToString(Texts());
        EXPECT_EQ(launcher.Starts()[0].argv[0], tool) << c.what;
        EXPECT_EQ(launcher.Starts()[0].workingFolder, folder) << c.what;
    }
    fs::remove_all(fs::path(tool).parent_path());
}

}  // namespace
