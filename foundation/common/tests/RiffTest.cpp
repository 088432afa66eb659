/*
 * Tests reading, editing and saving of RIFF files through C_RiffFile, C_RiffChunkList and
 * C_RiffChunk. The helpers at the top build files byte by byte, so results are compared with bytes
 * made without the classes under test. A typical test writes such a file into the fixture's own
 * folder, opens it, then checks the listed ids, the data read or the bytes saved. Open lists the
 * chunks, and their data is loaded later from the file that stays open, so the order of Open,
 * Read, Close and Save matters to the results. Several tests use size fields that claim more than
 * the file or the parent chunk holds.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/common/RiffFile.h"
#include "platform/TempDir.h"
#include "platform/base/ByteOrder.h"
#include "platform/testing/MemoryBound.h"

// The sanitizer runtime's allocation hook, when the tests run under it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*))
    __attribute__((weak));

namespace {

using Bytes = std::vector<uint8_t>;

// The left operand is taken by value, so a chain of additions passes one growing buffer along
// instead of copying it at each step.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Low byte first whatever the host's byte order: 5 becomes 5, 0, 0, 0.
Bytes Le32(uint32_t v) {
    Bytes bytes(4);
    base::StoreLe32(bytes.data(), v);
    return bytes;
}

// id, u32 data size, data.
Bytes Chunk(const char* id, const std::string& data) {
    // The length of 4 is explicit, so an id may contain a zero byte, and the literal passed must
    // have at least four characters. The size field counts the data alone: five bytes of data give
    // a size of 5 and a chunk of 13 bytes.
    return Text(std::string(id, 4)) + Le32(static_cast<uint32_t>(data.size())) + Text(data);
}
Bytes Chunk(const char* id, const Bytes& data) {
    return Text(std::string(id, 4)) + Le32(static_cast<uint32_t>(data.size())) + data;
}
// A header with no data behind it. The caller picks the size freely, which is how the tests make
// chunks that claim more than follows them.
Bytes ChunkHeader(const char* id, uint32_t size) {
    return Text(std::string(id, 4)) + Le32(size);
}

// "RIFF", u32 size, form type, body; the size defaults to 4 + the body's length.
Bytes Riff(const Bytes& body, int64_t size = -1, const char* form = "TEST") {
    // A negative size asks for the true one. The parameter is 64 bits wide so that 0xFFFFFFFF can
    // still be passed as a real field value and is not taken for -1.
    const auto field = static_cast<uint32_t>(size < 0 ? 4 + body.size() : size);
    return Text("RIFF") + Le32(field) + Text(std::string(form, 4)) + body;
}

// Copies exactly four bytes of each id, so the result does not depend on a terminator behind the
// id and keeps trailing spaces such as those in "a   ".
std::vector<std::string> Ids(const C_RiffChunkList& list) {
    std::vector<std::string> ids;
    for (int i = 0; i < list.GetCount(); ++i) {
        ids.emplace_back(list.GetAt(i)->GetId(), 4);
    }
    return ids;
}

// A failed read yields a text that no test expects as data, so the comparison in the caller
// reports it. The buffer is allocated to the chunk's claimed size before Read is asked, so a chunk
// with a huge false size should not be passed here.
std::string ReadAll(C_RiffChunk* chunk) {
    std::string data(chunk->GetSize(), '\0');
    return chunk->Read(data.data(), chunk->GetSize(), 0) == 1 ? data : "<failed>";
}

class RiffTest : public ::testing::Test {
protected:
    // mkdtemp replaces the six X characters in place, which is why it gets the string's own
    // writable buffer. dir_ is set after that has worked and ends in a slash, so Path can simply
    // append a name.
    void SetUp() override {
        std::string pattern = platform::PrivateTempDir() + "riffXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    // unlink does not remove folders and rmdir needs an empty one, so a test that makes a
    // subfolder has to remove it itself before it ends.
    void TearDown() override {
        for (const std::string& name : Files()) {
            unlink((dir_ + name).c_str());
        }
        rmdir(dir_.c_str());
    }

    std::string Path(const std::string& name) const { return dir_ + name; }

    // Truncates and rewrites an existing file instead of putting a new one in its place, so a
    // C_RiffFile that already has it open sees the new bytes. The stream is closed when the
    // function returns, so the returned path can go straight into Open.
    std::string Write(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }

    // A file that cannot be opened gives an empty result, which then fails the comparison with the
    // bytes expected.
    Bytes Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Lists folders as well as files. Tests compare the result with a fixed list to show that a
    // save leaves no additional file behind.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir_.c_str())) {
            while (const dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") {
                    names.push_back(name);
                }
            }
            closedir(d);
        }
        // readdir promises no order, and the callers compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
};

// Three chunks as the writer lays them out: no pad behind the odd one.
const Bytes kOwnFile = Riff(Chunk("hdr ", Bytes{1, 2, 3, 4}) + Chunk("odd!", "abcde") + Chunk("bin ", "xy"));

TEST_F(RiffTest, SaveWritesExactLayoutWithoutPadAndReplacesTheTarget) {
    C_RiffFile riff;
    const uint8_t hdr[] = {1, 2, 3, 4};
    ASSERT_EQ(riff.AddChunk("hdr ", 4)->SetData(hdr), 1);
    ASSERT_EQ(riff.AddChunk("odd!", 5)->SetData("abcde"), 1);
    riff.AddChunk("zero", 0);

    // An existing, longer file is replaced and keeps its permissions; '\' is a folder separator.
    Write("out.riff", Bytes(100, 0xEE));
    // 0640 is set explicitly so that the check after Save does not depend on the umask under which
    // the tests run.
    ASSERT_EQ(chmod(Path("out.riff").c_str(), 0640), 0);
    std::string windowsPath = Path("out.riff");
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    ASSERT_EQ(riff.Save(windowsPath.c_str(), "TEST"), 1);
    EXPECT_FALSE(riff.IsOpen());

    const Bytes expected = {'R', 'I', 'F', 'F', 37,  0, 0, 0, 'T', 'E', 'S', 'T',  // 4 + 12 + 13 + 8
                            'h', 'd', 'r', ' ', 4,   0, 0, 0, 1,   2,   3,   4,    //
                            'o', 'd', 'd', '!', 5,   0, 0, 0, 'a', 'b', 'c', 'd',
                            'e', 'z', 'e', 'r', 'o', 0, 0, 0, 0};
    EXPECT_EQ(Read("out.riff"), expected);
    // Whatever Save may have used on the way, the target is the one name left in the folder.
    EXPECT_EQ(Files(), std::vector<std::string>{"out.riff"});
    struct stat st {};
    ASSERT_EQ(stat(Path("out.riff").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permission and special bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Save also brings the chunk's offset up to date with the file it wrote: 12 bytes of file
    // header, 12 for "hdr " with its data, and 8 for this chunk's header make 32.
    EXPECT_EQ(riff.GetChunkList().GetAt(1)->GetDataOffset(), 32u);

    ASSERT_EQ(riff.Open(windowsPath.c_str(), "TEST"), 1);
    EXPECT_EQ(Ids(riff.GetChunkList()), (std::vector<std::string>{"hdr ", "odd!", "zero"}));
}

// One file and the ids Open must list for it, in the order they stand in the file.
struct OpenCase {
    const char* name;
    Bytes file;
    std::vector<std::string> ids;
};

TEST_F(RiffTest, OpenListsChunkIdsInFileOrder) {
    const Bytes one = Chunk("a   ", "1");
    // The header size less 4 for the form type is the budget for chunks and pads. With 4 + 9 + 8,
    // "a   " takes 9 of the 17 bytes and leaves 8. Nine zeros use those up and the list ends;
    // seven leave one byte, so "late" starts inside and is listed although the rest of its header
    // lies beyond, and "more" starts outside. A header cut short is dropped, while a chunk whose
    // header is complete is listed even if its data is cut.
    const std::vector<OpenCase> cases = {
        {"own file", kOwnFile, {"hdr ", "odd!", "bin "}},
        {"pad byte behind odd chunk",
         Riff(Chunk("odd!", "abcde") + Bytes{0} + Chunk("next", "xy")),
         {"odd!", "next"}},
        {"pad run between chunks", Riff(one + Bytes{0, 0, 0} + Chunk("b   ", "")), {"a   ", "b   "}},
        {"pad behind last chunk", Riff(Chunk("odd!", "abc") + Bytes{0}), {"odd!"}},
        {"no chunks", Riff({}), {}},
        {"header size ends the list", Riff(one + Chunk("late", ""), 4 + 9), {"a   "}},
        {"header size below 4", Riff(one, 3), {}},
        // Pads count against the budget: a run that fills it ends the list, one that leaves a
        // header's start inside it does not.
        {"pads beyond the budget",
         Riff(one + Bytes(9, 0) + Chunk("late", "") + Chunk("more", ""), 4 + 9 + 8),
         {"a   "}},
        {"pads up to the budget's last bytes",
         Riff(one + Bytes(7, 0) + Chunk("late", "") + Chunk("more", ""), 4 + 9 + 8),
         {"a   ", "late"}},
        {"file cut inside a header", Riff(one + Bytes{'c', 'u', 't', ' ', 9}, 100), {"a   "}},
        {"file cut inside data", Riff(one + ChunkHeader("cut ", 10) + Text("abc"), 100), {"a   ", "cut "}},
        {"size beyond the end", Riff(ChunkHeader("huge", 0xFFFFFFF0u) + Text("ab")), {"huge"}},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        C_RiffFile riff;
        ASSERT_EQ(riff.Open(Write("in.riff", c.file).c_str(), "TEST"), 1);
        EXPECT_TRUE(riff.IsOpen());
        EXPECT_EQ(Ids(riff.GetChunkList()), c.ids);
    }
}

TEST_F(RiffTest, OpenRefusesBadHeadersAndLeavesNothingOpen) {
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty file", {}},
        {"short header", Bytes(kOwnFile.begin(), kOwnFile.begin() + 11)},
        {"wrong magic", Text("RIFX") + Bytes(kOwnFile.begin() + 4, kOwnFile.end())},
        {"other form type", Riff(Chunk("a   ", "1"), -1, "QHDB")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        C_RiffFile riff;
        // A good file is opened first in the same object, so the checks below show that a refused
        // Open also drops the earlier file and its chunk list.
        ASSERT_EQ(riff.Open(Write("good.riff", kOwnFile).c_str(), "TEST"), 1);
        // The short header has 11 of the 12 bytes that the magic, the size and the form type need.
        EXPECT_EQ(riff.Open(Write("bad.riff", bytes).c_str(), "TEST"), 0);
        EXPECT_FALSE(riff.IsOpen());
        EXPECT_EQ(riff.GetChunkList().GetCount(), 0);
    }
    C_RiffFile riff;
    EXPECT_EQ(riff.Open(Path("missing.riff").c_str(), "TEST"), 0);
    EXPECT_FALSE(riff.IsOpen());
}

TEST_F(RiffTest, DataIsReadFromTheFileOnFirstRequestAndThenKept) {
    // The big chunk's data lies beyond what reading the headers brings into the stream's buffer.
    const Bytes file = Riff(Chunk("hdr ", "h") + Chunk("big ", std::string(65536, 'x')) + Chunk("end ", "e"));
    C_RiffFile riff;
    ASSERT_EQ(riff.Open(Write("in.riff", file).c_str(), "TEST"), 1);
    C_RiffChunk* big = riff.FindChunk("big ");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->GetSize(), 65536u);
    // 12 bytes of file header, 9 for the "hdr " chunk and 8 for this chunk's own header: the data
    // starts at 29.
    EXPECT_EQ(big->GetDataOffset(), 12u + 9 + 8);
    EXPECT_FALSE(big->HasData());

    // Changed on disk after Open: the first Read sees the change, later Reads the kept copy.
    Bytes changed = file;
    // The copy has the same length as the original, so the offsets noted at Open still hold after
    // the rewrite. Just this one byte differs.
    changed[big->GetDataOffset() + 40000] = 'A';
    Write("in.riff", changed);
    char part[3] = {};
    // Three bytes from 39999 cover 39999 to 40001, with the changed byte in the middle.
    ASSERT_EQ(big->Read(part, 3, 39999), 1);
    EXPECT_EQ(std::string(part, 3), "xAx");
    // The file is put back to its first state, so an 'A' read from now on can come only from the
    // copy in memory.
    Write("in.riff", file);
    ASSERT_EQ(big->Read(part, 3, 39999), 1);
    EXPECT_EQ(std::string(part, 3), "xAx");
    EXPECT_EQ(ReadAll(riff.FindChunk("end ")), "e");
}

TEST_F(RiffTest, ReadChecksTheRangeAgainstTheSize) {
    C_RiffFile riff;
    ASSERT_EQ(riff.Open(Write("in.riff", kOwnFile).c_str(), "TEST"), 1);
    C_RiffChunk* odd = riff.FindChunk("odd!");
    // The chunk has 5 bytes. Reading nothing at offset 5 is allowed, because the range ends
    // exactly at the size. In the last two cases length plus offset wraps to 1 in 32 bits, which
    // would look like a valid range if the check simply added the two.
    struct {
        uint32_t len, offset;
        int result;
    } const cases[] = {{5, 0, 1}, {0, 5, 1}, {6, 0, 0}, {3, 3, 0}, {2, 0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "len " << c.len << " offset " << c.offset);
        char buffer[8] = {};
        EXPECT_EQ(odd->Read(buffer, c.len, c.offset), c.result);
    }
}

// The size is fixed by AddChunk, and SetData takes no length, so the caller's buffer must hold
// that many bytes. A chunk of size 0 accepts no data, and even a read of no bytes from it returns
// 0. A second SetData replaces the first.
TEST_F(RiffTest, ChunksMadeInMemory) {
    C_RiffChunkList list;
    C_RiffChunk* unset = list.AddChunk("none", 3);
    C_RiffChunk* empty = list.AddChunk("zero", 0);
    C_RiffChunk* set = list.AddChunk("data", 3);
    char buffer[3] = {};
    EXPECT_EQ(unset->Read(buffer, 1, 0), 0);  // no data and no file to load from
    EXPECT_EQ(unset->SetData(nullptr), 0);
    EXPECT_EQ(empty->SetData("x"), 0);
    EXPECT_EQ(empty->Read(buffer, 0, 0), 0);
    EXPECT_EQ(empty->ReadSubChunks(), 0);
    ASSERT_EQ(set->SetData("abc"), 1);
    ASSERT_EQ(set->SetData("xyz"), 1);
    EXPECT_EQ(ReadAll(set), "xyz");
    // Each chunk counts its 8-byte header plus its declared size, whether or not it has data: 11 +
    // 8 + 11 = 30.
    EXPECT_EQ(list.GetTotalSize(), 3u + 8 + 0 + 8 + 3 + 8);
}

// The search includes the start index itself, and a negative start behaves like 0. The pointers
// from AddChunk are compared after further chunks were added, so growing the list must not move
// chunks that are already in it.
TEST(RiffChunkListTest, FindChunkSearchesFromTheStartIndex) {
    C_RiffChunkList list;
    C_RiffChunk* a0 = list.AddChunk("aaaa", 0);
    C_RiffChunk* b1 = list.AddChunk("bbbb", 0);
    C_RiffChunk* a2 = list.AddChunk("aaaa", 0);
    EXPECT_EQ(list.FindChunk("aaaa"), a0);
    EXPECT_EQ(list.FindChunk("aaaa", 1), a2);
    EXPECT_EQ(list.FindChunk("bbbb", 1), b1);
    EXPECT_EQ(list.FindChunk("bbbb", 2), nullptr);
    EXPECT_EQ(list.FindChunk("aaaa", 3), nullptr);  // start index equal to the count
    EXPECT_EQ(list.FindChunk("aaaa", -1), a0);
    // Differs from "aaaa" in the last character alone, so the whole id has to be compared.
    EXPECT_EQ(list.FindChunk("aaab"), nullptr);
}

TEST_F(RiffTest, SavingAnOpenedFileWritesItsChunksBack) {
    struct {
        const char* name;
        Bytes file;
        Bytes saved;
    } const cases[] = {
        {"own file", kOwnFile, kOwnFile},
        {"padded file loses its pads", Riff(Chunk("odd!", "abc") + Bytes{0, 0} + Chunk("next", "")),
         Riff(Chunk("odd!", "abc") + Chunk("next", ""))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        C_RiffFile riff;
        ASSERT_EQ(riff.Open(Write("in.riff", c.file).c_str(), "TEST"), 1);
        // Pads are not kept as chunks, so they are missing from the saved file and its header size
        // shrinks with them. In the second case 4 + 11 + 2 + 8 becomes 4 + 11 + 8.
        ASSERT_EQ(riff.Save(Path("out.riff").c_str(), "TEST"), 1);
        EXPECT_EQ(Read("out.riff"), c.saved);

        // In place: the file being read is the one replaced.
        ASSERT_EQ(riff.Open(Path("in.riff").c_str(), "TEST"), 1);
        // The chunks' data has to be in memory before the target is replaced, since their source
        // is the same file. The Open above is needed because the first Save closed the file.
        ASSERT_EQ(riff.Save(Path("in.riff").c_str(), "TEST"), 1);
        EXPECT_EQ(Read("in.riff"), c.saved);
        EXPECT_EQ(Files(), (std::vector<std::string>{"in.riff", "out.riff"}));
    }
}

// Each edit runs between Open and Save, while chunks it does not touch still have their data in
// the input file. The saved file must combine both kinds, with a header size that matches the
// edited list.
TEST_F(RiffTest, EditedChunkListIsSavedExactly) {
    const Bytes hdr = Chunk("hdr ", Bytes{1, 2, 3, 4});
    struct {
        const char* name;
        std::function<void(C_RiffFile&)> edit;
        Bytes saved;
    } const cases[] = {
        {"data replaced", [](C_RiffFile& f) { ASSERT_EQ(f.FindChunk("odd!")->SetData("VWXYZ"), 1); },
         Riff(hdr + Chunk("odd!", "VWXYZ") + Chunk("bin ", "xy"))},
        {"first chunk removed", [](C_RiffFile& f) { f.GetChunkList().RemoveAt(0); },
         Riff(Chunk("odd!", "abcde") + Chunk("bin ", "xy"))},
        {"chunk added", [](C_RiffFile& f) { ASSERT_EQ(f.AddChunk("new ", 3)->SetData("NEW"), 1); },
         Riff(hdr + Chunk("odd!", "abcde") + Chunk("bin ", "xy") + Chunk("new ", "NEW"))},
        {"all removed", [](C_RiffFile& f) { f.RemoveAllChunks(); }, Riff({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        C_RiffFile riff;
        ASSERT_EQ(riff.Open(Write("in.riff", kOwnFile).c_str(), "TEST"), 1);
        // An ASSERT inside an edit leaves just that lambda, so the test still goes on to Save; the
        // failure is recorded all the same.
        c.edit(riff);
        ASSERT_EQ(riff.Save(Path("out.riff").c_str(), "TEST"), 1);
        EXPECT_EQ(Read("out.riff"), c.saved);
    }
}

TEST_F(RiffTest, ChunksOutliveTheirFileSafely) {
    C_RiffFile riff;
    ASSERT_EQ(riff.Open(Write("in.riff", kOwnFile).c_str(), "TEST"), 1);
    // Reading "hdr " here loads it, which is what lets it be read again after Close. "odd!" is
    // deliberately left unread.
    ASSERT_EQ(ReadAll(riff.FindChunk("hdr ")), std::string("\1\2\3\4", 4));
    riff.Close();
    EXPECT_FALSE(riff.IsOpen());
    // Never loaded and its file gone, even when another file takes over the closed one's handle.
    C_RiffFile other;
    // The 64 bytes of data fill offsets 20 to 83, which covers the place of "odd!" at 32 to 36. A
    // read through a reused handle would thus succeed with 'z' bytes, and the check for 0 would
    // catch it.
    ASSERT_EQ(other.Open(Write("other.riff", Riff(Chunk("long", std::string(64, 'z')))).c_str(), "TEST"), 1);
    char buffer[5] = {};
    EXPECT_EQ(riff.FindChunk("odd!")->Read(buffer, 5, 0), 0);
    EXPECT_EQ(ReadAll(riff.FindChunk("hdr ")), std::string("\1\2\3\4", 4));

    // Save brings every chunk into memory before it lets the file go.
    ASSERT_EQ(riff.Open(Path("in.riff").c_str(), "TEST"), 1);
    ASSERT_EQ(riff.Save(Path("out.riff").c_str(), "TEST"), 1);
    // "odd!" was not read after the second Open, so its data was loaded by Save.
    EXPECT_EQ(ReadAll(riff.FindChunk("odd!")), "abcde");
}

TEST_F(RiffTest, FailedSaveLeavesTheTargetAsItWas) {
    const Bytes old = Text("old contents");
    struct {
        const char* name;
        std::function<void(C_RiffFile&)> setup;
        std::string target;
    } const cases[] = {
        {"chunk without data",
         [](C_RiffFile& f) {
             // A chunk that could be written comes first, so the save is refused because of a
             // later one and must still leave no partial result.
             ASSERT_EQ(f.AddChunk("good", 2)->SetData("ok"), 1);
             f.AddChunk("none", 3);
         },
         "out.riff"},
        {"sub-chunks short of the size",
         [](C_RiffFile& f) {
             // The chunk claims 11 bytes, but its sub-chunk comes to 8 + 2 = 10.
             ASSERT_EQ(f.AddChunk("LIST", 11)->GetSubChunks().AddChunk("sub ", 2)->SetData("ab"), 1);
         },
         "out.riff"},
        {"id beginning with 0x00", [](C_RiffFile& f) { f.AddChunk("\0abc", 0); }, "out.riff"},
        {"cut chunk in the opened file",
         [this](C_RiffFile& f) {
             // "cut " claims 10 bytes and the file holds 3. Open still lists the chunk, so the
             // failure appears when Save needs its data.
             const Bytes cut = Riff(Chunk("a   ", "1") + ChunkHeader("cut ", 10) + Text("abc"), 100);
             ASSERT_EQ(f.Open(Write("cut.riff", cut).c_str(), "TEST"), 1);
         },
         "out.riff"},
        {"folder missing", [](C_RiffFile& f) { f.AddChunk("zero", 0); }, "missing/out.riff"},
        {"target is a folder", [](C_RiffFile& f) { f.AddChunk("zero", 0); }, "folder"},
    };
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("out.riff", old);
        C_RiffFile riff;
        c.setup(riff);
        // Taken after the setup, because one setup adds cut.riff to the folder.
        const std::vector<std::string> before = Files();
        EXPECT_EQ(riff.Save(Path(c.target).c_str(), "TEST"), 0);
        EXPECT_FALSE(riff.IsOpen());
        // In the last two cases out.riff is not the target and must simply stay as it is.
        EXPECT_EQ(Read("out.riff"), old);
        EXPECT_EQ(Files(), before);
        // Fails without effect in the cases that made no such file.
        unlink(Path("cut.riff").c_str());
    }
    // Removed here because TearDown can unlink files but not folders.
    rmdir(Path("folder").c_str());
}

TEST_F(RiffTest, SubChunks) {
    // 10 bytes for "sub1", one pad and 8 bytes for "sub2". Pads are skipped inside a chunk just as
    // they are at the top of the file.
    const Bytes list = Chunk("sub1", "ab") + Bytes{0} + Chunk("sub2", "");
    C_RiffFile riff;
    ASSERT_EQ(riff.Open(Write("in.riff", Riff(Chunk("LIST", list) + Chunk("tail", "t"))).c_str(), "TEST"), 1);
    C_RiffChunk* parent = riff.FindChunk("LIST");
    ASSERT_EQ(parent->ReadSubChunks(), 1);
    ASSERT_EQ(parent->ReadSubChunks(), 1);  // read again, not appended
    EXPECT_EQ(Ids(parent->GetSubChunks()), (std::vector<std::string>{"sub1", "sub2"}));
    EXPECT_EQ(ReadAll(parent->GetSubChunks().FindChunk("sub1")), "ab");
    // Reading the sub-chunks must not disturb the later reading of their parent's neighbours.
    EXPECT_EQ(ReadAll(riff.FindChunk("tail")), "t");

    // Built in memory, a chunk without data of its own is written as its sub-chunks.
    C_RiffFile built;
    // The declared size has to equal what the sub-chunks take up, here 8 + 2, or Save refuses the
    // file.
    C_RiffChunk* nested = built.AddChunk("LIST", 10);
    ASSERT_EQ(nested->GetSubChunks().AddChunk("sub1", 2)->SetData("ab"), 1);
    ASSERT_EQ(built.Save(Path("out.riff").c_str(), "TEST"), 1);
    EXPECT_EQ(Read("out.riff"), Riff(Chunk("LIST", Chunk("sub1", "ab"))));
}

// A chunk that runs past the end of its list is still listed, but its sub-chunks are read only
// from the part of its data that lies inside that list, at every level.
TEST_F(RiffTest, SubChunksStayInsideTheirParent) {
    // In the first case the file's list has 20 bytes: 8 for the "LIST" header and 12 for "sub1",
    // so "sub2" starts outside although "LIST" claims 24. In the second, "deep" claims 100 bytes
    // but its parent ends 8 bytes after its header, which leaves room for "in  " and keeps "tail"
    // out of it.
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::string> top, sub, subSub;
    } cases[] = {
        {"the file's list ends inside the chunk",
         Riff(ChunkHeader("LIST", 24) + Chunk("sub1", "abcd") + Chunk("sub2", "efgh"), 4 + 8 + 12),
         {"LIST"},
         {"sub1"},
         {}},
        {"the chunk's own list ends inside a sub-chunk",
         Riff(Chunk("LIST", ChunkHeader("deep", 100) + Chunk("in  ", "")) + Chunk("tail", "t")),
         {"LIST", "tail"},
         {"deep"},
         {"in  "}},
        {"a sub-chunk that fits reads whole",
         Riff(Chunk("LIST", Chunk("deep", Chunk("in  ", "") + Chunk("in2 ", "y")))),
         {"LIST"},
         {"deep"},
         {"in  ", "in2 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C_RiffFile riff;
        ASSERT_EQ(riff.Open(Write("in.riff", c.file).c_str(), "TEST"), 1);
        EXPECT_EQ(Ids(riff.GetChunkList()), c.top);
        C_RiffChunk* list = riff.FindChunk("LIST");
        ASSERT_EQ(list->ReadSubChunks(), 1);
        EXPECT_EQ(Ids(list->GetSubChunks()), c.sub);
        // The first case has no "deep" chunk, so the third level is checked where there is one.
        if (C_RiffChunk* deep = list->GetSubChunks().FindChunk("deep")) {
            ASSERT_EQ(deep->ReadSubChunks(), 1);
            EXPECT_EQ(Ids(deep->GetSubChunks()), c.subSub);
        }
    }
}

// Reads the sub-chunks of each chunk before descending, since a list on a lower level is empty
// until then. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
int CountChunksOnEveryLevel(C_RiffChunkList& list) {
    int count = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        C_RiffChunk* chunk = list.GetAt(i);
        EXPECT_EQ(chunk->ReadSubChunks(), 1);
        count += 1 + CountChunksOnEveryLevel(chunk->GetSubChunks());
    }
    return count;
}

// Headers of sizes 8 and 40 in turn, each chunk holding the next header: when the last chunk of a
// list read its sub-chunks to its full size, the lists overlapped and walking every level of these
// 492 bytes took about 2^28 chunks. Inside their parents, each header is one chunk of the walk.
TEST_F(RiffTest, WalkingEveryLevelVisitsEachHeaderOnce) {
    Bytes body;
    for (int i = 0; i < 60; ++i) {
        // A size of 8 covers exactly the next header, and 40 the next five.
        body = body + ChunkHeader("LIST", i % 2 == 0 ? 8 : 40);
    }
    C_RiffFile riff;
    ASSERT_EQ(riff.Open(Write("in.riff", Riff(body, 0xFFFFFFFFu)).c_str(), "TEST"), 1);
    // The top list steps from one size 8 header to the next, which gives 30 chunks. Each holds the
    // following header, whose claimed 40 bytes are cut to nothing at its parent's end, so there
    // are 30 chunks more and no third level. The file's size field of 0xFFFFFFFF leaves the end of
    // the file as the limit for the top list.
    EXPECT_EQ(CountChunksOnEveryLevel(riff.GetChunkList()), 60);
}

// Atomic because the allocation hook may be called on another thread while the test runs.
std::atomic<bool> g_watchAllocations{false};
std::atomic<size_t> g_largestAllocation{0};

// Must not allocate anything itself, since that would call the hook again from within.
void OnMalloc(const volatile void*, size_t size) {
    if (g_watchAllocations.load(std::memory_order_relaxed)) {
        size_t largest = g_largestAllocation.load();
        // When the exchange fails, it loads the current maximum into `largest`, so the loop ends
        // once this size is stored or a value at least as large is already there.
        while (size > largest && !g_largestAllocation.compare_exchange_weak(largest, size)) {
        }
    }
}
void OnFree(const volatile void*) {}

TEST_F(RiffTest, SizesFromTheFileAreCheckedBeforeAnythingIsAllocated) {
    // The symbol is weak, so its address is null without a sanitizer runtime and the call is
    // skipped. Being static, the hooks are installed once per process even if the test is
    // repeated, and the flag decides when they record.
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                               __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    const Bytes file = Riff(Chunk("ok  ", "ok") + ChunkHeader("huge", 0xFFFFFFF0u) + Text("abc"));
    C_RiffFile riff;
    ASSERT_EQ(riff.Open(Write("in.riff", file).c_str(), "TEST"), 1);
    C_RiffChunk* huge = riff.FindChunk("huge");
    ASSERT_NE(huge, nullptr);
    char buffer[3] = {};
    // Cleared before the flag is raised, so the maximum covers the two reads below and nothing
    // earlier.
    g_largestAllocation = 0;
    g_watchAllocations = true;
    EXPECT_EQ(huge->Read(buffer, 3, 0), 0);
    EXPECT_EQ(huge->Read(buffer, 3, 0), 0);  // tried again, still refused
    g_watchAllocations = false;
    // Without the hook the maximum stays 0 and would prove nothing. The limit of 1 MB is far below
    // the almost 4 GB the chunk claims.
    if (hooked) {
        EXPECT_LT(g_largestAllocation.load(), size_t{1} << 20);
    }
    EXPECT_EQ(ReadAll(riff.FindChunk("ok  ")), "ok");
    // Save needs the data of each chunk, and that of "huge" cannot be loaded.
    EXPECT_EQ(riff.Save(Path("out.riff").c_str(), "TEST"), 0);
}

// A reader given a chunk count takes no more: a file with more chunks is refused whole, and one
// with exactly that many opens with all of them.
TEST_F(RiffTest, AChunkCountBoundsTheList) {
    const Bytes three = Riff(Chunk("a   ", "1") + Bytes{0} + Chunk("b   ", "") + Chunk("c   ", "xy"));
    C_RiffFile riff;
    // A limit of 2 against three chunks makes Open fail and leaves an empty list, not the first
    // two chunks.
    EXPECT_EQ(riff.Open(Write("in.riff", three).c_str(), "TEST", 2), 0);
    EXPECT_FALSE(riff.IsOpen());
    EXPECT_EQ(riff.GetChunkList().GetCount(), 0);
    ASSERT_EQ(riff.Open(Write("in.riff", three).c_str(), "TEST", 3), 1);
    EXPECT_EQ(Ids(riff.GetChunkList()), (std::vector<std::string>{"a   ", "b   ", "c   "}));
    // A pad run behind the last chunk is no further chunk.
    ASSERT_EQ(riff.Open(Write("in.riff", three + Bytes(5, 0)).c_str(), "TEST", 3), 1);
}

// Pad runs are skipped without reading what a sparse file does not store, and end at the file's
// end: a 6 GB file of zeros that claims nearly 4 GB opens at once, and a chunk behind 3 GB of pad
// is still found. Each open runs in a child that must read less than 1 MB and grow by less than
// 64 MB. Where the file system hides the holes, the zeros must be read and the test is skipped.
TEST_F(RiffTest, LongPadRunsAreSkippedWithoutBeingRead) {
    struct Case {
        const char* what;
        uint64_t chunkAt;  // 0: none
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"zeros up to 6 GB", 0, {}},
        {"a chunk behind 3 GB of pad", uint64_t{3} << 30, {"late"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("sparse.riff", Riff({}, 0xFFFFFFF0u));
        if (c.chunkAt != 0) {
            // Opening for both input and output without trunc keeps the header already written.
            // Seeking beyond the end and writing there leaves a hole in between, which reads as
            // zeros.
            std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(static_cast<std::streamoff>(c.chunkAt));
            const Bytes late = Chunk("late", "xy");
            file.write(reinterpret_cast<const char*>(late.data()), static_cast<std::streamsize>(late.size()));
        }
        // Lengthens the file to 6 GB without storing the zeros. The shifts are done in 64 bits
        // because these sizes do not fit in 32.
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(uint64_t{6} << 30)), 0);
        if (const std::string hidden = fwtest::WhyHolesAreHidden(path); !hidden.empty()) {
            // Leaves the whole test, not just this case.
            GTEST_SKIP() << hidden;
        }
        // Returns a bool instead of using test macros, because it runs in a child process and
        // failures recorded there do not reach the parent. The ids are compared before ReadAll, so
        // FindChunk has found "late" by the time its result is used.
        const auto open = [&] {
            C_RiffFile riff;
            return riff.Open(path.c_str(), "TEST") == 1 && Ids(riff.GetChunkList()) == c.ids &&
                   (c.ids.empty() || ReadAll(riff.FindChunk("late")) == "xy");
        };
        EXPECT_EXIT(fwtest::ExitWithinMemoryAndReads(open, 64, 1), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
