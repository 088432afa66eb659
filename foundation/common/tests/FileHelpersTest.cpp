/*
 * Checks the file, folder, temporary name and process helpers against the real file system. Most
 * tests work in a folder of their own, which the fixture provides along with short functions to
 * write and read files there. Results are judged by the return value and by what is on disk
 * afterwards, so a refused call must also leave files unchanged and nothing behind in the private
 * temporary folder. Messages to the user are caught by a recording service that is installed for
 * one scope. Some tests change state of the whole process, such as the file size limit or the
 * current folder, and have to restore it before they go on.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/common/FileHelpers.h"
#include "foundation/common/RiffFile.h"
#include "foundation/common/SumRV.h"
#include "platform/Module.h"
#include "platform/Profile.h"
#include "platform/TempDir.h"
#include "platform/UiService.h"
#include "platform/testing/Deadline.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace foundation;

class FileHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With an empty path, At would build names directly under the root of the file system, so
        // the test must stop here.
        ASSERT_FALSE(folder_.Path().empty());
        root_ = folder_.Path();
    }

    std::string At(const std::string& name) const { return root_ + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const {
        // The stream is a temporary and closes at the end of the statement, so the bytes are in
        // the file before the next call looks at it. An existing file is replaced.
        std::ofstream(At(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(At(name), std::ios::binary);
        // The empty braces stand for the end-of-stream iterator. A file that cannot be opened
        // reads as an empty text, so tests that need it to be absent ask for its existence
        // separately.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void SetModificationTime(const std::string& name, time_t seconds) const {
        // The first entry is the access time and the second the modification time. Both have whole
        // seconds, which keeps comparisons exact.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        // A failed ASSERT leaves only this function; the calling test goes on.
        ASSERT_EQ(utimensat(AT_FDCWD, At(name).c_str(), times, 0), 0);
    }

    fwtest::TestFolder folder_{"fw-filehelpers"};
    std::string root_;
};

// What the private temporary folder holds, to check that nothing is left behind.
std::vector<std::string> TempEntries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(platform::PrivateTempDir()))
        names.push_back(entry.path().filename());
    // Directory entries come in no fixed order, and the lists are compared as a whole.
    std::sort(names.begin(), names.end());
    return names;
}

// Bytes that differ from block to block, so a misplaced block shows.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // The fixed start value makes the bytes the same on each run, and a shorter pattern equals the
    // beginning of a longer one.
    uint32_t x = 12345;
    for (char& b : bytes) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very few
        // steps; bit 0 merely alternates.
        b = static_cast<char>(x >> 16);
    }
    return bytes;
}

TEST_F(FileHelpersTest, ExistenceAndSize) {
    Write("f.bin", "12345");
    fs::create_directory(At("folder"));
    EXPECT_EQ(FileExists(nullptr), 0);
    EXPECT_EQ(FileExists(""), 0);
    EXPECT_EQ(FileExists(At("folder").c_str()), 0);
    EXPECT_EQ(FileExists(At("missing").c_str()), 0);
    EXPECT_EQ(FileExists(At("f.bin").c_str()), 1);
    // A backslash is accepted as a separator, so paths written in the Windows manner find the same
    // file.
    EXPECT_EQ(FileExists((root_ + "\\f.bin").c_str()), 1);
    EXPECT_EQ(FileOpen(At("folder").c_str(), "rb"), nullptr);
    EXPECT_EQ(IsDirectory(At("folder").c_str()), 1);
    EXPECT_EQ(IsDirectory(At("f.bin").c_str()), 0);
    EXPECT_EQ(GetFileSizeByName(At("f.bin").c_str()), 5u);
    // A missing file gives 0, the same as an empty one; only FileExists tells them apart.
    EXPECT_EQ(GetFileSizeByName(At("missing").c_str()), 0u);
}

// A fifo (or a link to one) in a file's place is no file to read: every reader answers at once
// as for a file it cannot open, instead of waiting for the fifo's other end.
TEST_F(FileHelpersTest, AFifoIsNoFileToRead) {
    ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
    // The link's target is relative to the folder that holds the link, so it leads to the fifo
    // beside it.
    ASSERT_EQ(symlink("fifo", At("link").c_str()), 0);
    for (const std::string& path : {At("fifo"), At("link")}) {
        // Opening a fifo for reading normally blocks until a writer appears. The time limit turns
        // such a wait into a failed check instead of a test run that hangs.
        EXPECT_TRUE(fwtest::AnswersWithin(5, [&] {
            const char* p = path.c_str();
            uint32_t sum = 0;
            C_RiffFile riff;
            return FileOpen(p, "rb") == nullptr && FileOpen(p, "r+b") == nullptr && FileExists(p) == 0 &&
                   GetFileSizeByName(p) == 0 && C_SumRV::GetFileByteSum(p, &sum, 0, 0) == 0 &&
                   C_SumRV::GetFileWordSum(p, &sum, 0, 0) == 0 && !C_RiffFile::HasFormType(p, "WAVE") &&
                   riff.Open(p, "WAVE") == 0;
        })) << path;
    }
}

TEST_F(FileHelpersTest, ReadsInsideTheFileOnly) {
    Write("f.bin", "0123456789");
    const std::string path = At("f.bin");
    // The file has 10 bytes. Offset 6 with length 4 ends exactly at 10 and is allowed, while 7
    // with 4 ends at 11 and is refused. In 32 bits, 0xFFFFFFFF + 2 would wrap to 1 and look as if
    // it lay inside.
    const struct {
        uint32_t offset, length;
        const char* expected;  // null: refused
    } cases[] = {
        {0, 4, "0123"},  {6, 4, "6789"},   {0, 10, "0123456789"},
        {7, 4, nullptr}, {0, 11, nullptr}, {0xFFFFFFFFu, 2, nullptr},  // offset + length must not wrap
    };
    for (const auto& c : cases) {
        std::string buffer(c.length, '\0');
        const int result = ReadFileAt(path.c_str(), buffer.data(), c.offset, c.length);
        EXPECT_EQ(result, c.expected ? 1 : 0) << c.offset << "+" << c.length;
        if (c.expected) {
            EXPECT_EQ(buffer, c.expected);
        }
        // Reading the head is the case of offset 0, so both functions must agree on success and on
        // refusal.
        if (c.offset == 0) {
            EXPECT_EQ(ReadFileHead(path.c_str(), buffer.data(), c.length), result);
        }
    }
    char byte;
    EXPECT_EQ(ReadFileHead(At("missing").c_str(), &byte, 1), 0);
}

TEST_F(FileHelpersTest, PatchStaysInsideTheFile) {
    Write("f.bin", "0123456789");
    const std::string path = At("f.bin");
    // Replaces the last four bytes: 6 + 4 is exactly the size of 10, so the file does not grow.
    EXPECT_EQ(PatchFile(path.c_str(), 6, "ABCD", 4), 1);
    EXPECT_EQ(Read("f.bin"), "012345ABCD");
    // One byte beyond the end: refused, the file keeps its size and content.
    EXPECT_EQ(PatchFile(path.c_str(), 7, "WXYZ", 4), 0);
    EXPECT_EQ(Read("f.bin"), "012345ABCD");
    // The sum of offset and length would wrap to 1 in 32 bits, so the bounds check has to be done
    // without that overflow.
    EXPECT_EQ(PatchFile(path.c_str(), 0xFFFFFFFFu, "WX", 2), 0);
    EXPECT_EQ(PatchFile(At("missing").c_str(), 0, "A", 1), 0);
    // A patch must not create the file it was meant to change.
    EXPECT_FALSE(fs::exists(At("missing")));
}

TEST(FileHelpersBitsTest, ReversesEveryByte) {
    // Bit 0 changes places with bit 7, bit 1 with bit 6 and so on: 0x12 is 00010010 and becomes
    // 01001000, which is 0x48. 0xA5 reads the same from both ends.
    const struct {
        uint8_t in, out;
    } cases[] = {{0x01, 0x80}, {0x02, 0x40}, {0x12, 0x48}, {0xF0, 0x0F},
                 {0xA5, 0xA5}, {0x00, 0x00}, {0xFE, 0x7F}};
    for (const auto& c : cases) {
        uint8_t out = 0;
        EXPECT_EQ(ReverseBitOrder(&out, &c.in, 1), 1);
        EXPECT_EQ(out, c.out) << int(c.in);
    }
    uint8_t inPlace[] = {0x01, 0x12, 0xF0};
    // Source and destination may be the same buffer, so each byte has to be read before its place
    // is written.
    ReverseBitOrder(inPlace, inPlace, sizeof inPlace);
    EXPECT_EQ(inPlace[0], 0x80);
    EXPECT_EQ(inPlace[1], 0x48);
    EXPECT_EQ(inPlace[2], 0x0F);
}

TEST_F(FileHelpersTest, CopiesAndReversesAcrossBlocks) {
    const std::string original = Pattern(70000);  // three blocks, the last one short
    Write("a.bin", original);
    ASSERT_EQ(CopyFileReverseBits(At("a.bin").c_str(), At("b.bin").c_str()), 1);
    const std::string reversed = Read("b.bin");
    ASSERT_EQ(reversed.size(), original.size());
    // The first byte, the last byte of the first 32,768-byte block, the first byte of the second
    // block and the last byte of the file: the places where a block loop goes wrong first.
    for (size_t i : {size_t{0}, size_t{32767}, size_t{32768}, size_t{69999}}) {
        uint8_t expected;
        ReverseBitOrder(&expected, &original[i], 1);
        EXPECT_EQ(static_cast<uint8_t>(reversed[i]), expected) << i;
    }
    // Reversing twice gives back the original, which checks the bytes that the samples above leave
    // out.
    ASSERT_EQ(CopyFileReverseBits(At("b.bin").c_str(), At("c.bin").c_str()), 1);
    EXPECT_EQ(Read("c.bin"), original);
    ASSERT_EQ(CopyFileBytes(At("a.bin").c_str(), At("d.bin").c_str()), 1);
    EXPECT_EQ(Read("d.bin"), original);

    EXPECT_EQ(CopyFileBytes(At("missing").c_str(), At("e.bin").c_str()), 0);
    // The source has to be opened before the destination is created, or a missing source would
    // leave an empty file.
    EXPECT_FALSE(fs::exists(At("e.bin")));
    EXPECT_EQ(CopyFileBytes(At("a.bin").c_str(), At("no/such/folder").c_str()), 0);
    // Onto itself: refused rather than emptied.
    EXPECT_EQ(CopyFileReverseBits(At("a.bin").c_str(), (root_ + "\\a.bin").c_str()), 0);
    // Opening the destination for writing empties it, so the helper must notice that both paths
    // mean one file although they are spelled with different separators.
    EXPECT_EQ(Read("a.bin"), original);
}

// A reversed copy that fails names the system's error where the destination is at fault: it cannot
// be made, or the file system takes no more of it (here a limit on the size of the files this
// process writes, below the source's); a source that cannot be read blames no destination.
TEST_F(FileHelpersTest, AFailedReversedCopyGivesTheDestinationsError) {
    Write("a.bin", Pattern(70000));
    struct Case {
        const char* what;
        std::string source, destination;
        rlim_t sizeLimit;  // 0: none
        int copied, error;
    };
    // The source has 70,000 bytes, so a limit of 40,000 lets the first block through and stops the
    // copy inside the second. The failure therefore comes from a write and not from opening the
    // file.
    const Case cases[] = {
        {"copied", At("a.bin"), At("b.bin"), 0, 1, 0},
        {"a destination folder that does not exist", At("a.bin"), At("no/such.bin"), 0, 0, ENOENT},
        {"a destination that takes no more", At("a.bin"), At("c.bin"), 40000, 0, EFBIG},
        {"a source that does not exist", At("missing"), At("d.bin"), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The limit exists only in the case that asks for one, and only after the source has been
        // written in full.
        std::optional<fwtest::FileSizeLimit> limit;
        if (c.sizeLimit != 0) {
            limit.emplace(c.sizeLimit);
        }
        // The start value is neither 0 nor a system error number, so a call that leaves the
        // variable alone is noticed in each case, the successful one included.
        int error = -1;
        const int copied = CopyFileReverseBits(c.source.c_str(), c.destination.c_str(), &error);
        // Lifted before the checks, since the limit holds for any file the process writes, a test
        // report included.
        limit.reset();
        EXPECT_EQ(copied, c.copied);
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(FileHelpersTest, FindsPatternAnywhere) {
    const std::string pattern = "\x01\x02\x03\x04\x05";
    // At the start, ending the first block, straddling the first and second block boundaries, at
    // the end; a later copy must not be reported instead.
    for (uint32_t at : {0u, 32763u, 32766u, 65534u, 69995u}) {
        // The filler is zero, which does not occur in the pattern, so no chance match can appear.
        // With blocks of 32,768 bytes, a pattern at 32763 ends the first one, and one at 32766 has
        // two bytes before the boundary and three behind it.
        std::string bytes(70000, '\0');
        bytes.replace(at, pattern.size(), pattern);
        // The second copy is left out where it would not fit before the end; at 69995 the first
        // copy already fills the last five bytes.
        if (at + 1000 < 69995)
            bytes.replace(at + 1000, pattern.size(), pattern);
        Write("f.bin", bytes);
        uint32_t offset = 0;
        EXPECT_EQ(FindPatternInFile(At("f.bin").c_str(), pattern.data(), 5, &offset), 1) << at;
        EXPECT_EQ(offset, at);
    }
    Write("f.bin", std::string(100, '\0'));
    // The 7 marks the variable: none of the three failing searches below may write to it, which
    // the last check confirms.
    uint32_t offset = 7;
    EXPECT_EQ(FindPatternInFile(At("f.bin").c_str(), pattern.data(), 5, &offset), 0);
    Write("short.bin", "\x01\x02");
    EXPECT_EQ(FindPatternInFile(At("short.bin").c_str(), pattern.data(), 5, &offset), 0);
    EXPECT_EQ(FindPatternInFile(At("missing").c_str(), pattern.data(), 5, &offset), 0);
    EXPECT_EQ(offset, 7u);
}

TEST_F(FileHelpersTest, ComparesModificationTimes) {
    Write("old", "");
    Write("new", "");
    Write("same", "");
    // The times are set explicitly, because files written one after the other may get times that
    // are too close to tell apart.
    SetModificationTime("old", 1000000);
    SetModificationTime("same", 1000000);
    SetModificationTime("new", 2000000);
    EXPECT_EQ(CompareFileTimes(At("old").c_str(), At("new").c_str()), -1);
    EXPECT_EQ(CompareFileTimes(At("new").c_str(), At("old").c_str()), 1);
    EXPECT_EQ(CompareFileTimes(At("old").c_str(), At("same").c_str()), 0);
    // A missing file counts as older than an existing one, on either side of the comparison.
    EXPECT_EQ(CompareFileTimes(At("missing").c_str(), At("old").c_str()), -1);
    EXPECT_EQ(CompareFileTimes(At("old").c_str(), At("missing").c_str()), 1);
}

TEST_F(FileHelpersTest, CheckFileAccessTellsTheUser) {
    Write("ok.bin", "x");
    Write("ro.bin", "x");
    ASSERT_EQ(chmod(At("ro.bin").c_str(), 0444), 0);
    fs::create_directory(At("folder"));
    // A missing file passes the write check as long as its folder can take it; a missing folder,
    // or a folder in the file's place, does not. The messages are compared character for
    // character, so their odd wording is part of the behaviour.
    const struct {
        std::string path;
        int forWrite;
        bool result;
        std::string message;  // empty: none
    } cases[] = {
        {At("ok.bin"), 0, true, ""},
        {At("ok.bin"), 1, true, ""},
        {At("ro.bin"), 0, true, ""},
        {At("missing.bin"), 0, false, "Can not open the file that named is " + At("missing.bin")},
        {At("missing.bin"), 1, true, ""},
        {At("ro.bin"), 1, false, "The file " + At("ro.bin") + " is read only,can not write it!"},
        {At("no/such.bin"), 1, false, "Can not write the file " + At("no/such.bin")},
        {At("folder"), 1, false, "Can not write the file " + At("folder")},
    };
    for (const auto& c : cases) {
        // A new recorder for each case, so messages from earlier cases are not counted.
        platform::RecordingUi ui;
        platform::ScopedUiService useUi(ui);
        EXPECT_EQ(CheckFileAccess(C_CLString(c.path), c.forWrite), c.result) << c.path << " " << c.forWrite;
        const auto messages = ui.Messages();
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty()) << c.path;
            continue;
        }
        // Stops the test when there is no message, because the next lines read the first entry.
        ASSERT_EQ(messages.size(), 1u) << c.path;
        EXPECT_EQ(messages[0].text, c.message);
        EXPECT_EQ(messages[0].caption, platform::ProgramFileName());
        EXPECT_EQ(messages[0].flags, platform::MB_ICONINFORMATION | platform::MB_OK);
    }
    EXPECT_FALSE(fs::exists(At("missing.bin")));  // the write check leaves nothing behind
    EXPECT_EQ(Read("ok.bin"), "x");
}

TEST_F(FileHelpersTest, PrependsTextAndBuffers) {
    // Taken before the calls, so the comparison at the end shows any temporary file that was left,
    // after the failed call as well.
    const std::vector<std::string> before = TempEntries();
    Write("log.txt", "body\n");
    EXPECT_TRUE(PrependTextToFile("head\n", C_CLString(At("log.txt"))));
    EXPECT_EQ(Read("log.txt"), "head\nbody\n");

    // Without dropping the first seven bytes the body would begin with the same 40,000 bytes as
    // the data, and a mix-up of the two could stay hidden. Both parts are longer than one
    // 32,768-byte block.
    const std::string data = Pattern(40000), body = Pattern(50000).substr(7);
    Write("image.bin", body);
    EXPECT_TRUE(PrependBufferToFile(At("image.bin").c_str(), data.data(), data.size()));
    EXPECT_EQ(Read("image.bin"), data + body);

    EXPECT_FALSE(PrependTextToFile("head", C_CLString(At("missing.txt"))));
    EXPECT_FALSE(fs::exists(At("missing.txt")));
    EXPECT_EQ(TempEntries(), before);
}

using fwtest::FileSizeLimit;

TEST_F(FileHelpersTest, PrependKeepsTheFileWhenTheTemporaryFileFails) {
    const std::string body = Pattern(6000);
    Write("image.bin", body);
    const std::string head = Pattern(6000);
    const std::vector<std::string> before = TempEntries();
    {
        // Head and body have 6,000 bytes each. Either fits below 8,192, but the 12,000 together do
        // not, so the failure comes while the joined file is being written. The original may be
        // touched only after that has worked.
        FileSizeLimit limit(8192);
        EXPECT_FALSE(PrependBufferToFile(At("image.bin").c_str(), head.data(), head.size()));
    }
    EXPECT_EQ(Read("image.bin"), body);
    EXPECT_EQ(TempEntries(), before);
}

TEST(FileHelpersListTest, ExactMatchOnly) {
    C_CLElementArray<C_CLString> list;
    list.Add("Alpha");
    list.Add("beta");
    EXPECT_EQ(IsInStringList("beta", list), 1);
    // Upper and lower case differ: "alpha" is not "Alpha".
    EXPECT_EQ(IsInStringList("alpha", list), 0);
    EXPECT_EQ(IsInStringList("", list), 0);
}

TEST_F(FileHelpersTest, CreateDirectoryTree) {
    // Mixed separators must lead to the same three levels. The result is 0 for success and -1 for
    // failure.
    EXPECT_EQ(CreateDirectoryTree((root_ + "\\a\\b/c").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(At("a/b/c")));
    EXPECT_EQ(CreateDirectoryTree((root_ + "/a/b/").c_str()), 0);  // exists already
    Write("file", "");
    // A plain file stands where a folder is needed, so nothing can be created below it.
    EXPECT_EQ(CreateDirectoryTree(At("file/sub").c_str()), -1);
    EXPECT_EQ(CreateDirectoryTree("C:\\fw"), -1);
    // The root, the separator and the name add up to exactly kMaxPath characters, the shortest
    // length that leaves no room for a terminator in a buffer of that size.
    const std::string tooLong = root_ + "/" + std::string(kMaxPath - root_.size() - 1, 'x');
    EXPECT_EQ(CreateDirectoryTree(tooLong.c_str()), -1);
    EXPECT_FALSE(fs::exists(tooLong));
}

TEST_F(FileHelpersTest, CreateDirectoryPathUndoesAFailure) {
    platform::RecordingUi ui;
    platform::ScopedUiService useUi(ui);
    EXPECT_TRUE(CreateDirectoryPath(C_CLString(root_ + "\\x\\y")));
    EXPECT_TRUE(fs::is_directory(At("x/y")));

    // The third level cannot be made (its name is too long): the two made before it go again.
    const std::string third = root_ + "/n1/n2/" + std::string(300, 'z');
    // Common Linux file systems allow 255 bytes for one name, so 300 fail only after n1 and n2
    // have been created. The helper has to remember which levels it made itself and remove just
    // those.
    EXPECT_FALSE(CreateDirectoryPath(C_CLString(third)));
    EXPECT_FALSE(fs::exists(At("n1")));
    EXPECT_TRUE(fs::is_directory(At("x/y")));  // what existed before stays

    EXPECT_FALSE(CreateDirectoryPath(""));
    EXPECT_FALSE(CreateDirectoryPath("C:\\fw"));
    const auto messages = ui.Messages();
    // One message for each of the three refused paths, in the order of the calls; the path that
    // could be created gave none. The ASSERT protects the indexes below.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, "Create directory '" + third +
                                    "' failed,\nplease make sure the path name is valid,\nor the path your "
                                    "create begin is writable!");
    EXPECT_EQ(messages[0].flags, platform::MB_OK);
    EXPECT_EQ(messages[1].text, "\nThe path name can't be empty!");
    EXPECT_EQ(messages[2].text, "Invalid drive!");
}

TEST_F(FileHelpersTest, DeletesFoldersWithoutFollowingLinks) {
    fs::create_directories(At("outside"));
    Write("outside/keep.bin", "keep");
    fs::create_directories(At("tree/sub/deeper"));
    Write("tree/a.bin", "a");
    Write("tree/sub/deeper/b.bin", "b");
    // A link inside the tree to a folder outside it. Deleting must remove the link itself; going
    // through it would delete keep.bin.
    fs::create_directory_symlink(At("outside"), At("tree/sub/link"));

    // The second argument decides whether the folder itself goes too. The result tells whether it
    // is gone: 0 here because only the contents were removed, 1 in the later call.
    EXPECT_EQ(DeleteFolderContents(At("tree").c_str(), 0), 0);  // still a folder
    EXPECT_TRUE(fs::is_directory(At("tree")));
    EXPECT_TRUE(fs::is_empty(At("tree")));
    EXPECT_EQ(Read("outside/keep.bin"), "keep");
    EXPECT_EQ(DeleteFolderContents(At("tree").c_str(), 1), 1);
    EXPECT_FALSE(fs::exists(At("tree")));

    fs::create_directories(At("tree2/sub"));
    Write("tree2/sub/c.bin", "c");
    // A link to a file is treated the same way: the link disappears and its target stays.
    fs::create_symlink(At("outside/keep.bin"), At("tree2/file-link"));
    DeleteFolderTree(C_CLString(root_ + "\\tree2"));
    EXPECT_FALSE(fs::exists(At("tree2")));
    EXPECT_EQ(Read("outside/keep.bin"), "keep");
}

// A link given as the folder itself is not followed either: removing the folder removes the link,
// emptying it does nothing, and the folder it leads to keeps what it holds. Also when the path ends
// in a separator, which would have the system follow it. A path that ends in "." or ".." after the
// link leads into the folder beyond it and is left alone: the link and that folder stay as they are.
TEST_F(FileHelpersTest, AFolderThatIsALinkIsRemovedNeverFollowed) {
    // DeleteFolderTree gives no result to check. Returning this value for it lets the same
    // comparison serve all three calls.
    constexpr int kNoResult = -1;
    struct Case {
        const char* what;
        std::function<int(const std::string& path)> remove;
        int result;           // for a path that names the link
        int resultLeftAlone;  // for one left alone, which is still a folder
        bool linkStays;
    };
    const std::vector<Case> cases = {
        {"DeleteFolderContents with the folder",
         [](const std::string& path) { return DeleteFolderContents(path.c_str(), 1); }, 1, 0, false},
        {"DeleteFolderContents without the folder",
         [](const std::string& path) { return DeleteFolderContents(path.c_str(), 0); }, 0, 0, true},
        {"DeleteFolderTree",
         [](const std::string& path) {
             DeleteFolderTree(C_CLString(path));
             return kNoResult;
         },
         kNoResult, kNoResult, false},
    };
    // A separator at the end still names the link, but "/." and "/sub/.." resolve to the folder
    // behind it. The helper therefore has to look at the text of the path before the system
    // resolves it.
    const struct {
        const char* end;
        bool namesTheLink;
    } ends[] = {
        {"", true},     {"/", true},    {"\\", true},       {"/.", false},
        {"\\.", false}, {"/./", false}, {"/sub/..", false}, {"\\sub\\..\\", false},
    };
    for (const Case& c : cases) {
        for (const auto& e : ends) {
            SCOPED_TRACE(std::string(c.what) + ", ending in '" + e.end + "'");
            // Set up anew in each round, so damage done by one ending cannot hide or cause a
            // failure in the next.
            fs::create_directories(At("outside/sub"));
            Write("outside/keep.bin", "keep");
            Write("outside/sub/deeper.bin", "deeper");
            fs::create_directory_symlink(At("outside"), At("link"));
            EXPECT_EQ(c.remove(root_ + "\\link" + e.end), e.namesTheLink ? c.result : c.resultLeftAlone);
            // symlink_status looks at the link itself; the ordinary status would follow it and
            // report the folder behind it.
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(At("link"))), c.linkStays || !e.namesTheLink);
            EXPECT_EQ(Read("outside/keep.bin"), "keep");
            EXPECT_EQ(Read("outside/sub/deeper.bin"), "deeper");
            // Clears away a link that was left standing, because creating it again in the next
            // round would fail. If it is already gone this does nothing, and its target is not
            // touched.
            fs::remove(At("link"));
        }
    }
}

TEST_F(FileHelpersTest, ChangeCurrentFolderIgnoresDrivesAndShortTexts) {
    // The current folder belongs to the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    const fs::path saved = fs::current_path();
    fs::create_directory(At("work"));
    ChangeCurrentFolder((root_ + "\\work").c_str());
    EXPECT_EQ(fs::current_path(), fs::path(At("work")));
    for (const char* ignored : {"C:", "c:\\", ".", ""})
        ChangeCurrentFolder(ignored);
    // None of the four texts may move the process away from the folder chosen before.
    EXPECT_EQ(fs::current_path(), fs::path(At("work")));
    fs::current_path(saved);
}

TEST_F(FileHelpersTest, ListsFilesOnly) {
    Write("b.txt", "");
    Write("a.bin", "");
    fs::create_directory(At("sub"));
    C_CLElementArray<C_CLString> names;
    // An entry that is there beforehand shows that names are added to the list and that it is not
    // emptied first.
    names.Add("earlier");
    EXPECT_EQ(ListFiles(C_CLString(root_), names), 1);
    ASSERT_EQ(names.GetCount(), 3);
    EXPECT_EQ(names.GetAt(0), "earlier");
    // a.bin was written second but is listed first, so the names are sorted and do not come in
    // order of creation. The folder "sub" is left out.
    EXPECT_EQ(names.GetAt(1), "a.bin");
    EXPECT_EQ(names.GetAt(2), "b.txt");
}

TEST_F(FileHelpersTest, FolderMarkNoticesChanges) {
    Write("a.bin", "a");
    Write("b.bin", "b");
    fs::create_directory(At("sub"));
    // Setting the modification time also moves the inode's change time to the present. That second
    // value cannot be chosen, so the test reads it with stat.
    SetModificationTime("a.bin", 1700000000);
    WriteFolderMark(C_CLString(root_));
    struct stat st {};
    ASSERT_EQ(stat(At("a.bin").c_str(), &st), 0);
    const std::string mark = Read("fmark");
    // A file's entry is three lines: its name, its change time and its modification time in
    // seconds. Cutting at "b.bin" leaves the first entry alone.
    EXPECT_EQ(mark.substr(0, mark.find("b.bin")), "a.bin\n" + std::to_string(st.st_ctime) + "\n1700000000\n");
    EXPECT_EQ(mark.find("sub"), std::string::npos);
    // The mark must not list itself, since writing it changes its own times.
    EXPECT_EQ(mark.find("fmark"), std::string::npos);

    // Writing takes the folder, checking takes the path of the mark file inside it.
    EXPECT_TRUE(CheckFolderMark(C_CLString(At("fmark"))));
    SetModificationTime("b.bin", 1600000000);
    // One listed file with another time is enough to fail the check.
    EXPECT_FALSE(CheckFolderMark(C_CLString(At("fmark"))));

    Write("empty", "");
    // A mark without entries has nothing that could differ, so it passes even though the folder
    // holds files.
    EXPECT_TRUE(CheckFolderMark(C_CLString(At("empty"))));
    EXPECT_FALSE(CheckFolderMark(C_CLString(At("missing"))));
    Write("cut", "a.bin\n1\n");
    // The entry breaks off before its third line and has to count as a mismatch, not as the end of
    // the list.
    EXPECT_FALSE(CheckFolderMark(C_CLString(At("cut"))));
}

TEST(FileHelpersTempTest, NamesAreNewFilesInThePrivateFolder) {
    const std::vector<std::string> before = TempEntries();
    char first[kMaxPath], second[kMaxPath];
    ASSERT_EQ(CreateTempFileName(first, sizeof first, "Enc"), 1);
    ASSERT_EQ(CreateTempFileNameNoExt(second, sizeof second, "Enc"), 1);
    const std::string folder = platform::PrivateTempDir();
    for (const std::string name : {first, second}) {
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        EXPECT_EQ(name.rfind(folder + "Enc", 0), 0u) << name;
        EXPECT_TRUE(fs::is_regular_file(name)) << name;  // kept, so nobody else takes the name
        EXPECT_EQ(fs::file_size(name), 0u);
        // The helper leaves the file in place to reserve its name, so removing it is up to the
        // caller. Without this the comparison at the end would fail.
        fs::remove(name);
    }
    EXPECT_STRNE(first, second);

    const std::string named = GetTempFileNameCString("QV");
    EXPECT_EQ(named.rfind(folder + "QV", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(named));
    fs::remove(named);

    // A name that does not fit is not handed out cut, and leaves no file behind.
    char small[8] = "junk";
    // Eight bytes cannot hold the folder and the name. The buffer must then hold an empty text, so
    // that a caller who ignores the result does not use the old content.
    EXPECT_EQ(CreateTempFileName(small, sizeof small, "Enc"), 0);
    EXPECT_STREQ(small, "");
    // A prefix with a separator could lead out of the private folder, so it is refused although
    // the buffer is large enough.
    EXPECT_EQ(CreateTempFileName(first, sizeof first, "../x"), 0);
    EXPECT_EQ(TempEntries(), before);
}

TEST_F(FileHelpersTest, WritesProfileIntegers) {
    const std::string ini = At("SN_SETTING.ini");
    EXPECT_EQ(WritePrivateProfileInt("SETTING", "START", -42, ini.c_str()), 1);
    // The largest value of a 32-bit int has to be written with all ten digits.
    EXPECT_EQ(WritePrivateProfileInt("SETTING", "COUNT", 2147483647, ini.c_str()), 1);
    EXPECT_EQ(platform::ProfileString("SETTING", "START", "", ini), "-42");
    EXPECT_EQ(platform::ProfileString("SETTING", "COUNT", "", ini), "2147483647");
    // The profile cannot be written because its folder does not exist, and the helper does not
    // create it.
    EXPECT_EQ(WritePrivateProfileInt("SETTING", "START", 1, At("no/such/folder.ini").c_str()), 0);
}

TEST(FileHelpersCommandLineTest, WindowsQuotingRules) {
    using Args = std::vector<std::string>;
    // Backslashes are special only in front of a quote: each pair gives one, and an odd one left
    // over makes the quote literal. So three and a quote give one backslash and a quote, while two
    // and a quote give one backslash and open a quoted part. Two quotes in a row inside quotes
    // give one quote. Shell signs such as $( ), | and > are ordinary characters.
    const struct {
        const char* line;
        Args args;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog\ta   b  ", {"prog", "a", "b"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog \"a; rm -rf x\"", {"prog", "a; rm -rf x"}},
        {"prog $(id) `id` a|b >f", {"prog", "$(id)", "`id`", "a|b", ">f"}},
        {"prog a\\b c\\\\d", {"prog", "a\\b", "c\\\\d"}},
        {"prog a\\\"b", {"prog", "a\"b"}},
        {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},
        {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},
        {"prog \"a\"\"b\"", {"prog", "a\"b"}},
        {"prog \"\" x", {"prog", "", "x"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"\"C:\\Program Files\\p.exe\" x", {"C:\\Program Files\\p.exe", "x"}},
        {"C:\\tools\\p.exe\\ x", {"C:\\tools\\p.exe\\", "x"}},
        {"   ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
    // A null line gives no arguments, like a line of blanks.
    EXPECT_TRUE(SplitCommandLine(nullptr).empty());
}

TEST_F(FileHelpersTest, RunConsoleProcessNeverUsesAShell) {
    // The folder x is the witness: a shell would run the part behind the semicolon and delete it.
    fs::create_directory(At("x"));
    Write("x/keep", "keep");
    // The quoted argument reaches the program as one literal file name.
    EXPECT_EQ(RunConsoleProcess(C_CLString("touch \"a; rm -rf x\" b"), C_CLString(root_)), 1);
    EXPECT_TRUE(fs::is_regular_file(At("a; rm -rf x")));
    EXPECT_TRUE(fs::is_regular_file(At("b")));
    EXPECT_EQ(Read("x/keep"), "keep");

    // A ready argument list is not split again, so "c d" stays one file name.
    EXPECT_EQ(RunConsoleProcess(std::vector<std::string>{"touch", "c d"}, root_), 1);
    EXPECT_TRUE(fs::is_regular_file(At("c d")));
    // A child that fails still ran to its end.
    EXPECT_EQ(RunConsoleProcess(C_CLString("ls /no/such/path"), C_CLString()), 1);

    // The result tells whether the program ran, not how it ended. It is 0 for a program that does
    // not exist, an empty command, a missing working folder and a command line above the limit.
    EXPECT_EQ(RunConsoleProcess(C_CLString("/no/such/program"), C_CLString()), 0);
    EXPECT_EQ(RunConsoleProcess(C_CLString(""), C_CLString()), 0);
    EXPECT_EQ(RunConsoleProcess(C_CLString("touch nowhere"), C_CLString(At("missing"))), 0);
    EXPECT_EQ(RunConsoleProcess(C_CLString("touch " + std::string(kMaxCommandLine, 'x')), C_CLString(root_)),
              0);
}

long PeakMemoryKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The highest memory use so far, in kilobytes on Linux. It never falls, so the difference
    // between two readings is the growth of the peak, and the child's own memory is not part of
    // it.
    return usage.ru_maxrss;
}

// The child's output is drained and dropped as it comes: 128 MB of it leave no trace in memory.
TEST(FileHelpersProcessTest, OutputIsDrainedWithoutBeingKept) {
    const long before = PeakMemoryKilobytes();
    EXPECT_EQ(RunConsoleProcess(std::vector<std::string>{"head", "-c", "134217728", "/dev/zero"}, ""), 1);
    // Keeping the output would raise the peak by about 131,072 kilobytes; the limit of 32,768
    // leaves room for ordinary buffers only.
    EXPECT_LT(PeakMemoryKilobytes() - before, 32 * 1024);
}

// Counts how often the waiting code lets the user interface work. Message boxes are answered with
// OK at once, so none can hold up the test.
class CountingUi final : public platform::UiService {
public:
    int MessageBox(const std::string&, const std::string&, unsigned) override { return platform::IDOK; }
    void ProcessEvents() override { ++events; }
    // Atomic, so the count stays right whichever thread makes the call.
    std::atomic<int> events{0};
};

TEST(FileHelpersProcessTest, KeepsTheUserInterfaceAliveWhileWaiting) {
    CountingUi ui;
    int result = 0;
    {
        platform::ScopedUiService useUi(ui);
        // The child prints nothing for 0.35 seconds, so events must be handled by the passing of
        // time and not only when output arrives.
        result = RunConsoleProcess(std::vector<std::string>{"sleep", "0.35"}, "");  // a few idle intervals
    }
    EXPECT_EQ(result, 1);
    // A lower bound only, since the exact number depends on how busy the machine is.
    EXPECT_GE(ui.events.load(), 2);
}

}  // namespace
