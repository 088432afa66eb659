// The writer board file and the body list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/actions/USBWriterInfo.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/TempDir.h"
#include "platform/testing/FileSizeLimit.h"

namespace {

using enginetest::WriteFile;

// Writes small INI files into a temporary folder, loads them through C_USBWriterInfo and compares
// what it then holds. The board tests read boards back by index or by Version, with their clock
// entries; the body tests add, reload or retry body files and look at both the bodies and the name
// list that this helper copies out. Bodies and names are kept apart: a reload replaces the bodies
// while the names stay, and a body from an encrypted file adds no name. A FileSizeLimit in an
// inner block makes deciphering fail just for that block.
std::vector<std::string> Names(const C_USBWriterInfo& info) {
    C_CLElementArray<C_CLString> names;
    names.Add(C_CLString("stale"));  // emptied first
    info.GetDeviceNameList(names);
    return enginetest::Texts(names);
}

// The sections stand in the file as BoardB, then BoardA, so the order checked here can come only
// from the Board00 and Board01 keys.
TEST(WriterBoardFile, BoardsInIndexOrder) {
    enginetest::TestFolder folder;
    const std::string path = folder / "WriterInfo.cfg";
    WriteFile(path,
              "[SupportBoard]\nBoardNum=2\nBoard00=BoardA\nBoard01=BoardB\n"
              "[BoardB]\nVersion=QV-B\n[BoardA]\nVersion=QV-A\nSupportClockFreqNum=1\nSupportClockFreq00="
              "1000,1,1 kHz\n");
    C_USBWriterInfo info;
    info.LoadWriterInfoFile(path.c_str());
    ASSERT_EQ(info.GetBoardCount(), 2);
    EXPECT_STREQ(info.GetBoard(0)->Version, "QV-A");
    EXPECT_STREQ(info.GetBoard(1)->Version, "QV-B");
    EXPECT_EQ(info.GetBoard(0)->clocks.GetCount(), 1);
    EXPECT_EQ(info.GetBoard(1)->clocks.GetCount(), 0);
    // An index past the end or below zero gives null, so a caller has to test the result before
    // using it.
    EXPECT_EQ(info.GetBoard(2), nullptr);
    EXPECT_EQ(info.GetBoard(-1), nullptr);
    // The search goes by the Version value, not by the section name BoardB, and it heeds letter
    // case.
    EXPECT_EQ(info.FindBoard("QV-B"), info.GetBoard(1));
    EXPECT_EQ(info.FindBoard("qv-b"), nullptr);

    // A second file replaces the boards; one without BoardNum has none.
    WriteFile(path, "[SupportBoard]\nBoard00=BoardA\n[BoardA]\nVersion=QV-A\n");
    // Board00 is still listed, but without BoardNum the count reads as 0; the two boards of the
    // first load are gone as well.
    info.LoadWriterInfoFile(path.c_str());
    EXPECT_EQ(info.GetBoardCount(), 0);
}

TEST(WriterBoardFile, ClockEntries) {
    // A value is read as clock, setting and label. With two pieces the second is the label and the
    // setting is 0; a lone piece is the label and both numbers are 0. The setting keeps 16 bits,
    // so 0x10007 gives 7, and the label keeps 31 characters, which cuts the last case right after
    // "thirty-one".
    const struct {
        const char* value;
        uint32_t clock;
        uint16_t setting;
        const char* text;
    } cases[] = {
        {"24000000,3,24 MHz", 24000000, 3, "24 MHz"},
        {"0x16E3600,0x0003,24MHz", 24000000, 3, "24MHz"},
        {"0x12345,0x10007,x", 0x12345, 7, "x"},
        {"8000000,8 MHz", 8000000, 0, "8 MHz"},
        {"just a label", 0, 0, "just a label"},
        {"1,2,a label of more than thirty-one characters", 1, 2, "a label of more than thirty-one"},
    };
    enginetest::TestFolder folder;
    const std::string path = folder / "WriterInfo.cfg";
    std::string text = "[SupportBoard]\nBoardNum=1\nBoard00=B\n[B]\nSupportClockFreqNum=" +
                       std::to_string(std::size(cases)) + "\n";
    // The fixed 0 before the index gives two-digit keys such as SupportClockFreq05 while the index
    // has one digit, so the table can hold ten rows at most.
    for (size_t i = 0; i < std::size(cases); ++i) {
        text += "SupportClockFreq0" + std::to_string(i) + "=" + cases[i].value + "\n";
    }
    WriteFile(path, text);
    C_USBWriterInfo info;
    info.LoadWriterInfoFile(path.c_str());
    ASSERT_EQ(info.GetBoardCount(), 1);
    const auto& clocks = info.GetBoard(0)->clocks;
    // Stops the test before the loop below would dereference an entry that is not there.
    ASSERT_EQ(clocks.GetCount(), static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const tagWriterClockFreq* entry = clocks.GetAt(static_cast<int>(i));
        EXPECT_EQ(entry->clock, cases[i].clock) << cases[i].value;
        EXPECT_EQ(entry->setting, cases[i].setting) << cases[i].value;
        EXPECT_STREQ(entry->text, cases[i].text) << cases[i].value;
    }
}

// Counts from the file are cut before they become loops of billions of look-ups.
TEST(WriterBoardFile, HugeCountsAreCut) {
    enginetest::TestFolder folder;
    const std::string path = folder / "WriterInfo.cfg";
    WriteFile(path, "[SupportBoard]\nBoardNum=2000000000\nBoard00=B\n[B]\nSupportClockFreqNum=2000000000\n");
    C_USBWriterInfo info;
    info.LoadWriterInfoFile(path.c_str());
    // The file names one board and no clock line at all, yet both counts reach their bounds: a
    // counted entry whose key is missing still takes a place.
    EXPECT_EQ(info.GetBoardCount(), C_USBWriterInfo::kMaxBoards);
    EXPECT_EQ(info.GetBoard(0)->clocks.GetCount(), C_USBWriterInfo::kMaxClockEntries);
    // The log text spells the bound out, so a change of kMaxBoards has to be carried over to this
    // string.
    EXPECT_NE(enginetest::LogText().find("BoardNum = 2000000000 cut to 256"), std::string::npos);
}

TEST(BodyList, ReloadKeepsTheNamesAndReplacesTheBodies) {
    enginetest::TestFolder folder;
    WriteFile(folder / "A.dev", "[DeviceInfo]\nBoardID=1\n");
    WriteFile(folder / "B.dev", "[DeviceInfo]\nBoardID=2\n");
    C_USBWriterInfo info;
    EXPECT_EQ(info.ReloadDeviceInfoFile((folder / "A.dev").c_str()), 1);
    EXPECT_EQ(info.ReloadDeviceInfoFile((folder / "B.dev").c_str()), 1);
    // The second reload dropped the body of A.dev and left B.dev at index 0, while the name list
    // below keeps both.
    ASSERT_EQ(info.GetDaughterBoardCount(), 1);
    EXPECT_EQ(info.GetDaughterBoard(0)->GetBoardID(), 2);
    EXPECT_EQ(info.GetDaughterBoard(1), nullptr);
    EXPECT_EQ(Names(info), (std::vector<std::string>{"A.dev", "B.dev"}));
}

// A missing body file still gives a body (indices and the name list rely on it); an encrypted
// one gives a body without a name.
TEST(BodyList, MissingAndEncryptedBodies) {
    enginetest::ScopedCipherSettings settings;
    enginetest::TestFolder folder;
    WriteFile(folder / "SEALED.dev", enginetest::SealedText("[DeviceInfo]\nBoardID=3\n"));
    C_USBWriterInfo info;
    // The missing file returns non-zero and still takes index 0; the sealed one returns 0 and
    // follows at index 1.
    EXPECT_NE(info.AddDeviceInfoFile((folder / "GONE.dev").c_str()), 0u);
    EXPECT_EQ(info.AddDeviceInfoFile((folder / "SEALED.dev").c_str()), 0u);
    ASSERT_EQ(info.GetDaughterBoardCount(), 2);
    EXPECT_EQ(info.GetDaughterBoard(0)->GetLoadStatus(), BodyFileStatus::Missing);
    // The 3 stands only inside the sealed text, so this shows that the file was deciphered and
    // parsed.
    EXPECT_EQ(info.GetDaughterBoard(1)->GetBoardID(), 3);
    EXPECT_EQ(Names(info), (std::vector<std::string>{"GONE.dev"}));
}

// A folder: WriterInfo.cfg and the ".dev" files found without regard to letter case, in name
// order, without changing the current folder; the names accumulate over loads.
TEST(BodyList, LoadAFolder) {
    enginetest::TestFolder folder;
    WriteFile(folder / "writerinfo.CFG", "[SupportBoard]\nBoardNum=1\nBoard00=B\n[B]\nVersion=QV-1\n");
    WriteFile(folder / "b.dev", "[DeviceInfo]\nBoardID=2\n");
    WriteFile(folder / "A.DEV", "[DeviceInfo]\nBoardID=1\n");
    // Its name contains ".dev" but does not end with it; were it taken, the body count below would
    // be 3.
    WriteFile(folder / "c.dev.bak", "[DeviceInfo]\nBoardID=9\n");
    WriteFile(folder / "notes.txt", "");
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    C_USBWriterInfo info;
    // The 1 is not a number of bodies, since this load gives two.
    EXPECT_EQ(info.Load(folder.Path().c_str()), 1);
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, before);
    ASSERT_EQ(info.GetBoardCount(), 1);
    EXPECT_STREQ(info.GetBoard(0)->Version, "QV-1");
    ASSERT_EQ(info.GetDaughterBoardCount(), 2);
    EXPECT_EQ(info.GetDaughterBoard(0)->GetBoardID(), 1);
    EXPECT_EQ(info.GetDaughterBoard(1)->GetBoardID(), 2);
    // Loading the same folder again replaces the two bodies but appends their names, which leaves
    // two bodies and four names.
    info.Load(folder.Path().c_str());
    EXPECT_EQ(info.GetDaughterBoardCount(), 2);
    EXPECT_EQ(Names(info), (std::vector<std::string>{"A.DEV", "b.dev", "A.DEV", "b.dev"}));
}

// A description that could not be deciphered, for a cause that passes (a temporary folder that
// cannot take the copy) or one that stays (another password), is no plain file: the next
// selection that deciphers it gives the body, and the name list never holds it.
TEST(BodyList, ABodyNotDecipheredOnceIsReadByTheNextSelection) {
    enginetest::ScopedCipherSettings settings;
    enginetest::TestFolder folder;
    WriteFile(folder / "SEALED.dev", enginetest::SealedText("[DeviceInfo]\nBoardID=3\nDeviceName=ZT9S\n"));
    WriteFile(folder / "OTHER.dev", enginetest::SealedText("[DeviceInfo]\nBoardID=4\n", "OtherPass-1"));
    C_USBWriterInfo info;
    {
        // The deciphered text has 39 bytes, so a copy cannot be written under a limit of 16. The
        // sealed files are written before this block because the limit would stop them too.
        const fwtest::FileSizeLimit limit(16);
        // Reload returns 1 even though nothing could be read; the failure shows in the status of
        // the body.
        EXPECT_EQ(info.ReloadDeviceInfoFile((folder / "SEALED.dev").c_str()), 1);
    }
    ASSERT_EQ(info.GetDaughterBoardCount(), 1);
    // This pointer is used up to the next reload, which replaces the bodies; the checks after it
    // fetch body 0 again.
    const C_WriterDaughterBoardInfo* unread = info.GetDaughterBoard(0);
    EXPECT_EQ(unread->GetLoadStatus(), BodyFileStatus::NotDeciphered);
    EXPECT_EQ(unread->GetDecipherFailure().cause, engine::DecipherCause::TemporaryFolder);
    EXPECT_EQ(unread->GetBoardID(), 0) << "every value is its default";
    EXPECT_EQ(engine::BodyUnreadText("SEALED", unread->GetDecipherFailure()),
              "The description of body SEALED cannot be read: the temporary folder " +
                  platform::PrivateTempDir() + " cannot take its deciphered copy (" + std::strerror(EFBIG) +
                  ").");
    info.ReloadDeviceInfoFile((folder / "OTHER.dev").c_str());
    EXPECT_EQ(info.GetDaughterBoard(0)->GetDecipherFailure().cause, engine::DecipherCause::Refused);
    EXPECT_EQ(Names(info), std::vector<std::string>{});

    // The same file as at first, now outside the limit: the earlier failure is not remembered
    // against it.
    info.ReloadDeviceInfoFile((folder / "SEALED.dev").c_str());
    ASSERT_EQ(info.GetDaughterBoardCount(), 1);
    EXPECT_EQ(info.GetDaughterBoard(0)->GetLoadStatus(), BodyFileStatus::LoadedFromDecrypted);
    EXPECT_EQ(info.GetDaughterBoard(0)->GetBoardID(), 3);
    EXPECT_EQ(Names(info), std::vector<std::string>{});
}

// A folder's body that could not be deciphered is found by its file's name and read again in
// vain while the cause lasts; read, it is appended once and the bodies there stay in place.
TEST(BodyList, AnUndecipheredBodyOfAFolderIsReadAgain) {
    enginetest::ScopedCipherSettings settings;
    enginetest::TestFolder folder;
    WriteFile(folder / "A.dev", "[DeviceInfo]\nBoardID=1\n");
    WriteFile(folder / "ZT9S.dev", enginetest::SealedText("[DeviceInfo]\nBoardID=3\nDeviceName=ZT9S/X\n"));
    C_USBWriterInfo info;
    {
        // A.dev is plain and needs no deciphered copy, so the limit leaves it readable and stops
        // ZT9S.dev alone.
        const fwtest::FileSizeLimit limit(16);
        info.Load(folder.Path().c_str());
    }
    ASSERT_EQ(info.GetDaughterBoardCount(), 2);
    const C_WriterDaughterBoardInfo* first = info.GetDaughterBoard(0);
    C_WriterDaughterBoardInfo* unread = info.GetDaughterBoard(1);
    // The body of A.dev was read, so it is not found here although it is in the list; an empty
    // name finds nothing either.
    EXPECT_EQ(info.FindUndecipheredBody("A"), nullptr);
    EXPECT_EQ(info.FindUndecipheredBody(""), nullptr);
    // The match is on the file's name without its extension, in either letter case. The device
    // name ZT9S/X cannot serve, as it lies in the text that was not deciphered.
    ASSERT_EQ(info.FindUndecipheredBody("zt9s"), unread);

    engine::DecipherFailure failure;
    {
        const fwtest::FileSizeLimit limit(16);
        // A retry that fails returns null, fills in the cause and leaves the list at two bodies.
        EXPECT_EQ(info.RetryUndecipheredBody(*unread, &failure), nullptr);
    }
    EXPECT_EQ(failure.cause, engine::DecipherCause::TemporaryFolder);
    EXPECT_EQ(info.GetDaughterBoardCount(), 2);

    const C_WriterDaughterBoardInfo* read = info.RetryUndecipheredBody(*unread, &failure);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(failure.cause, engine::DecipherCause::None);
    EXPECT_STREQ(read->GetDeviceNameText(), "ZT9S/X");
    ASSERT_EQ(info.GetDaughterBoardCount(), 3);
    // Pointers taken before the retry stay valid and keep their indices, because the body read
    // goes to the end instead of taking the place of the unread one.
    EXPECT_EQ(info.GetDaughterBoard(0), first);
    EXPECT_EQ(info.GetDaughterBoard(1), unread);
    EXPECT_EQ(info.GetDaughterBoard(2), read);
    // The unread body is still at index 1, but once its file has been read it is no longer offered
    // for a retry.
    EXPECT_EQ(info.FindUndecipheredBody("ZT9S"), nullptr) << "read since";
    EXPECT_EQ(Names(info), std::vector<std::string>{"A.dev"});
}

}  // namespace
