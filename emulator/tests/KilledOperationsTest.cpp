// The tool's plugs and unplugs, of writers and of legacy boards, each ended at each of its
// file-system calls in turn: killed there, or (for the plugs) that call failing. What is left is
// brought back by the next unplug and plug of that serial with no hand removal, nothing of the other
// writers and boards changes, and nothing hidden stays. strace ends the tool from outside, so every
// call counts, those of the libraries too.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/LegacyBoards.h"
#include "platform/scsi/SysfsLister.h"
#include "platform/testing/Files.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using emulator::Emulator;
using emulator::LegacyBoards;

// The calls that change files, and the lock's: ending the tool between two of them is ending it
// anywhere.
constexpr char kCalls[] =
    "openat,open,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,rmdir,symlink,"
    "symlinkat,link,linkat,write,pwrite64,writev,ftruncate,fallocate,flock";

struct Operation {
    const char* name;
    std::vector<std::string> words;
    bool legacy;
    bool plug;
};

// Named by its name in test output.
void PrintTo(const Operation& operation, std::ostream* out) {
    *out << operation.name;
}

const Operation kOperations[] = {
    {"WriterPlug", {"plug", "QV0001", "--hub", "1", "--port", "2"}, false, true},
    {"WriterUnplug", {"unplug", "QV0001"}, false, false},
    {"LegacyPlug", {"legacy", "plug", "LB1", "--cdrom"}, true, true},
    {"LegacyUnplug", {"legacy", "unplug", "LB1"}, true, false},
};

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
        ASSERT_TRUE(boards.Plug({.serial = "LB2"}, &error)) << error;
    }

    // The tool's operation under strace, with inject ("<call>:<fault>:when=<n>") the fault at the n-th
    // call of that name.
    fwtest::ProcessResult RunEnded(const std::string& root, const std::string& inject) {
        std::vector<std::string> argv = {
            Strace(), "-f", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + kCalls};
        if (!inject.empty()) {
            argv.insert(argv.end(), {"-e", "inject=" + inject});
        }
        argv.insert(argv.end(), {fwtest::BinDir() + "/writer-emulator", "--root", root});
        argv.insert(argv.end(), GetParam().words.begin(), GetParam().words.end());
        return fwtest::RunProgram(argv, scratch_.Path());
    }

    // One call of the tool: its name and which call of that name it is (strace counts the calls of
    // each name apart).
    struct Call {
        std::string name;
        int occurrence = 0;
    };

    // The calls of the operation in their order, from the first that touches the root: the calls
    // before it are the start of the program, where ending it changes nothing.
    std::vector<Call> CallsOnTheRoot() {
        const fwtest::TestFolder root;
        Prepare(root.Path());
        const std::string trace = scratch_ / "trace";
        // Paths printed whole (strace cuts strings at 32 characters), and the root known by its own
        // name (strace escapes characters outside ASCII a TMPDIR may hold), so that the root is seen
        // under any TMPDIR.
        const std::string rootName = fs::path(root.Path()).filename().string();
        std::vector<std::string> argv = {Strace(),
                                         "-f",
                                         "-qq",
                                         "-s",
                                         "4096",
                                         "-o",
                                         trace,
                                         "-e",
                                         std::string("trace=") + kCalls,
                                         fwtest::BinDir() + "/writer-emulator",
                                         "--root",
                                         root.Path()};
        argv.insert(argv.end(), GetParam().words.begin(), GetParam().words.end());
        const auto r = fwtest::RunProgram(argv, scratch_.Path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const auto text = fwtest::ReadFile(trace);
        std::vector<Call> calls;
        std::map<std::string, int> counts;
        bool onTheRoot = false;
        size_t from = 0;
        while (text && from < text->size()) {
            size_t to = text->find('\n', from);
            to = to == std::string::npos ? text->size() : to;
            const std::string line = text->substr(from, to - from);
            from = to + 1;
            // "<pid> <name>(<arguments>) = <result>", the pid padded with blanks
            const size_t name = line.find_first_not_of(' ', line.find(' '));
            const size_t open = line.find('(', name);
            if (name == std::string::npos || open == std::string::npos) {
                continue;
            }
            const std::string called = line.substr(name, open - name);
            const int occurrence = ++counts[called];
            onTheRoot = onTheRoot || line.find(rootName) != std::string::npos;
            if (onTheRoot) {
                calls.push_back({called, occurrence});
            }
        }
        EXPECT_FALSE(calls.empty()) << "the operation never touched its root";
        return calls;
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

    fwtest::TestFolder scratch_;
    std::pair<int, int> lb2_;
};

TEST_P(KilledOperationsTest, EndedAtEachCallItIsBroughtBackByTheNextUnplugAndPlug) {
    // The tool runs traced, where the leak checker cannot trace it in turn.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const fwtest::ScopedEnv noLeakCheck("ASAN_OPTIONS",
                                        ((asan ? std::string(asan) + ":" : "") + "detect_leaks=0").c_str());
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

}  // namespace
