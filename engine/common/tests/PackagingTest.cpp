// Packaging of the common object: a folder packed with the installed archiver and listed back,
// the self-extracting program joined and run, a fake archiver's failures, missing archiver files,
// outputs that cannot be replaced, folder deletion and the ping wait.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/common/FusewrightCommon.h"
#include "engine/testing/EngineTestSupport.h"
#include "platform/Module.h"
#include "platform/Spawn.h"
#include "platform/testing/FakeClock.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadFile;
using enginetest::Root;
using fwtest::FolderEntries;
using fwtest::TestFolder;
using fwtest::WriteFile;

const std::string kBin = FW_BIN_DIR;

// A common object whose module folder is folder; the test program's own folder is put back after.
std::unique_ptr<CFusewrightCommon> CommonIn(const std::string& folder) {
    platform::OverrideProgramPathForTesting(folder + "/engine_tests");
    auto common = std::make_unique<CFusewrightCommon>();
    platform::OverrideProgramPathForTesting((Root() / "program" / "engine_tests").string());
    return common;
}

// A module folder of the test's own whose 7zip folder links to the installation's archiver, module
// and configuration: the common object writes its debug log beside its module folder, and the
// installation is shared by every test.
std::string InstalledArchiverIn(const TestFolder& work) {
    const std::string module = work / "installed";
    fs::create_directories(module + "/7zip");
    for (const char* name : {"7za", "7zSD.sfx", "config.txt"})
        fs::create_symlink(kBin + "/7zip/" + name, module + "/7zip/" + name);
    return module;
}

void WriteScript(const std::string& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The entry paths of an archive as the installed archiver lists them.
std::set<std::string> ArchiveListing(const std::string& archive) {
    platform::SpawnOptions options;
    options.captureOutput = true;
    const platform::SpawnResult r =
        platform::Spawn({kBin + "/7zip/7za", "l", "-slt", "-ba", "--", archive}, options);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::set<std::string> paths;
    for (const std::string& line : Lines(r.output)) {
        if (line.rfind("Path = ", 0) == 0)
            paths.insert(line.substr(7));
    }
    return paths;
}

class PackagingTest : public enginetest::NoLeftoversTest {
protected:
    TestFolder work_{"packaging"};
};

TEST_F(PackagingTest, FolderWithAwkwardNamesPacksIntoExactlyTheNamedArchive) {
    // Names a command interpreter or the archiver's own parsing would change: blanks, quotes,
    // '$', '%', '&', wildcards, and names that look like switches or list files.
    const std::string leaf = "Pack * $HOME %PATH% & \"q\" 'a'";
    const std::string folder = work_ / leaf;
    fs::create_directories(folder + "/sub & $(id) `x`");
    WriteFile(folder + "/a b.txt", "one");
    WriteFile(folder + "/say \"hi\" $x %y% & z.bin", "two");
    WriteFile(folder + "/-sdel", "three");
    WriteFile(folder + "/@list", "four");
    WriteFile(folder + "/sub & $(id) `x`/deep;rm -rf x", "five");
    // A wildcard reading of the folder's name would take this one in too.
    fs::create_directories(work_ / "Pack - $HOME %PATH% & \"q\" 'a'");
    WriteFile(work_ / "Pack - $HOME %PATH% & \"q\" 'a'/decoy", "no");
    // No extension: the archive must still get exactly this name. An old one is replaced.
    const std::string output = work_ / "package out";
    WriteFile(output, "stale, not an archive");

    auto common = CommonIn(InstalledArchiverIn(work_));
    ASSERT_EQ(common->EncryptFolderTo7zFile(C_CLString(folder), C_CLString(output)), 1);

    EXPECT_EQ(ArchiveListing(output), (std::set<std::string>{
                                          leaf,
                                          leaf + "/a b.txt",
                                          leaf + "/say \"hi\" $x %y% & z.bin",
                                          leaf + "/-sdel",
                                          leaf + "/@list",
                                          leaf + "/sub & $(id) `x`",
                                          leaf + "/sub & $(id) `x`/deep;rm -rf x",
                                      }));
    EXPECT_EQ(FolderEntries(work_.Path()),
              (std::vector<std::string>{"Pack * $HOME %PATH% & \"q\" 'a'", "Pack - $HOME %PATH% & \"q\" 'a'",
                                        "installed", "package out"}));
    EXPECT_EQ(ReadFile(folder + "/-sdel"), "three");  // nothing taken as a switch
}

TEST_F(PackagingTest, SelfExtractingProgramIsModuleConfigurationAndArchiveJoinedAndUnpacks) {
    const std::string folder = work_ / "QVWriterPackFile";
    fs::create_directories(folder + "/DeviceInfo");
    WriteFile(folder + "/DOWNLOADDATA.bin", std::string(1024, 'Q'));
    WriteFile(folder + "/DeviceInfo/Fusewright.ini", "[OPTION]\n");
    const std::string archive = work_ / "QVWriterPackFile.7z";
    const std::string program = work_ / "QVWriterPackFile.exe";
    WriteFile(program, "stale");

    auto common = CommonIn(InstalledArchiverIn(work_));
    ASSERT_EQ(common->EncryptFolderTo7zFile(C_CLString(folder), C_CLString(archive)), 1);
    ASSERT_EQ(common->Encrypt7zFileToExeFile(C_CLString(archive), C_CLString(program)), 1);

    const std::string module = ReadFile(kBin + "/7zip/7zSD.sfx");
    const std::string config = ReadFile(kBin + "/7zip/config.txt");
    ASSERT_FALSE(module.empty());
    ASSERT_FALSE(config.empty());
    EXPECT_EQ(ReadFile(program), module + config + ReadFile(archive));
    EXPECT_EQ(fwtest::ModeOf(program) & 0111, 0111u);
    // Nothing was left beside the output.
    EXPECT_EQ(FolderEntries(work_.Path()),
              (std::vector<std::string>{"QVWriterPackFile", "QVWriterPackFile.7z", "QVWriterPackFile.exe",
                                        "installed"}));

    // The program unpacks the folder.
    const std::string unpacked = work_ / "unpacked";
    platform::SpawnOptions options;
    options.captureOutput = true;
    const platform::SpawnResult r = platform::Spawn({program, "-y", "-o" + unpacked}, options);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFile(unpacked + "/QVWriterPackFile/DOWNLOADDATA.bin"), std::string(1024, 'Q'));
    EXPECT_EQ(ReadFile(unpacked + "/QVWriterPackFile/DeviceInfo/Fusewright.ini"), "[OPTION]\n");
}

// A module folder whose archiver is a script: it records its arguments, may write the archive,
// and ends with the exit status given.
class FakeArchiverTest : public PackagingTest {
protected:
    void SetUp() override {
        fs::create_directories(work_ / "module/7zip");
        fs::create_directories(work_ / "in");
        WriteFile(work_ / "in/file", "data");
        WriteFile(work_ / "module/7zip/7zSD.sfx", "MODULE");
        WriteFile(work_ / "module/7zip/config.txt", "CONFIG");
    }
    void Archiver(bool writesArchive, int exitStatus) {
        WriteScript(work_ / "module/7zip/7za",
                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n" +
                        std::string(writesArchive ? "printf 'archive' > \"$6\"\n" : "") + "exit " +
                        std::to_string(exitStatus) + "\n");
    }
    std::string ArgsFile() const { return work_ / "module/7zip/args"; }
    std::string Output() const { return work_ / "out.7z"; }
};

TEST_F(FakeArchiverTest, SuccessNeedsExitStatusZeroAndTheArchive) {
    struct Case {
        bool writesArchive;
        int exitStatus;
        int expected;
    };
    for (const Case& c : {Case{true, 0, 1}, Case{true, 1, 0}, Case{true, 2, 0}, Case{false, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "writes " << c.writesArchive << ", exit " << c.exitStatus);
        Archiver(c.writesArchive, c.exitStatus);
        // An old output is no proof of a new archive.
        WriteFile(Output(), "stale");
        auto common = CommonIn(work_ / "module");
        EXPECT_EQ(common->EncryptFolderTo7zFile(C_CLString(work_ / "in"), C_CLString(Output())), c.expected);
        if (c.expected == 1)
            EXPECT_EQ(ReadFile(Output()), "archive");
        else
            EXPECT_FALSE(Exists(Output()));  // a failed run leaves no archive behind
        EXPECT_EQ(Lines(ReadFile(ArgsFile())),
                  (std::vector<std::string>{"a", "-t7z", "-spd", "-sae", "--", Output(), work_ / "in"}));
    }
}

TEST_F(FakeArchiverTest, MissingArchiverFilesStartNothingAndKeepTheOutput) {
    Archiver(true, 0);
    WriteFile(Output(), "keep");
    const std::string program = work_ / "out.exe";
    WriteFile(program, "keep");
    auto common = CommonIn(work_ / "module");

    fs::rename(work_ / "module/7zip/7za", work_ / "7za.away");
    EXPECT_EQ(common->EncryptFolderTo7zFile(C_CLString(work_ / "in"), C_CLString(Output())), 0);
    EXPECT_EQ(ReadFile(Output()), "keep");
    EXPECT_FALSE(Exists(ArgsFile()));

    for (const char* missing : {"7zSD.sfx", "config.txt"}) {
        SCOPED_TRACE(missing);
        const std::string path = work_ / ("module/7zip/" + std::string(missing));
        fs::rename(path, work_ / "away");
        EXPECT_EQ(common->Encrypt7zFileToExeFile(C_CLString(Output()), C_CLString(program)), 0);
        EXPECT_EQ(ReadFile(program), "keep");
        fs::rename(work_ / "away", path);
    }
}

TEST_F(FakeArchiverTest, OutputThatCannotBeReplacedFailsTheRun) {
    Archiver(true, 0);
    // A folder with content stands where the output should go.
    fs::create_directories(Output() + "/inside");
    fs::create_directories(work_ / "out.exe/inside");
    auto common = CommonIn(work_ / "module");
    WriteFile(work_ / "given.7z", "ARCHIVE");

    EXPECT_EQ(common->EncryptFolderTo7zFile(C_CLString(work_ / "in"), C_CLString(Output())), 0);
    EXPECT_FALSE(Exists(ArgsFile()));  // not started
    EXPECT_EQ(common->Encrypt7zFileToExeFile(C_CLString(work_ / "given.7z"), C_CLString(work_ / "out.exe")),
              0);
    EXPECT_TRUE(Exists(Output() + "/inside"));
    EXPECT_TRUE(Exists(work_ / "out.exe/inside"));
    EXPECT_EQ(FolderEntries(work_.Path()),
              (std::vector<std::string>{"given.7z", "in", "module", "out.7z", "out.exe"}));
}

TEST_F(FakeArchiverTest, JoiningWritesBesideTheOutputAndNeverThroughALink) {
    auto common = CommonIn(work_ / "module");
    WriteFile(work_ / "given.7z", "ARCHIVE");
    const std::string program = work_ / "out.exe";

    // An archive that cannot be read: no output, nothing half-written left beside it.
    EXPECT_EQ(common->Encrypt7zFileToExeFile(C_CLString(work_ / "missing.7z"), C_CLString(program)), 0);
    EXPECT_EQ(common->Encrypt7zFileToExeFile(C_CLString(work_ / "in"), C_CLString(program)), 0);  // a folder
    EXPECT_EQ(FolderEntries(work_.Path()), (std::vector<std::string>{"given.7z", "in", "module"}));

    // An output that is a link: the link is replaced, the file it named stays as it was.
    WriteFile(work_ / "elsewhere", "untouched");
    fs::create_symlink(work_ / "elsewhere", program);
    ASSERT_EQ(common->Encrypt7zFileToExeFile(C_CLString(work_ / "given.7z"), C_CLString(program)), 1);
    EXPECT_FALSE(fs::is_symlink(program));
    EXPECT_EQ(ReadFile(program), "MODULECONFIGARCHIVE");
    EXPECT_EQ(ReadFile(work_ / "elsewhere"), "untouched");
}

TEST_F(PackagingTest, ConsoleRunReportsTheExitStatusAfterDrainingTheOutput) {
    // More output than a pipe holds: the child must not block on it.
    WriteScript(work_ / "talker", "head -c 1048576 /dev/zero\necho done >&2\nexit 3\n");
    auto common = CommonIn(work_.Path());
    int32_t exitCode = 0;
    EXPECT_EQ(common->CreateConsoleProcess({work_ / "talker"}, &exitCode), 1);
    EXPECT_EQ(exitCode, 3);
    EXPECT_EQ(common->CreateConsoleProcess({work_ / "no such program"}, &exitCode), 0);
    EXPECT_EQ(exitCode, -1);
    EXPECT_EQ(common->CreateConsoleProcess({}, &exitCode), 0);
}

TEST_F(PackagingTest, DeleteFolderKeepsSvnFoldersAndNeverFollowsLinks) {
    const std::string root = work_ / "tree";
    const std::string outside = work_ / "outside";
    fs::create_directories(outside);
    WriteFile(outside + "/precious", "keep");
    fs::create_directories(root + "/sub/.svn");
    WriteFile(root + "/sub/.svn/entries", "svn");
    WriteFile(root + "/sub/b.txt", "b");
    fs::create_directories(root + "/keep/deeper/.SVN");
    WriteFile(root + "/keep/deeper/.SVN/x", "x");
    fs::create_directories(root + "/gone/c");
    WriteFile(root + "/gone/c/d.txt", "d");
    WriteFile(root + "/a.txt", "a");
    fs::create_directory_symlink(outside, root + "/link to folder");
    fs::create_symlink(outside + "/precious", root + "/sub/link to file");
    // A read-only folder goes too; one that must stay keeps its permissions.
    fs::create_directories(root + "/read-only");
    WriteFile(root + "/read-only/f", "f");
    fs::create_directories(root + "/read-only kept/.svn");
    ASSERT_EQ(chmod((root + "/read-only").c_str(), 0555), 0);
    ASSERT_EQ(chmod((root + "/read-only kept").c_str(), 0555), 0);

    auto common = CommonIn(work_.Path());
    common->DeleteFolder(C_CLString(root));

    EXPECT_EQ(FolderEntries(root), (std::vector<std::string>{"keep", "read-only kept", "sub"}));
    EXPECT_EQ(FolderEntries(root + "/sub"), (std::vector<std::string>{".svn"}));
    EXPECT_EQ(ReadFile(root + "/sub/.svn/entries"), "svn");
    EXPECT_EQ(ReadFile(root + "/keep/deeper/.SVN/x"), "x");
    EXPECT_EQ(fwtest::ModeOf(root + "/read-only kept") & 07777, 0555u);
    EXPECT_EQ(FolderEntries(outside), (std::vector<std::string>{"precious"}));
    EXPECT_EQ(ReadFile(outside + "/precious"), "keep");
    chmod((root + "/read-only kept").c_str(), 0755);

    // Without kept folders the whole tree goes; a path that is itself a link is left alone.
    fs::create_directory_symlink(outside, work_ / "folder link");
    common->DeleteFolder(C_CLString(work_ / "folder link"));
    EXPECT_TRUE(fs::is_symlink(work_ / "folder link"));
    EXPECT_EQ(ReadFile(outside + "/precious"), "keep");
    fs::remove_all(root + "/sub/.svn");
    fs::remove_all(root + "/keep/deeper/.SVN");
    fs::remove_all(root + "/read-only kept/.svn");
    common->DeleteFolder(C_CLString(root + "/"));
    EXPECT_FALSE(Exists(root));
}

// A ping that records its arguments, waits until the first step of the wait and ends with the
// status given.
class PingTest : public PackagingTest {
protected:
    void TearDown() override {
        CFusewrightCommon::OverridePingProgramForTesting("");
        PackagingTest::TearDown();
    }
    void FakePing(int exitStatus) {
        WriteScript(work_ / "ping", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + work_ / "args" +
                                        "\"\necho pinging\nwhile [ ! -e \"" + work_ / "go" +
                                        "\" ]; do :; done\nexit " + std::to_string(exitStatus) + "\n");
        CFusewrightCommon::OverridePingProgramForTesting(work_ / "ping");
    }
    // Runs the wait with a sleeper that lets the ping end at its first step; gives the result and
    // what reached the standard output.
    int Wait(const std::string& host, bool show, int count, std::string& printed) {
        platform::RecordingSleeper sleeper;
        sleeper.SetOnSleep([this](uint32_t) { WriteFile(work_ / "go", ""); });
        platform::ScopedSleeper useSleeper(sleeper);
        auto common = CommonIn(work_.Path());
        testing::internal::CaptureStdout();
        const int result = common->WaitByPing(C_CLString(host), 0, show, count);
        printed = testing::internal::GetCapturedStdout();
        const std::vector<uint32_t> waits = sleeper.Waits();
        EXPECT_TRUE(std::all_of(waits.begin(), waits.end(), [](uint32_t ms) { return ms == 20; }));
        fs::remove(work_ / "go");
        return result;
    }
};

TEST_F(PingTest, OutcomeIsPrintedAndReturned) {
    std::string printed;
    FakePing(0);
    EXPECT_EQ(Wait("fe80::1", false, 4, printed), CFusewrightCommon::kPingSuccess);
    EXPECT_EQ(printed, "Success. exit code(0)\n");  // ping's own output hidden
    EXPECT_EQ(Lines(ReadFile(work_ / "args")), (std::vector<std::string>{"-c", "4", "fe80::1"}));

    FakePing(1);
    EXPECT_EQ(Wait("writer-host.local", true, 1, printed), CFusewrightCommon::kPingFailed);
    EXPECT_EQ(printed, "pinging\nDon't finish the work. exit code(-2)\n");

    CFusewrightCommon::OverridePingProgramForTesting(work_ / "no ping here");
    EXPECT_EQ(Wait("10.0.0.1", false, 1, printed), CFusewrightCommon::kPingNotStarted);
    EXPECT_EQ(printed, "create process failed. exit code(-3)\n");
}

TEST_F(PingTest, HostsThatAreNoPlainNameStartNothing) {
    FakePing(0);
    for (const char* host : {"-c1", "-", "", "a b", "a;reboot", "a/b", "$(id)", "host\n", "a&b"}) {
        SCOPED_TRACE(host);
        std::string printed;
        EXPECT_EQ(Wait(host, true, 1, printed), CFusewrightCommon::kPingNotStarted);
        EXPECT_EQ(printed, "");
    }
    std::string printed;
    EXPECT_EQ(Wait("10.0.0.1", true, 0, printed), CFusewrightCommon::kPingNotStarted);
    EXPECT_FALSE(Exists(work_ / "args"));
}

}  // namespace
