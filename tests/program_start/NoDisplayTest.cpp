// Every dialog program started where no display can be opened says so on standard error and ends
// with a failure status, before its single-instance check and without a crash report. Each runs
// from a folder of the test's own, with the crash reporter beside it, so a report it wrote would
// land in that folder's QVDebugLog/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/Files.h"
#include "platform/testing/RunProgram.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// The program at its place in bin/ and the libraries it needs beside it.
struct Program {
    const char* path;
    std::vector<const char*> libraries;
};

const Program kPrograms[] = {
    {"Fusewright", {"libprogress.so"}},
    {"FusewrightMP", {"libprogress.so"}},
    {"Serialforge", {}},
    {"Updlauncher", {}},
    {"ZT100_Option/ZT100_OptionTool", {}},
    {"ZT200_OptionTool/ZT200_OptionTool", {}},
    {"ZT300_OptionTool/ZT300_OptionTool", {}},
    {"ZT400_OptionTool/ZT400_OptionTool", {}},
    {"ZT500_OptionTool/ZT500_OptionTool", {}},
};

// A link to the build's file where the file system allows one, else a copy.
void Place(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_hard_link(from, to, error);
    if (error) {
        fs::copy_file(from, to);
    }
}

TEST(ProgramStart, WithoutADisplayEveryProgramSaysSoAndFailsWithoutACrashReport) {
    const fwtest::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    const fwtest::ScopedEnv session("XDG_SESSION_TYPE", nullptr);
    const struct {
        const char* platform;
        const char* display;
    } settings[] = {
        {nullptr, nullptr},             // nothing chosen, no display
        {"xcb", "no-display-here"},     // X chosen, a display that cannot be reached
        {"no-such-platform", nullptr},  // refused by the toolkit itself
    };
    const fs::path bin = fwtest::BinDir();
    for (const Program& program : kPrograms) {
        const std::string name = fs::path(program.path).filename();
        for (const auto& s : settings) {
            fwtest::TestFolder folder("no-display");
            const fs::path prog = fs::path(folder.Path()) / "prog";
            fs::create_directories(prog);
            Place(bin / program.path, prog / name);
            Place(bin / "libCrashRpt.so", prog / "libCrashRpt.so");
            for (const char* library : program.libraries) {
                Place(bin / library, prog / library);
            }
            const fwtest::ScopedEnv platform("QT_QPA_PLATFORM", s.platform);
            const fwtest::ScopedEnv display("DISPLAY", s.display);
            const fwtest::ProcessResult run = fwtest::RunProgram({prog / name}, folder.Path());
            const std::string where = name +
                                      " with QT_QPA_PLATFORM=" + (s.platform ? s.platform : "(unset)") +
                                      " DISPLAY=" + (s.display ? s.display : "(unset)");
            EXPECT_EQ(run.exitCode, 1) << where << "\n" << run.err;
            EXPECT_NE(run.err.find(name + ": cannot open a display: "), std::string::npos) << where << "\n"
                                                                                           << run.err;
            EXPECT_TRUE(fwtest::FolderEntries(prog / "QVDebugLog").empty()) << where;
        }
    }
}

}  // namespace
