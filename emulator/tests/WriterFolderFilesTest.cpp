// A writer's folder, or a legacy board's, where one of its files is no regular file of its own: a
// fifo, a link into another root, a link to nothing, a folder, or a file of 64 GiB (sparse). Each
// reader of that file (a command of the tool, a command block, the programs' enumeration, the raw
// access to a board's memories) answers at once, within 1 GiB of memory, and where it cannot read
// the file says so, naming the file and what is there; it never takes the writer for absent, never
// shows the other root's writer or board, and leaves the other root as it was. Each run is bounded
// in time, so that a reader that waits fails instead of hanging the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "emulator/CommandLog.h"
#include "emulator/Emulator.h"
#include "emulator/LegacyBoards.h"
#include "emulator/StateFile.h"
#include "emulator/WriterMemory.h"
#include "emulator/tests/BoundedChild.h"
#include "platform/Spawn.h"
#include "platform/base/ScopedFd.h"
#include "platform/testing/ChangeAfterCheck.h"
#include "platform/testing/CommandBlock.h"
#include "platform/testing/Files.h"
#include "platform/testing/MemoryBound.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using emulator::Direction;
using emulator::Emulator;
using emulator::ScsiOutcome;

using emutest::InBoundedChild;
using emutest::kBoundSeconds;
using emutest::kMemoryMegabytes;
constexpr uint64_t kLargeFileSize = 64ull << 30;

enum class Kind { Fifo, LinkIntoAnotherRoot, DanglingLink, Folder, LargeFile };

struct KindCase {
    const char* name;
    Kind kind;
};

void PrintTo(const KindCase& kind, std::ostream* out) {
    *out << kind.name;
}

const KindCase kKinds[] = {
    {"Fifo", Kind::Fifo},
    {"LinkIntoAnotherRoot", Kind::LinkIntoAnotherRoot},
    {"DanglingLink", Kind::DanglingLink},
    {"Folder", Kind::Folder},
    {"LargeFile", Kind::LargeFile},
};

// What a reader that cannot read the file says of what is there.
std::string CauseOf(Kind kind) {
    switch (kind) {
        case Kind::Fifo:
            return "it is a fifo, not a regular file";
        case Kind::LinkIntoAnotherRoot:
        case Kind::DanglingLink:
            return "it is a symbolic link, not a regular file";
        case Kind::Folder:
            return "it is a folder, not a regular file";
        case Kind::LargeFile:
            break;
    }
    return std::strerror(EFBIG);
}

enum class How { Tool, CommandBlock, Enumeration };

// One reader of one file of writer QV0001's folder. Some read a large file only as far as they
// need and succeed with it (the log with a note that older lines are left out); the command block
// answers whatever its log is, since the log is no part of the writer.
struct Reader {
    const char* file;
    How how;
    std::vector<std::string> words = {};  // the tool's command; "OUT" stands for a file of the test's
    bool readsLargeFile = false;
    std::string note = {};  // what it says of a large file it read
};

const Reader kReaders[] = {
    {"state", How::Tool, {"list"}},
    {"state", How::Tool, {"show", "QV0001"}},
    {"state", How::Enumeration},
    {"commands.log", How::Tool, {"log", "QV0001"}, true, "only the lines of the last 16777216 bytes of "},
    {"commands.log", How::Tool, {"log", "QV0001", "--clear"}, true},
    {"commands.log", How::CommandBlock, {}, true},
    {"flash.bin",
     How::Tool,
     {"dump", "QV0001", "--mem", "6", "--addr", "0", "--length", "512", "--out", "OUT"},
     true},
    {"flash.bin", How::Tool, {"set", "QV0001", "calibration", "on"}, true},
    {"ident.bin", How::Tool, {"set", "QV0001", "firmware", "0x0123"}, true},
    {"bootheader.bin", How::Tool, {"show", "QV0001"}},
    {"stored-bootheader.bin", How::Tool, {"show", "QV0001"}},
    {"restarting", How::Tool, {"set", "QV0001", "absent-count", "3"}, true},
};

// One access to one memory file of legacy board LB1: a command block on its disk unit's node, or the
// raw access of the tests and the tool.
enum class BoardHow { Command, Read, Write };

struct BoardReader {
    const char* file;
    BoardHow how;
    emulator::LegacyArea area = emulator::LegacyArea::Sram;  // for the raw access
    std::vector<uint8_t> cdb = {};                           // for a command block (the start of one)
    Direction direction = Direction::None;
};

const BoardReader kBoardReaders[] = {
    // A read of the staging RAM, a write of the SD storage, the setting block.
    {"sram.bin", BoardHow::Command, {}, {0xFD, 0x28, 0, 0, 0, 0, 0, 0, 1}, Direction::In},
    {"sd.bin", BoardHow::Command, {}, {0xFD, 0x2A, 0, 0, 0, 0, 1}, Direction::Out},
    {"setting.bin", BoardHow::Command, {}, {0xFD, 0x03}, Direction::Out},
    {"sram.bin", BoardHow::Write, emulator::LegacyArea::Sram},
    {"spi.bin", BoardHow::Read, emulator::LegacyArea::Spi},
    {"otp0.bin", BoardHow::Write, emulator::LegacyArea::Otp},
    {"setting.bin", BoardHow::Read, emulator::LegacyArea::Setting},
};

// Every entry under folder with what it is: a file's content (a large file's size and time of its
// last change: the writer's flash), a link's target.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        struct stat st {};
        if (entry.is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file() && ::lstat(entry.path().c_str(), &st) == 0 &&
                   st.st_size > (1 << 20)) {
            entries[name] = std::to_string(st.st_size) + " bytes changed at " +
                            std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        } else if (entry.is_regular_file()) {
            entries[name] = "file " + fwtest::ReadFile(entry.path().string()).value_or("(unreadable)");
        } else {
            entries[name] = entry.is_directory() ? "folder" : "other";
        }
    }
    return entries;
}

// Empty where a file of kLargeFileSize bytes costs folder's file system next to nothing, else why not.
std::string WhyNoLargeSparseFile(const std::string& folder) {
    const std::string path = folder + "/sparse-probe";
    const base::ScopedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    struct stat st {};
    std::string why;
    if (!fd.Valid() || ::ftruncate(fd.Get(), static_cast<off_t>(kLargeFileSize)) != 0) {
        why = "the file system of " + folder + " holds no file of 64 GiB: " + std::strerror(errno);
    } else if (::fstat(fd.Get(), &st) != 0 || st.st_blocks > 2048) {
        why = "the file system of " + folder + " keeps no sparse file: a file of 64 GiB takes its size";
    }
    ::unlink(path.c_str());
    return why;
}

// Puts the kind of file at path; other is the file of the other root a link leads to.
void Put(Kind kind, const std::string& path, const std::string& other) {
    ASSERT_TRUE(::unlink(path.c_str()) == 0 || errno == ENOENT) << path << ": " << std::strerror(errno);
    switch (kind) {
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
            break;
        case Kind::LinkIntoAnotherRoot:
            ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0) << std::strerror(errno);
            break;
        case Kind::DanglingLink:
            ASSERT_EQ(::symlink((other + ".gone").c_str(), path.c_str()), 0) << std::strerror(errno);
            break;
        case Kind::Folder:
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << std::strerror(errno);
            break;
        case Kind::LargeFile: {
            const base::ScopedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            ASSERT_TRUE(fd.Valid() && ::ftruncate(fd.Get(), static_cast<off_t>(kLargeFileSize)) == 0)
                << std::strerror(errno);
            break;
        }
    }
}

// The tool on root within the bounds of time and memory; its output and errors together.
platform::SpawnResult RunBounded(const std::string& root, const std::vector<std::string>& words) {
    const fwtest::ProgramMemoryBound memory(kMemoryMegabytes);
    std::vector<std::string> tool = {fwtest::BinDir() + "/writer-emulator", "--root", root};
    tool.insert(tool.end(), words.begin(), words.end());
    std::vector<std::string> argv = {"timeout", "-k", "5", std::to_string(kBoundSeconds)};
    const std::vector<std::string> bounded = memory.Argv(tool);
    argv.insert(argv.end(), bounded.begin(), bounded.end());
    return platform::Spawn(argv, {.captureOutput = true});
}

// The serials the programs' enumeration finds, with their places.
std::vector<std::string> Enumerated(Emulator& emu) {
    std::vector<std::string> found;
    for (const emulator::WriterIdentity& w : emu.Enumerate()) {
        found.push_back(w.serial + " hub " + std::to_string(w.hub) + " port " + std::to_string(w.port));
    }
    return found;
}

class WriterFolderFiles : public ::testing::TestWithParam<KindCase> {
protected:
    void SetUp() override {
        if (GetParam().kind == Kind::LargeFile) {
            if (const std::string why = WhyNoLargeSparseFile(other.Path()); !why.empty()) {
                GTEST_SKIP() << why;
            }
        }
        // The other root's QV0001 holds every file a link may lead to, and a line in its log.
        Emulator emu(other.Path());
        std::string error;
        ASSERT_TRUE(emu.Plug({.serial = "QV0001", .hub = 7, .port = 8}, &error)) << error;
        const fwtest::Cdb jump = fwtest::MakeCdb(0xFF, 0xFF);
        ASSERT_EQ(emu.Execute("QV0001", jump.data(), Direction::None, nullptr, 0, 3).kind,
                  ScsiOutcome::Kind::Good);
        for (const char* file : {"bootheader.bin", "stored-bootheader.bin", "restarting"}) {
            fwtest::WriteFile(emu.FolderOf("QV0001") + "/" + file, file);
        }
        // Its board LB1 holds each memory file a link may lead to.
        emulator::LegacyBoards boards(other.Path());
        ASSERT_TRUE(boards.Plug({.serial = "LB1"}, &error)) << error;
        for (const BoardReader& reader : kBoardReaders) {
            fwtest::WriteFile(boards.BoardFolder("LB1") + "/" + reader.file, reader.file);
        }
    }

    fwtest::TestFolder other;
    fwtest::TestFolder scratch;
};

TEST_P(WriterFolderFiles, EachReaderAnswersAtOnceWithinItsMemoryAndNamesTheFile) {
    const Kind kind = GetParam().kind;
    const std::map<std::string, std::string> otherRoot = Snapshot(other.Path());
    for (const Reader& reader : kReaders) {
        std::vector<std::string> words = reader.words;
        SCOPED_TRACE(std::string(reader.file) + " read by " +
                     (reader.how == How::CommandBlock  ? "a command block"
                      : reader.how == How::Enumeration ? "the programs' enumeration"
                                                       : words.front()));
        const fwtest::TestFolder root;
        Emulator emu(root.Path());
        std::string error;
        ASSERT_TRUE(emu.Plug({.serial = "QV0001", .hub = 1, .port = 2}, &error)) << error;
        ASSERT_TRUE(emu.Plug({.serial = "QV0002", .hub = 3, .port = 4}, &error)) << error;
        const std::string file = emu.FolderOf("QV0001") + "/" + reader.file;
        Put(kind, file, other / (std::string("QV0001/") + reader.file));
        if (HasFatalFailure()) {
            return;
        }
        const bool read = kind == Kind::LargeFile && reader.readsLargeFile;
        if (reader.how == How::Tool) {
            for (std::string& word : words) {
                word = word == "OUT" ? scratch / "out.bin" : word;
            }
            const platform::SpawnResult r = RunBounded(root.Path(), words);
            ASSERT_TRUE(r.started) << r.error;
            EXPECT_NE(r.exitCode, 124) << "the reader waited";
            EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
            if (read) {
                EXPECT_EQ(r.exitCode, 0) << r.output;
                EXPECT_NE(r.output.find(reader.note), std::string::npos) << r.output;
            } else {
                EXPECT_EQ(r.exitCode, 1) << r.output;
                EXPECT_NE(r.output.find(file + ": " + CauseOf(kind)), std::string::npos) << r.output;
            }
            // Neither the other root's writer nor its log.
            EXPECT_EQ(r.output.find("hub=7"), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("JUMP"), std::string::npos) << r.output;
        } else {
            // In a child of this process, which the bounds end.
            const std::string folder = root.Path();
            const How how = reader.how;
            const auto readInChild = [&] {
                Emulator child(folder);
                if (how == How::CommandBlock) {
                    const fwtest::Cdb jump = fwtest::MakeCdb(0xFF, 0xFF);
                    EXPECT_EQ(child.Execute("QV0001", jump.data(), Direction::None, nullptr, 0, 3).kind,
                              ScsiOutcome::Kind::Good);
                    return;
                }
                // QV0001 is neither found nor taken for another.
                EXPECT_EQ(Enumerated(child), std::vector<std::string>{"QV0002 hub 3 port 4"});
                EXPECT_FALSE(child.IsPresent("QV0001"));
                EXPECT_TRUE(child.IsPresent("QV0002"));
            };
            EXPECT_EQ(InBoundedChild(readInChild), 0) << "the reader waited or ran out of memory";
        }
        EXPECT_EQ(Snapshot(other.Path()), otherRoot) << "the other root changed";
        if (HasFailure()) {
            return;
        }
    }
}

// A board reads and writes its memory files within their areas: a large file is used as far as the
// access goes; anything else fails the access, named in the command's log entry (which answers
// 04/44/00) or in what the raw access says.
TEST_P(WriterFolderFiles, EachAccessToABoardsMemoryFileAnswersAtOnceAndNamesTheFile) {
    const Kind kind = GetParam().kind;
    const std::map<std::string, std::string> otherRoot = Snapshot(other.Path());
    const bool used = kind == Kind::LargeFile;
    for (const BoardReader& reader : kBoardReaders) {
        SCOPED_TRACE(std::string(reader.file) + (reader.how == BoardHow::Command ? " by a command block"
                                                 : reader.how == BoardHow::Read  ? " read raw"
                                                                                 : " written raw"));
        const fwtest::TestFolder root;
        emulator::LegacyBoards boards(root.Path());
        std::string error;
        ASSERT_TRUE(boards.Plug({.serial = "LB1"}, &error)) << error;
        const std::string file = boards.BoardFolder("LB1") + "/" + reader.file;
        Put(kind, file, emulator::LegacyBoards(other.Path()).BoardFolder("LB1") + "/" + reader.file);
        if (HasFatalFailure()) {
            return;
        }
        const std::string named = file + ": " + CauseOf(kind);
        const std::string folder = root.Path();
        const auto accessInChild = [&] {
            emulator::LegacyBoards child(folder);
            std::vector<uint8_t> data(512, 0x5A);
            std::string why;
            if (reader.how == BoardHow::Command) {
                std::vector<uint8_t> block = reader.cdb;
                block.resize(16);
                block[14] = 'Q', block[15] = 'V';  // the tag of the board's own commands
                const ScsiOutcome outcome =
                    child.Execute(child.DevRoot() + "/sg0", block.data(), 16, reader.direction, data.data(),
                                  static_cast<uint32_t>(data.size()));
                const std::vector<emulator::LogEntry> log = child.ReadLog("LB1");
                EXPECT_EQ(outcome.kind, used ? ScsiOutcome::Kind::Good : ScsiOutcome::Kind::CheckCondition);
                EXPECT_EQ(outcome.senseKey, used ? 0x00 : 0x04);
                EXPECT_EQ(outcome.asc, used ? 0x00 : 0x44);
                EXPECT_EQ(log.size(), 1u);
                EXPECT_EQ(log.empty() ? "" : log.back().note,
                          used ? ""
                               : "cannot " +
                                     std::string(reader.direction == Direction::In ? "read " : "write ") +
                                     named);
                return;
            }
            const bool done =
                reader.how == BoardHow::Read
                    ? child.ReadMemory("LB1", reader.area, 0, 0, data.data(), data.size(), &why)
                    : child.WriteMemory("LB1", reader.area, 0, 0, data.data(), data.size(), &why);
            EXPECT_EQ(done, used) << why;
            if (!used) {
                EXPECT_NE(why.find(named), std::string::npos) << why;
            }
        };
        EXPECT_EQ(InBoundedChild(accessInChild), 0) << "the access waited or ran out of memory";
        EXPECT_EQ(Snapshot(other.Path()), otherRoot) << "the other root changed";
        if (HasFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriterFolderFiles, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return info.param.name; });

// Of a log of more than 16 MiB only the whole lines of its last 16 MiB are read: a line that ends
// there but starts before is left out, one that starts right at its start is read, and what is
// left out is said.
TEST(WriterFolderFilesLog, OfALongLogTheWholeLinesOfItsEndAreReadAndWhatIsLeftOutIsSaid) {
    const fwtest::TestFolder root;
    Emulator emu(root.Path());
    std::string error;
    ASSERT_TRUE(emu.Plug({.serial = "W1"}, &error)) << error;
    // Lines numbered from 1, of about 64 KiB each (a few hundred lines make the end); the first line
    // of the end is longer, so that the end is exactly kLogReadLimit bytes of whole lines.
    emulator::LogEntry entry;
    const auto line = [&entry](uint64_t sequence, size_t padding = 0) {
        entry.sequence = sequence;
        entry.decoded = "JUMP" + std::string((1 << 16) + padding, '.');
        return emulator::CommandLog::FormatLine(entry) + "\n";
    };
    const std::string older = line(1) + line(2);
    const size_t lineSize = line(3).size();
    const uint64_t endLines = emulator::kLogReadLimit / lineSize;
    const std::string padded = line(3, emulator::kLogReadLimit - endLines * lineSize);
    std::string end = padded;
    for (uint64_t sequence = 4; sequence < endLines + 3; ++sequence) {
        end += line(sequence);
    }
    ASSERT_EQ(end.size(), emulator::kLogReadLimit);
    const std::string log = emu.FolderOf("W1") + "/commands.log";
    const struct {
        const char* what;
        std::string text;
        uint64_t first;
        uint64_t leftOut;
    } cases[] = {
        {"the end starts a line", older + end, 3, older.size()},
        // One byte more moves the end into the first line of the end.
        {"the end starts inside a line", older + end + "\n", 4, older.size() + padded.size()},
        {"no more than the end", end, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fwtest::WriteFile(log, c.text);
        uint64_t leftOut = 1;
        const std::vector<emulator::LogEntry> entries = emu.ReadLog("W1", &error, &leftOut);
        EXPECT_EQ(error, "");
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front().sequence, c.first);
        EXPECT_EQ(entries.back().sequence, endLines + 2);
        EXPECT_EQ(entries.size(), endLines + 3 - c.first);
        EXPECT_EQ(leftOut, c.leftOut);
    }
}

}  // namespace

namespace {

// A writer's or a board's folder that another process swaps for a link into another root right
// after the first of its files (the state) was opened: the command goes on with the folder it
// opened, every file of it opened relative to that folder, so that what it writes (the writer's
// flash, the board's staging RAM, the state, the log) goes into its own folder, and the other
// root stays as it was.
TEST(WriterFolderFilesSwapped, AFolderSwappedForALinkAfterItsStateOpenedStaysTheOneUsed) {
    enum class Whose { Writer, Board };
    for (const Whose whose : {Whose::Writer, Whose::Board}) {
        SCOPED_TRACE(whose == Whose::Writer ? "a writer" : "a board");
        const fwtest::TestFolder root;
        const fwtest::TestFolder other;
        const fwtest::TestFolder aside;
        std::string error;
        Emulator emu(root.Path());
        emulator::LegacyBoards boards(root.Path());
        for (const std::string& in : {root.Path(), other.Path()}) {
            ASSERT_TRUE(Emulator(in).Plug({.serial = "QV0001"}, &error)) << error;
            ASSERT_TRUE(emulator::LegacyBoards(in).Plug({.serial = "LB1"}, &error)) << error;
        }
        const bool writer = whose == Whose::Writer;
        const std::string folder = writer ? emu.FolderOf("QV0001") : boards.BoardFolder("LB1");
        const std::string target = writer ? Emulator(other.Path()).FolderOf("QV0001")
                                          : emulator::LegacyBoards(other.Path()).BoardFolder("LB1");
        const std::map<std::string, std::string> otherRoot = Snapshot(other.Path());
        const std::string moved = aside / "moved";
        std::vector<uint8_t> data(512, 0x5A);
        ScsiOutcome outcome;
        {
            const fwtest::ChangeAfterCheck swap(
                "state",
                [&](const std::string&) {
                    ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0) << std::strerror(errno);
                    ASSERT_EQ(::symlink(target.c_str(), folder.c_str()), 0) << std::strerror(errno);
                },
                fwtest::ChangeAfterCheck::Match::Name);
            if (writer) {
                // A write of the flash's first sector.
                const fwtest::Cdb write = fwtest::MakeCdb(0xFF, 0x2A, 0, emulator::kMemFlash, 1);
                outcome = emu.Execute("QV0001", write.data(), Direction::Out, data.data(), 512, 3);
            } else {
                // A write of the staging RAM's first sector.
                uint8_t block[16] = {0xFD, 0x2A};
                block[14] = 'Q', block[15] = 'V';
                outcome =
                    boards.Execute(boards.DevRoot() + "/sg0", block, 16, Direction::Out, data.data(), 512);
            }
            ASSERT_TRUE(swap.Changed());
        }
        EXPECT_EQ(outcome.kind, ScsiOutcome::Kind::Good);
        EXPECT_EQ(Snapshot(other.Path()), otherRoot) << "the other root changed";
        // The command's state and log line are in its own folder.
        uint64_t sequence = 0;
        if (writer) {
            emulator::WriterState state;
            ASSERT_TRUE(emulator::StateFile::Load(moved + "/state", state));
            sequence = state.sequence;
        } else {
            emulator::LegacyBoardState state;
            ASSERT_TRUE(emulator::LegacyStateFile::Load(moved + "/state", state));
            sequence = state.sequence;
            EXPECT_EQ(fwtest::ReadBytes(moved + "/sram.bin"), data);
        }
        EXPECT_EQ(sequence, 1u);
        EXPECT_EQ(emulator::CommandLog(moved + "/commands.log").Read().size(), 1u);
    }
}

}  // namespace
