// The tool's plugs and unplugs, of writers and of legacy boards, each ended at each of its
// file-system calls in turn: killed there, or (for the plugs) that call failing. What is left is
// brought back by the next unplug and plug of that serial with no hand removal, nothing of the other
// writers and boards changes, and nothing hidden stays. strace ends the tool from outside, so every
// call counts, those of the libraries too. The unplugs, the lists and the settings also meet a
// failure (EIO, EACCES, EMFILE, ENOSPC) at each of their calls, the looks at files and the reads
// included, the reads of a writer (its log, memories and what show prints) and a firmware
// setting at each call on the writer's folder and its output, and a standalone programming at each
// call on the writer's flash: none of them then says that something is done, read or absent that
// is not so. A reset, the end of the on-line process, a
// calibration setting and an absence setting, ended or failing in turn at their calls, leave the
// writer as the programs see it (its state, identification block, package area and restarting
// mark) as it was, or as the operation leaves it where it says it is done.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/LegacyBoards.h"
#include "emulator/StateFile.h"
#include "emulator/WriterMemory.h"
#include "emulator/tests/FirmwareDownload.h"
#include "emulator/tests/StandaloneDownload.h"
#include "platform/base/HexDigits.h"
#include "platform/scsi/SysfsLister.h"
#include "platform/testing/CommandBlock.h"
#include "platform/testing/Files.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using emulator::Emulator;
using emulator::LegacyBoards;

// The tool these tests trace: in a sanitized build a plain copy of it, which starts in a fraction of
// the time (they start it once for each call of an operation), built from the same sources.
constexpr char kSweptTool[] = FW_SWEPT_EMULATOR;

// The calls that change files, and the lock's: ending the tool between two of them is ending it
// anywhere.
constexpr char kCalls[] =
    "openat,open,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,rmdir,symlink,"
    "symlinkat,link,linkat,write,pwrite64,writev,ftruncate,fallocate,flock";
// Those and the calls that look at files and read them: where any of them fails, an operation
// must say so rather than take it for absence.
const std::string kCallsAndLooks =
    std::string(kCalls) + ",lstat,stat,newfstatat,statx,fstat,read,pread64,getdents64";

// What an operation does to the serial it names. Read: what it reads of the writer (its log, its
// memories, what it shows), printed; SetFirmware: the version in the state and the identification
// block; Command: a command block the writer answers (sent by fw_emulator_command), and Change: a
// setting, each with what the programs see of the writer (see Picture) as it was or as the
// operation leaves it; Program: a standalone programming, the chips it printed with the programs
// they used up.
enum class Effect { Plug, Unplug, List, Set, Read, SetFirmware, Command, Change, Program };

struct Operation {
    const char* name;
    std::vector<std::string> words;
    bool legacy;
    bool plug;
    Effect effect;
    // Where given, only the calls whose trace lines hold every part of one of these meet failures,
    // and only those named in failures where that is given.
    std::vector<std::vector<std::string>> scope = {};
    std::vector<std::string> failures = {};
    // The writer is away (restarting) before the operation.
    bool away = false;
    // Each call meets its failures, also where it is alike but for its numbers to one before it (the
    // same read again, for another chip).
    bool eachCall = false;
};

// The program that carries the operation out.
std::string ProgramOf(const Operation& operation) {
    return operation.effect == Effect::Command ? FW_EMULATOR_COMMAND : kSweptTool;
}

// Named by its name in test output.
void PrintTo(const Operation& operation, std::ostream* out) {
    *out << operation.name;
}

const Operation kOperations[] = {
    {"WriterPlug", {"plug", "QV0001", "--hub", "1", "--port", "2"}, false, true, Effect::Plug},
    {"WriterUnplug", {"unplug", "QV0001"}, false, false, Effect::Unplug},
    {"LegacyPlug", {"legacy", "plug", "LB1", "--cdrom"}, true, true, Effect::Plug},
    {"LegacyUnplug", {"legacy", "unplug", "LB1"}, true, false, Effect::Unplug},
    // A writer at 0x0090 whose download carries 0x0100 restarts; its package area, its mark.
    {"WriterReset", {"reset", "QV0001"}, false, false, Effect::Command},
    {"WriterOnlineEnd", {"online-finish", "QV0001"}, false, false, Effect::Command},
    {"WriterSetCalibration", {"set", "QV0001", "calibration", "on"}, false, false, Effect::Change},
    {"WriterSetAway", {"set", "QV0001", "absent-count", "3"}, false, false, Effect::Change},
    {"WriterSetBack", {"set", "QV0001", "absent-count", "0"}, false, false, Effect::Change, {}, {}, true},
    // Two chips from a download with a limit of two programs.
    {"WriterProgram", {"program", "QV0001", "2"}, false, false, Effect::Program},
};

// The files of the writer's folder a restart reads and changes (ident.bin.new included), and those
// a change of its absence changes.
const std::vector<std::vector<std::string>> kRestartFiles = {
    {"/QV0001/flash.bin"}, {"/QV0001/ident.bin"}, {"/QV0001/restarting"}, {"/QV0001/state.new"}};
const std::vector<std::vector<std::string>> kAbsenceFiles = {{"/QV0001/restarting"}, {"/QV0001/state.new"}};

// The operations that meet failures, each with its serial plugged.
const Operation kFailingOperations[] = {
    {"WriterUnplug", {"unplug", "QV0001"}, false, false, Effect::Unplug},
    {"LegacyUnplug", {"legacy", "unplug", "LB1"}, true, false, Effect::Unplug},
    {"WriterList", {"list"}, false, false, Effect::List},
    {"LegacyList", {"legacy", "list"}, true, false, Effect::List},
    {"WriterSet", {"set", "QV0001", "modes", "5"}, false, false, Effect::Set},
    {"LegacySet", {"legacy", "set", "LB1", "wrong-answer", "3"}, true, false, Effect::Set},
    // The calls on the writer's folder and the output.
    {"WriterLog", {"log", "QV0001"}, false, false, Effect::Read, {{"/QV0001"}, {" write(1<"}}},
    {"WriterLogClear", {"log", "QV0001", "--clear"}, false, false, Effect::Read, {{"/QV0001"}}},
    {"WriterShow", {"show", "QV0001"}, false, false, Effect::Read, {{"/QV0001"}, {" write(1<"}}},
    {"WriterDump",
     {"dump", "QV0001", "--mem", "0x77", "--addr", "0", "--length", "16", "--out", "/dev/null"},
     false,
     false,
     Effect::Read,
     {{"/QV0001"}}},
    {"WriterSetFirmware",
     {"set", "QV0001", "firmware", "0x0123"},
     false,
     false,
     Effect::SetFirmware,
     {{"/QV0001"}}},
    // Another board's state or the boards' folder that cannot be read (a descriptor limit, say) as
    // the unplug sweeps: its own units go all the same. (A boards' folder that cannot be opened
    // fails the unplug before it changes anything.)
    {"LegacyUnplugBesideUnreadableBoards",
     {"legacy", "unplug", "LB1"},
     true,
     false,
     Effect::Unplug,
     {{"/boards/LB0/state"},
      {"/boards/LB2/state"},
      {"/legacy>, \"boards\"", "O_DIRECTORY"},
      {"getdents64(", "/legacy/boards>"}},
     {"EIO", "EMFILE"}},
    // An open that fails as the plug makes the folders of the tree and of its units.
    {"LegacyPlugFolders",
     {"legacy", "plug", "LB1", "--cdrom"},
     true,
     true,
     Effect::Plug,
     {{"openat(", "/legacy/sys", "O_DIRECTORY"}, {"openat(", "/legacy>, \"dev\"", "O_DIRECTORY"}},
     {"EIO"}},
    // The calls on the files a restart or a setting reads and changes (the lock and the state's
    // read are every command's, met by WriterSet).
    {"WriterReset", {"reset", "QV0001"}, false, false, Effect::Command, kRestartFiles},
    {"WriterOnlineEnd", {"online-finish", "QV0001"}, false, false, Effect::Command, kRestartFiles},
    {"WriterSetCalibration",
     {"set", "QV0001", "calibration", "on"},
     false,
     false,
     Effect::Change,
     {{"/QV0001/flash.bin"}}},
    {"WriterSetAway", {"set", "QV0001", "absent-count", "3"}, false, false, Effect::Change, kAbsenceFiles},
    {"WriterSetBack",
     {"set", "QV0001", "absent-count", "0"},
     false,
     false,
     Effect::Change,
     kAbsenceFiles,
     {},
     true},
    // Two chips from a download with a limit of two programs and two serial numbers: the calls on
    // the flash, whose reads of the header, the device information, the bitmap and each chip's
    // serial number and writes of the bitmap each fail in turn.
    {"WriterProgram",
     {"program", "QV0001", "2"},
     false,
     false,
     Effect::Program,
     {{"/QV0001/flash.bin"}},
     {},
     false,
     true},
};

// The failures a call (its trace line) may meet: any call EIO; one that looks a path up EACCES; an
// open for want of descriptors; one that makes or writes a file for want of room.
std::vector<std::string> FailuresOf(const std::string& call, const std::string& line) {
    static const std::set<std::string> paths = {"openat", "open",     "creat",      "mkdir",  "mkdirat",
                                                "rename", "renameat", "renameat2",  "unlink", "unlinkat",
                                                "rmdir",  "symlink",  "symlinkat",  "link",   "linkat",
                                                "lstat",  "stat",     "newfstatat", "statx"};
    static const std::set<std::string> opens = {"openat", "open", "creat"};
    static const std::set<std::string> makes = {
        "creat", "mkdir",  "mkdirat", "rename",   "renameat", "renameat2", "symlink",  "symlinkat",
        "link",  "linkat", "write",   "pwrite64", "writev",   "ftruncate", "fallocate"};
    std::vector<std::string> failures = {"EIO"};
    // (A look at an open descriptor names no path: "".)
    if (paths.contains(call) && line.find(", \"\",") == std::string::npos) {
        failures.push_back("EACCES");
    }
    if (opens.contains(call)) {
        failures.push_back("EMFILE");
    }
    if (makes.contains(call) || (opens.contains(call) && line.find("O_CREAT") != std::string::npos)) {
        failures.push_back("ENOSPC");
    }
    return failures;
}

// The system's text of an error named as strace names it.
std::string ErrorText(const std::string& name) {
    static const std::map<std::string, int> numbers = {
        {"EIO", EIO}, {"EACCES", EACCES}, {"EMFILE", EMFILE}, {"ENOSPC", ENOSPC}};
    return std::strerror(numbers.at(name));
}

// strace as found on PATH; empty where it is not there.
const std::string& Strace() {
    static const std::string found = [] {
        const char* path = std::getenv("PATH");
        std::string folders = path ? path : "/usr/bin:/bin";
        for (size_t from = 0; from <= folders.size();) {
            size_t to = folders.find(':', from);
            to = to == std::string::npos ? folders.size() : to;
            const std::string candidate = folders.substr(from, to - from) + "/strace";
            if (to > from && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
            from = to + 1;
        }
        return std::string();
    }();
    return found;
}

// Why strace cannot end a program here (not installed, ptrace refused); empty where it can.
std::string WhyStraceCannot() {
    if (Strace().empty()) {
        return "strace is not installed (scripts/setup installs it)";
    }
    const fwtest::TestFolder scratch;
    const auto r = fwtest::RunProgram({Strace(), "-f", "-qq", "-o", "/dev/null", "-e", "trace=openat", "-e",
                                       "inject=openat:signal=KILL:when=1", "/bin/true"},
                                      scratch.Path());
    if (r.exitCode == 128 + 9) {
        return "";
    }
    return "strace cannot end a program here (exit " + std::to_string(r.exitCode) + "): " + r.err;
}

// One run of the tool under strace: what it answered, and the lines of the trace. Paths are
// printed whole (strace cuts strings at 32 characters), descriptors with what they are open on.
// With a bound, the tool is ended after that many seconds (exit code 124), so that one that would
// wait for good fails instead.
struct Traced {
    fwtest::ProcessResult result;
    std::vector<std::string> lines;
};
Traced TraceOf(const std::string& root, const std::vector<std::string>& words, const std::string& traced,
               int bound = 0, const std::string& program = kSweptTool) {
    const fwtest::TestFolder scratch;
    const std::string trace = scratch / "trace";
    std::vector<std::string> argv = {Strace(), "-f", "-qq", "-y", "-s",
                                     "4096",   "-o", trace, "-e", "trace=" + traced};
    if (bound > 0) {
        argv.insert(argv.end(), {"timeout", std::to_string(bound)});
    }
    argv.insert(argv.end(), {program, "--root", root});
    argv.insert(argv.end(), words.begin(), words.end());
    Traced run{fwtest::RunProgram(argv, scratch.Path()), {}};
    const auto text = fwtest::ReadFile(trace);
    for (size_t from = 0, to = 0; text && from < text->size(); from = to + 1) {
        to = std::min(text->find('\n', from), text->size());
        run.lines.push_back(text->substr(from, to - from));
    }
    return run;
}

// The tool runs traced, where the leak checker cannot trace it in turn.
class NoLeakCheck {
public:
    NoLeakCheck() : env_("ASAN_OPTIONS", Options().c_str()) {}

private:
    static std::string Options() {
        const char* asan = std::getenv("ASAN_OPTIONS");
        return (asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
    }
    fwtest::ScopedEnv env_;
};

// Every name under folder that starts with '.', but the root's lock; links are not followed.
std::vector<std::string> HiddenNames(const std::string& root) {
    std::vector<std::string> hidden;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.') && it->path() != fs::path(root) / ".lock") {
            hidden.push_back(it->path().string());
        }
    }
    return hidden;
}

std::vector<std::string> Writers(Emulator& emu) {
    std::vector<std::string> listed;
    for (const emulator::WriterState& s : emu.List()) {
        listed.push_back(s.serial + " hub " + std::to_string(s.hub) + " port " + std::to_string(s.port));
    }
    return listed;
}

// The text with every mention of the root replaced by "<root>".
std::string WithoutRoot(std::string text, const std::string& root) {
    for (size_t at = text.find(root); at != std::string::npos; at = text.find(root, at)) {
        text.replace(at, root.size(), "<root>");
    }
    return text;
}

// The files of the writer QV0001 with what they hold (but its flash, a sparse file of 32 MB).
std::map<std::string, std::string> WriterFiles(const std::string& root) {
    std::map<std::string, std::string> files;
    const std::string folder = root + "/QV0001";
    for (const std::string& name : fwtest::FolderEntries(folder)) {
        files[name] =
            name == "flash.bin" ? "" : fwtest::ReadFile(folder + "/" + name).value_or("(unreadable)");
    }
    return files;
}

// The bytes as hexadecimal text.
std::string Hex(const uint8_t* data, size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += base::HexUpper(data[i], 2);
    }
    return text;
}

// What the programs see of the writer QV0001, as text: its state but for the number of its last
// command, its identification block, the start of its package area (the calibration record) and how
// many bytes of the rest are not erased, and whether its folder holds the restarting mark.
std::string PictureOf(const std::string& root) {
    Emulator emu(root);
    emulator::WriterState state;
    std::string error;
    if (!emu.GetState("QV0001", state, &error)) {
        return "no state: " + error;
    }
    state.sequence = 0;
    const std::string folder = emu.FolderOf("QV0001");
    const std::vector<uint8_t> block = fwtest::ReadBytes(folder + "/ident.bin");
    std::vector<uint8_t> package(emulator::kEraseBlockSize);
    if (!emu.ReadMemory("QV0001", emulator::kMemFlash, emulator::kPackageAreaAddress, package.data(),
                        static_cast<uint32_t>(package.size()), &error)) {
        return "no package area: " + error;
    }
    std::error_code ec;
    const bool mark = fs::symlink_status(folder + "/restarting", ec).type() != fs::file_type::not_found;
    return emulator::StateFile::Format(state) + "identification block " + Hex(block.data(), block.size()) +
           "\npackage area " + Hex(package.data(), 16) + " and " +
           std::to_string(
               std::count_if(package.begin() + 16, package.end(), [](uint8_t b) { return b != 0xFF; })) +
           " bytes not erased\n" + (mark ? "restarting mark\n" : "no restarting mark\n");
}

// The boards with their node numbers, as their states say.
std::map<std::string, std::pair<int, int>> Boards(LegacyBoards& boards) {
    std::map<std::string, std::pair<int, int>> listed;
    for (const emulator::LegacyBoardState& b : boards.List()) {
        listed[b.serial] = {b.diskSg, b.cdromSg};
    }
    return listed;
}

class KilledOperationsTest : public ::testing::TestWithParam<Operation> {
protected:
    void SetUp() override {
        if (const std::string why = WhyStraceCannot(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }

    // A root with writer QV0002 and boards LB0 (sg0, sg1) and LB2 beside the serial the operation
    // works on, which is plugged first for an unplug.
    void Prepare(const std::string& root) {
        Emulator emu(root);
        LegacyBoards boards(root);
        std::string error;
        ASSERT_TRUE(emu.Plug({.serial = "QV0002", .hub = 5, .port = 6}, &error)) << error;
        ASSERT_TRUE(boards.Plug({.serial = "LB0", .cdrom = true}, &error)) << error;
        if (!GetParam().plug) {
            ASSERT_TRUE(GetParam().legacy ? boards.Plug({.serial = "LB1", .cdrom = true}, &error)
                                          : emu.Plug({.serial = "QV0001", .hub = 1, .port = 2}, &error))
                << error;
        }
        if (WholeWriter()) {
            // A writer at 0x0090 whose download carries 0x0100 and whose on-line process is at its
            // finish, maybe away.
            ASSERT_TRUE(emu.SetFirmware("QV0001", 0x0090, &error)) << error;
            fwtest::DownloadFirmware(emu, "QV0001", "QVFW", 0x0100);
            ASSERT_TRUE(emu.SetOnlineScript("QV0001", {.statuses = {}}, &error)) << error;
            for (uint8_t step : {1, 2}) {
                fwtest::Cdb online = fwtest::MakeCdb(0xF8, 0x33);
                online[6] = step;
                uint8_t reply[512];
                ASSERT_EQ(
                    emu.Execute("QV0001", online.data(), emulator::Direction::In, reply, sizeof reply, 1)
                        .kind,
                    emulator::ScsiOutcome::Kind::Good);
            }
            // Something in the package area beside the calibration record, which a calibration
            // setting erases.
            const uint8_t package[4] = {1, 2, 3, 4};
            ASSERT_TRUE(emu.WriteMemory("QV0001", emulator::kMemFlash, emulator::kPackageAreaAddress + 0x100,
                                        package, sizeof package, &error))
                << error;
            if (GetParam().away) {
                ASSERT_TRUE(emu.SetAbsentCount("QV0001", 2, &error)) << error;
            }
        }
        if (GetParam().effect == Effect::Program) {
            fwtest::StoreDownload(emu, "QV0001", 2);
        }
        if (GetParam().effect == Effect::Read || GetParam().effect == Effect::SetFirmware) {
            // A command in the writer's log, a boot header and the images it keeps: something to read.
            const uint8_t unknown[16] = {0xFF, 0xEE};
            emu.Execute("QV0001", unknown, emulator::Direction::None, nullptr, 0, 1);
            for (const char* file : {"bootheader.bin", "stored-bootheader.bin", "stored-bootloader.bin"}) {
                fwtest::WriteFile(emu.FolderOf("QV0001") + "/" + file, file);
            }
        }
        ASSERT_TRUE(boards.Plug({.serial = "LB2"}, &error)) << error;
    }

    // The tool's operation under strace, with inject ("<call>:<fault>:when=<n>") the fault at the n-th
    // call of that name among the calls traced.
    fwtest::ProcessResult RunEnded(const std::string& root, const std::string& inject,
                                   const std::string& traced = kCalls) {
        std::vector<std::string> argv = {Strace(), "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + traced};
        if (!inject.empty()) {
            argv.insert(argv.end(), {"-e", "inject=" + inject});
        }
        argv.insert(argv.end(), {ProgramOf(GetParam()), "--root", root});
        argv.insert(argv.end(), GetParam().words.begin(), GetParam().words.end());
        return fwtest::RunProgram(argv, scratch_.Path());
    }

    // One call of the tool: its name, which call of that name it is (strace counts the calls of
    // each name apart) and its line in the trace.
    struct Call {
        std::string name;
        int occurrence = 0;
        std::string line;
    };

    // The operation's effect is seen in the whole writer (see PictureOf).
    bool WholeWriter() const {
        return GetParam().effect == Effect::Command || GetParam().effect == Effect::Change;
    }

    // Where an operation was killed: after the next command, which sets the restarting mark from
    // the state, the writer is as it was or as the operation leaves it. Left alone: one killed
    // between the renames of its state and of its identification block, which leaves the new state
    // with the old block and the new one beside it.
    void CheckOldOrNew(const std::string& root) {
        Emulator emu(root);
        const fwtest::Cdb probe = fwtest::MakeCdb(0xF8, 0x15);
        emu.Execute("QV0001", probe.data(), emulator::Direction::None, nullptr, 0, 1);
        const std::string picture = PictureOf(root);
        if (picture == before_ || picture == after_) {
            return;
        }
        const std::string block = "identification block ";
        const auto blockOf = [&](const std::string& text) {
            return text.substr(text.find(block), 2 * emulator::kIdentificationSize + block.size());
        };
        std::string between = after_;
        between.replace(between.find(block), blockOf(after_).size(), blockOf(before_));
        const std::vector<uint8_t> staged = fwtest::ReadBytes(emu.FolderOf("QV0001") + "/ident.bin.new");
        EXPECT_TRUE(picture == between && block + Hex(staged.data(), staged.size()) == blockOf(after_))
            << "neither the old writer nor the new one:\n"
            << picture << "before:\n"
            << before_ << "after:\n"
            << after_;
    }

    // The calls of the operation in their order, from the first that touches the root: the calls
    // before it are the start of the program, where ending it changes nothing. out receives what
    // the operation printed.
    std::vector<Call> CallsOnTheRoot(const std::string& traced = kCalls, std::string* out = nullptr) {
        const fwtest::TestFolder root;
        Prepare(root.Path());
        // The root known by its own name (strace escapes characters outside ASCII a TMPDIR may
        // hold), so that the root is seen under any TMPDIR.
        const std::string rootName = fs::path(root.Path()).filename().string();
        if (WholeWriter()) {
            before_ = PictureOf(root.Path());
        }
        const Traced run = TraceOf(root.Path(), GetParam().words, traced, 0, ProgramOf(GetParam()));
        EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
        if (WholeWriter()) {
            after_ = PictureOf(root.Path());
            EXPECT_NE(after_, before_) << "the operation changed nothing";
        }
        if (out) {
            *out = WithoutRoot(run.result.out, root.Path());
        }
        std::vector<Call> calls;
        std::map<std::string, int> counts;
        bool onTheRoot = false;
        for (const std::string& line : run.lines) {
            // "<pid> <name>(<arguments>) = <result>", the pid padded with blanks
            const size_t name = line.find_first_not_of(' ', line.find(' '));
            const size_t open = line.find('(', name);
            if (name == std::string::npos || open == std::string::npos) {
                continue;
            }
            const std::string called = line.substr(name, open - name);
            const int occurrence = ++counts[called];
            // (A read of the program's own command line names the root too.)
            onTheRoot = onTheRoot || (called != "read" && line.find(rootName) != std::string::npos);
            if (onTheRoot) {
                calls.push_back({called, occurrence, line});
            }
        }
        EXPECT_FALSE(calls.empty()) << "the operation never touched its root";
        return calls;
    }

    // A standalone run that was ended has printed each chip whose program it used up, but for the
    // last one where it was ended between that program and its line.
    void CheckProgramsPrinted(const std::string& root, const std::string& out) {
        Emulator emu(root);
        uint8_t bitmap = 0;
        ASSERT_TRUE(emu.ReadMemory("QV0001", emulator::kMemFlashSectors, 256, &bitmap, 1));
        const int used = 2 - std::popcount(bitmap);
        int printed = 0;
        for (size_t at = out.find("chip "); at != std::string::npos; at = out.find("chip ", at + 1)) {
            ++printed;
        }
        EXPECT_LE(printed, used) << "printed, but no program used up: " << out;
        EXPECT_LE(used, printed + 1) << "programs used up, but not printed: " << out;
    }

    // What an unplug and a plug of the serial bring back, with everything else as it was.
    void CheckBroughtBack(const std::string& root) {
        Emulator emu(root);
        LegacyBoards boards(root);
        std::string error;
        if (GetParam().legacy) {
            boards.Unplug("LB1");
            ASSERT_TRUE(boards.Plug({.serial = "LB1", .cdrom = true}, &error)) << error;
        } else {
            emu.Unplug("QV0001");
            ASSERT_TRUE(emu.Plug({.serial = "QV0001", .hub = 3, .port = 4}, &error)) << error;
        }
        const std::vector<std::string> writers =
            GetParam().legacy ? std::vector<std::string>{"QV0002 hub 5 port 6"}
                              : std::vector<std::string>{"QV0001 hub 3 port 4", "QV0002 hub 5 port 6"};
        EXPECT_EQ(Writers(emu), writers);
        CheckBoards(boards, GetParam().legacy);
        EXPECT_EQ(HiddenNames(root), std::vector<std::string>{});
    }

    // The boards' states, nodes, units and links agree, and LB0 and LB2 keep their nodes; with LB1
    // plugged or not. A command sent to LB2's node reaches LB2.
    void CheckBoards(LegacyBoards& boards, bool withLb1) {
        const auto listed = Boards(boards);
        std::set<std::string> serials;
        for (const auto& [serial, sgs] : listed) {
            serials.insert(serial);
        }
        const std::set<std::string> expected =
            withLb1 ? std::set<std::string>{"LB0", "LB1", "LB2"} : std::set<std::string>{"LB0", "LB2"};
        EXPECT_EQ(serials, expected);
        ASSERT_TRUE(listed.contains("LB0") && listed.contains("LB2"));
        EXPECT_EQ(listed.at("LB0"), std::make_pair(0, 1));
        EXPECT_EQ(listed.at("LB2"), lb2_);
        std::set<std::string> nodes, units, links;
        std::map<std::string, std::string> lister;
        for (const auto& [serial, sgs] : listed) {
            for (const auto& [sg, cdrom] : {std::pair{sgs.first, false}, std::pair{sgs.second, true}}) {
                if (sg < 0) {
                    continue;
                }
                const std::string n = std::to_string(sg);
                nodes.insert("sg" + n);
                units.insert("1-" + n);
                links.insert("sg" + n);
                lister["sg" + n] = serial + (cdrom ? " type 5" : " type 0");
                EXPECT_EQ(fwtest::ReadFile(boards.DevRoot() + "/sg" + n),
                          serial + "\n" + (cdrom ? "1" : "0") + "\n");
            }
        }
        const std::string sys = boards.SysfsRoot();
        EXPECT_EQ(fwtest::FolderEntries(boards.DevRoot()),
                  std::vector<std::string>(nodes.begin(), nodes.end()));
        EXPECT_EQ(fwtest::FolderEntries(sys + "/devices/legacy-usb"),
                  std::vector<std::string>(units.begin(), units.end()));
        EXPECT_EQ(fwtest::FolderEntries(sys + "/class/scsi_generic"),
                  std::vector<std::string>(links.begin(), links.end()));
        std::map<std::string, std::string> seen;
        for (const platform::scsi::ScsiNode& node :
             platform::scsi::ListScsiGenericNodes(sys, boards.DevRoot())) {
            seen[node.name] = node.serial + " type " + std::to_string(node.type);
        }
        EXPECT_EQ(seen, lister);
        boards.ClearLog("LB2");
        const uint8_t testUnitReady[6] = {};
        boards.Execute(boards.DevRoot() + "/sg" + std::to_string(lb2_.first), testUnitReady, 6,
                       emulator::Direction::None, nullptr, 0);
        EXPECT_EQ(boards.ReadLog("LB2").size(), 1u) << "a command to LB2's node did not reach it";
    }

    // Where a plug failed, nothing of it is left and everything else is as it was.
    void CheckFailedPlugLeftNothing(const std::string& root) {
        Emulator emu(root);
        LegacyBoards boards(root);
        EXPECT_EQ(Writers(emu), std::vector<std::string>{"QV0002 hub 5 port 6"});
        CheckBoards(boards, false);
        EXPECT_EQ(HiddenNames(root), std::vector<std::string>{});
    }

    // What the tool answered holds: an unplug that succeeded removed the serial and one that failed
    // left it, a list that succeeded printed every entry (listed) and one that failed only entries
    // that are there, a setting that succeeded is in the state and one that failed is not.
    void CheckWhatItSaid(const std::string& root, const fwtest::ProcessResult& r, const std::string& listed) {
        Emulator emu(root);
        LegacyBoards boards(root);
        const bool legacy = GetParam().legacy;
        const bool done = r.exitCode == 0;
        emulator::WriterState writer;
        emulator::LegacyBoardState board;
        const bool there = legacy ? boards.GetState("LB1", board) : emu.GetState("QV0001", writer);
        switch (GetParam().effect) {
            case Effect::Unplug:
                EXPECT_EQ(there, !done)
                    << (done ? "said to be unplugged, but there" : "said to fail, but gone");
                EXPECT_EQ(r.out, "") << "a whole writer or board was plugged";
                // Nor do the programs find any of an unplugged board's units.
                for (const platform::scsi::ScsiNode& node :
                     platform::scsi::ListScsiGenericNodes(boards.SysfsRoot(), boards.DevRoot())) {
                    EXPECT_FALSE(legacy && done && node.serial == "LB1")
                        << "said to be unplugged, but the programs list " << node.name;
                }
                break;
            case Effect::List:
                if (done) {
                    EXPECT_EQ(r.out, listed);
                }
                for (size_t from = 0, to = 0; from < r.out.size(); from = to + 1) {
                    to = std::min(r.out.find('\n', from), r.out.size());
                    EXPECT_NE(listed.find(r.out.substr(from, to - from + 1)), std::string::npos)
                        << "listed, but not there: " << r.out.substr(from, to - from);
                }
                break;
            case Effect::Set:
                ASSERT_TRUE(there);
                EXPECT_EQ(legacy ? board.wrongAnswer : writer.modes, done ? (legacy ? 3u : 5u) : 0u)
                    << (done ? "said to be set, but not" : "said to fail, but set");
                break;
            case Effect::Read:
                if (done) {
                    EXPECT_EQ(WithoutRoot(r.out, root), listed) << "said to be read, but not so";
                } else {
                    EXPECT_EQ(WriterFiles(root), writerFiles_) << "a failed read changed the writer";
                }
                break;
            case Effect::SetFirmware: {
                ASSERT_TRUE(there);
                const std::vector<uint8_t> block = fwtest::ReadBytes(emu.FolderOf("QV0001") + "/ident.bin");
                ASSERT_GE(block.size(), 6u);
                if (done) {
                    EXPECT_EQ(writer.firmware, 0x0123) << "said to be set, but not in the state";
                    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 4, block.begin() + 6),
                              (std::vector<uint8_t>{0x23, 0x01}))
                        << "said to be set, but not in the identification block";
                } else {
                    EXPECT_EQ(WriterFiles(root), writerFiles_) << "said to fail, but the writer changed";
                }
                break;
            }
            case Effect::Command:
            case Effect::Change: {
                // A command block is done where the writer answered GOOD.
                const bool changed = GetParam().effect == Effect::Command ? r.out == "GOOD\n" : done;
                EXPECT_EQ(PictureOf(root), changed ? after_ : before_)
                    << (changed ? "said to be done, but not so" : "said to fail, but the writer changed")
                    << " (" << r.out << r.err << ")";
                break;
            }
            case Effect::Program: {
                // The chips printed are the first of those a whole run prints, each with its
                // serial number, and each used up a program; a failure names the flash.
                EXPECT_EQ(listed.substr(0, r.out.size()), r.out) << "printed, but not so";
                if (done) {
                    EXPECT_EQ(r.out, listed);
                } else {
                    EXPECT_EQ(r.out.find("programs-left"), std::string::npos) << r.out;
                    EXPECT_NE(r.err.find(emu.FolderOf("QV0001") + "/flash.bin: "), std::string::npos)
                        << r.err;
                }
                uint8_t bitmap = 0;
                ASSERT_TRUE(emu.ReadMemory("QV0001", emulator::kMemFlashSectors, 256, &bitmap, 1));
                const auto chips =
                    static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')) - (done ? 1 : 0);
                EXPECT_EQ(chips + static_cast<size_t>(std::popcount(bitmap)), 2u)
                    << "the programs used up are not the chips printed (" << r.out << r.err << ")";
                break;
            }
            case Effect::Plug:
                EXPECT_EQ(there, done)
                    << (done ? "said to be plugged, but not there" : "said to fail, but there");
                if (!done) {
                    CheckFailedPlugLeftNothing(root);
                }
                break;
        }
    }

    fwtest::TestFolder scratch_;
    std::pair<int, int> lb2_;
    std::map<std::string, std::string> writerFiles_;  // the writer's files before the operation
    // What the programs see of the writer before the operation and after it (see PictureOf).
    std::string before_, after_;
};

class FailedOperationsTest : public KilledOperationsTest {};

TEST_P(KilledOperationsTest, EndedAtEachCallItIsBroughtBackByTheNextUnplugAndPlug) {
    const NoLeakCheck noLeakCheck;
    const std::vector<Call> calls = CallsOnTheRoot();
    lb2_ = GetParam().legacy && !GetParam().plug ? std::pair{4, -1} : std::pair{2, -1};
    int killed = 0;
    for (const Call& call : calls) {
        const std::string at = call.name + ":when=" + std::to_string(call.occurrence);
        SCOPED_TRACE("killed at " + at);
        const fwtest::TestFolder root;
        Prepare(root.Path());
        const auto r =
            RunEnded(root.Path(), call.name + ":signal=KILL:when=" + std::to_string(call.occurrence));
        if (r.exitCode == 128 + 9) {
            ++killed;
        } else {
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        if (WholeWriter()) {
            CheckOldOrNew(root.Path());
        }
        if (GetParam().effect == Effect::Program) {
            CheckProgramsPrinted(root.Path(), r.out);
        }
        CheckBroughtBack(root.Path());
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_GT(killed, 0) << "the operation was never ended";
    if (!GetParam().plug) {
        return;
    }
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name + " number " + std::to_string(call.occurrence) + " failed");
        const fwtest::TestFolder root;
        Prepare(root.Path());
        const auto r =
            RunEnded(root.Path(), call.name + ":error=ENOSPC:when=" + std::to_string(call.occurrence));
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << " " << r.err;
        if (r.exitCode == 1) {
            EXPECT_NE(r.err.find("writer-emulator: "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(ErrorText("ENOSPC")), std::string::npos) << r.err;
            CheckFailedPlugLeftNothing(root.Path());
        }
        CheckBroughtBack(root.Path());
        if (HasFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, KilledOperationsTest, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) { return info.param.name; });

// Each call in turn fails once with each failure it may meet. An operation that fails says why, in
// the failure's own text; one that succeeds did what it says (an unplug, a list, a setting). The
// other writers and boards are untouched either way, and the next unplug and plug of the serial
// bring it back.
TEST_P(FailedOperationsTest, FailingAtEachCallItSaysWhyAndTouchesNothingElse) {
    const NoLeakCheck noLeakCheck;
    std::string listed;
    const std::vector<Call> calls = CallsOnTheRoot(kCallsAndLooks, &listed);
    lb2_ = GetParam().legacy && !GetParam().plug ? std::pair{4, -1} : std::pair{2, -1};
    const auto& scope = GetParam().scope;
    std::vector<bool> reached(scope.size());
    int failed = 0;
    std::set<std::string> shapes;
    for (const Call& call : calls) {
        // An operation given a scope meets failures only there. A file opened relative to its
        // folder ("openat(5</r/QV0001>, \"state\", ...") is named as one opened by its path.
        std::string named = call.line;
        for (size_t at = named.find(">, \""); at != std::string::npos; at = named.find(">, \"", at)) {
            named.replace(at, 4, "/");
        }
        bool inScope = scope.empty();
        for (size_t i = 0; i < scope.size(); ++i) {
            if (std::all_of(scope[i].begin(), scope[i].end(), [&](const std::string& part) {
                    return call.line.find(part) != std::string::npos || named.find(part) != std::string::npos;
                })) {
                inScope = reached[i] = true;
            }
        }
        if (!inScope) {
            continue;
        }
        // Calls alike but for their numbers (the descriptors, the nodes sgN of the boards, a folder
        // tree's entries removed in turn) take the same road where they fail: the first stands for
        // them all, which keeps the sweep short.
        std::string shape = call.line.substr(std::min(call.line.find(call.name + "("), call.line.size()));
        std::erase_if(shape, [](char c) { return c >= '0' && c <= '9'; });
        if (!shapes.insert(shape).second && !GetParam().eachCall) {
            continue;
        }
        // Where the tool says why: that write failing cannot be said. Nor the sanitizer's own
        // writes into a pipe of its own, through which it asks whether memory may be read.
        const bool pipe = call.line.find("<pipe:") != std::string::npos;
        if (call.line.find(" write(2<") != std::string::npos ||
            (pipe && call.line.find(" write(1<") == std::string::npos)) {
            continue;
        }
        for (const std::string& failure : FailuresOf(call.name, call.line)) {
            const auto& only = GetParam().failures;
            if (!only.empty() && std::find(only.begin(), only.end(), failure) == only.end()) {
                continue;
            }
            const std::string at =
                call.name + ":error=" + failure + ":when=" + std::to_string(call.occurrence);
            SCOPED_TRACE(at + " failed: " + call.line);
            const fwtest::TestFolder root;
            Prepare(root.Path());
            writerFiles_ = WriterFiles(root.Path());
            const auto r = RunEnded(root.Path(), at, kCallsAndLooks);
            ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << " " << r.err;
            if (r.exitCode == 1) {
                ++failed;
                EXPECT_NE(r.err.find("writer-emulator: "), std::string::npos) << r.err;
                EXPECT_NE(r.err.find(ErrorText(failure)), std::string::npos) << r.err;
            }
            // An unplug that cannot take the writer's lock would move the writer away from under
            // a command that holds it.
            if (GetParam().effect == Effect::Unplug && call.name == "flock" &&
                call.line.find("/QV0001/lock>") != std::string::npos) {
                EXPECT_EQ(r.exitCode, 1) << "the unplug went on without the writer's lock";
            }
            CheckWhatItSaid(root.Path(), r, listed);
            CheckBroughtBack(root.Path());
            if (HasFailure()) {
                return;
            }
        }
    }
    // (Where a scope is given, the operation may well hold out against each failure there.)
    EXPECT_TRUE(failed > 0 || !scope.empty()) << "no failure reached the operation";
    for (size_t i = 0; i < scope.size(); ++i) {
        EXPECT_TRUE(reached[i]) << "the operation made no call of the scope "
                                << testing::PrintToString(scope[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, FailedOperationsTest, ::testing::ValuesIn(kFailingOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) { return info.param.name; });

}  // namespace

// The index of the first line from "from" on that holds all of parts; the line count where none does.
size_t LineWith(const std::vector<std::string>& lines, const std::vector<std::string>& parts,
                size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
        if (std::all_of(parts.begin(), parts.end(),
                        [&](const std::string& part) { return lines[i].find(part) != std::string::npos; })) {
            return i;
        }
    }
    return lines.size();
}

// The descriptor a call's line gives or takes first: "flock(3</r/.lock>, ...)" or "... = 4</r/x>".
std::string DescriptorOf(const std::string& line, const std::string& after) {
    const size_t at = line.find(after);
    const size_t from = at == std::string::npos ? line.size() : at + after.size();
    return line.substr(from, line.find('<', from) - from);
}

// An unplug moves the writer out of its serial's way while it holds the root's lock and the
// writer's (so that no plug and no command sees the serial's name between), and lets go of them
// after; a plug closes the writer's lock file it made at once (so that on FUSE a failed plug's
// folder goes whole), before it shows the writer.
TEST(TracedOperationsTest, AnUnplugMovesTheWriterUnderItsLocksAndAPlugClosesTheLockFileItMakes) {
    if (const std::string why = WhyStraceCannot(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const NoLeakCheck noLeakCheck;
    const fwtest::TestFolder folder;
    const std::string root = folder.Path();
    // The root known in the trace by its own name: strace escapes what a TMPDIR may hold outside ASCII.
    const std::string name = fs::path(root).filename().string();
    const Traced plugged = TraceOf(root, {"plug", "QV0001"}, "openat,close,rename");
    ASSERT_EQ(plugged.result.exitCode, 0) << plugged.result.err;
    const std::vector<std::string>& plug = plugged.lines;
    const size_t made = LineWith(plug, {"openat(", "/.plug-QV0001-", ">, \"lock\"", "O_CREAT"});
    ASSERT_LT(made, plug.size()) << "the plug made no lock file";
    const std::string lockFile = DescriptorOf(plug[made], "= ");
    const size_t closed = LineWith(plug, {"close(" + lockFile + "<"}, made);
    const size_t shown = LineWith(plug, {"rename(", "/.plug-QV0001-", "/" + name + "/QV0001\""}, made);
    ASSERT_LT(shown, plug.size()) << "the plug showed no writer";
    EXPECT_LT(closed, shown) << "the plug kept the lock file it made open";

    const Traced unplugged = TraceOf(root, {"unplug", "QV0001"}, "flock,close,rename");
    ASSERT_EQ(unplugged.result.exitCode, 0) << unplugged.result.err;
    const std::vector<std::string>& unplug = unplugged.lines;
    const size_t moved = LineWith(unplug, {"rename(\"", "/" + name + "/QV0001\", "});
    ASSERT_LT(moved, unplug.size()) << "the unplug moved nothing";
    for (const std::string& lock : {"/" + name + "/.lock>", "/" + name + "/QV0001/lock>"}) {
        SCOPED_TRACE(lock);
        const size_t taken = LineWith(unplug, {"flock(", lock, "LOCK_EX"});
        ASSERT_LT(taken, moved) << "the unplug took no such lock before it moved the writer";
        const size_t let = LineWith(unplug, {"close(" + DescriptorOf(unplug[taken], "flock(") + "<"}, taken);
        EXPECT_GT(let, moved) << "the unplug let go of the lock before it moved the writer";
    }
}

// The boards' folder beside the writers is no writer: the tool refuses its name as a writer's serial
// (an unplug of it would end every board), and the writers' list, which the programs' enumeration
// reads, never looks into it (it would wait for the boards' lock).
TEST(TracedOperationsTest, TheBoardsFolderIsNoWriter) {
    if (const std::string why = WhyStraceCannot(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const NoLeakCheck noLeakCheck;
    const fwtest::TestFolder folder;
    const fwtest::TestFolder scratch;
    const std::string root = folder.Path();
    Emulator emu(root);
    LegacyBoards boards(root);
    std::string error;
    ASSERT_TRUE(emu.Plug({.serial = "QV0002", .hub = 5, .port = 6}, &error)) << error;
    ASSERT_TRUE(boards.Plug({.serial = "LB0", .cdrom = true}, &error)) << error;
    for (const std::vector<std::string>& words : {std::vector<std::string>{"unplug", "legacy"},
                                                  {"plug", "legacy"},
                                                  {"set", "legacy", "modes", "1"}}) {
        SCOPED_TRACE(words.front());
        std::vector<std::string> argv = {fwtest::BinDir() + "/writer-emulator", "--root", root};
        argv.insert(argv.end(), words.begin(), words.end());
        const auto r = fwtest::RunProgram(argv, scratch.Path());
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("invalid serial number 'legacy'"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Boards(boards), (std::map<std::string, std::pair<int, int>>{{"LB0", {0, 1}}}));
    EXPECT_EQ(platform::scsi::ListScsiGenericNodes(boards.SysfsRoot(), boards.DevRoot()).size(), 2u);

    const std::string name = fs::path(root).filename().string();
    const Traced list = TraceOf(root, {"list"}, kCallsAndLooks);
    EXPECT_EQ(list.result.exitCode, 0) << list.result.err;
    EXPECT_EQ(list.result.out, "QV0002\tQUORVAN\tUSB-MSDC_DISK_A\thub=5\tport=6\tpresent\n");
    for (const std::string& line : list.lines) {
        EXPECT_EQ(line.find("/" + name + "/legacy"), std::string::npos)
            << "the list looked at the boards: " << line;
    }
}

// An entry of the boards' nodes folder that is no regular file is never opened: a fifo would hold
// every plug and unplug there (and with them every operation that waits for the boards' lock) for
// good, a link to a device would be read without end. Named as a node or not, none of them is
// followed or read, and nor is a link in the place of a unit; each is left as it is. Bounded, so
// that a regression fails instead of hanging.
TEST(TracedOperationsTest, EntriesOfTheTreeThatAreNoRegularFilesAreNeverOpened) {
    if (const std::string why = WhyStraceCannot(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const NoLeakCheck noLeakCheck;
    const fwtest::TestFolder folder;
    const fwtest::TestFolder outside;
    const std::string root = folder.Path();
    LegacyBoards boards(root);
    std::string error;
    ASSERT_TRUE(boards.Plug({.serial = "LB0", .cdrom = true}, &error)) << error;
    const std::string dev = boards.DevRoot();
    const std::string units = boards.SysfsRoot() + "/devices/legacy-usb";
    ASSERT_EQ(::mkfifo((dev + "/notes").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dev + "/sg7").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dev + "/sg9").c_str()), 0);
    ASSERT_EQ(::mkfifo((outside / "serial").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(outside.Path().c_str(), (units + "/1-8").c_str()), 0);
    const std::vector<std::string> unread = {dev + "/notes", dev + "/sg7", dev + "/sg9", "/dev/zero",
                                             outside.Path()};
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"legacy", "plug", "LB1"}, {"legacy", "unplug", "LB1"}}) {
        SCOPED_TRACE(words[1]);
        const Traced run = TraceOf(root, words, "open,openat", 60);
        ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
        for (const std::string& line : run.lines) {
            for (const std::string& path : unread) {
                EXPECT_EQ(line.find(path), std::string::npos) << "opened: " << line;
            }
        }
    }
    EXPECT_EQ(Boards(boards), (std::map<std::string, std::pair<int, int>>{{"LB0", {0, 1}}}));
    EXPECT_EQ(fwtest::FolderEntries(dev), (std::vector<std::string>{"notes", "sg0", "sg1", "sg7", "sg9"}));
    EXPECT_EQ(fwtest::FolderEntries(units), (std::vector<std::string>{"1-0", "1-1", "1-8"}));
}

namespace {

// A write of a writer's memory counts once its file is closed, where a file system may report it
// lost: a standalone run whose close of the flash fails after it wrote the program-limit bitmap
// fails, naming the flash.
TEST(TracedOperationsTest, AWriteOfTheFlashWhoseCloseFailsFailsNamingTheFlash) {
    if (const std::string why = WhyStraceCannot(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const NoLeakCheck noLeakCheck;
    const auto prepare = [](const std::string& root) {
        Emulator emu(root);
        std::string error;
        ASSERT_TRUE(emu.Plug({.serial = "QV0001"}, &error)) << error;
        fwtest::StoreDownload(emu, "QV0001", 2);
    };
    const fwtest::TestFolder traced;
    prepare(traced.Path());
    const Traced run = TraceOf(traced.Path(), {"program", "QV0001", "1"}, "close,pwrite64");
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    const std::string flash = "/QV0001/flash.bin>";
    const size_t written = LineWith(run.lines, {"pwrite64(", flash});
    const size_t closed = LineWith(run.lines, {"close(", flash}, written);
    ASSERT_LT(closed, run.lines.size()) << "the run wrote and closed no flash";
    const auto occurrence =
        std::count_if(run.lines.begin(), run.lines.begin() + static_cast<long>(closed) + 1,
                      [](const std::string& line) { return line.find(" close(") != std::string::npos; });

    const fwtest::TestFolder root;
    prepare(root.Path());
    const fwtest::TestFolder scratch;
    const auto r = fwtest::RunProgram({Strace(), "-f", "-qq", "-o", "/dev/null", "-e", "trace=close", "-e",
                                       "inject=close:error=EIO:when=" + std::to_string(occurrence),
                                       kSweptTool, "--root", root.Path(), "program", "QV0001", "1"},
                                      scratch.Path());
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(Emulator(root.Path()).FolderOf("QV0001") + "/flash.bin: " + ErrorText("EIO")),
              std::string::npos)
        << r.err;
}

}  // namespace
