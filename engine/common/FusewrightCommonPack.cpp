// Packaging of the common object: console runs, 7z archives of a folder, self-extracting programs,
// folder deletion and the ping wait.
//
// Child processes start from argument vectors, never through a shell, so no path or host can
// change what a command does. The self-extracting program is joined here, in-process, into a file
// beside the output that is renamed onto it only when every byte is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/EngineLog.h"
#include "engine/common/FusewrightCommon.h"
#include "foundation/common/FileHelpers.h"
#include "foundation/common/PathHelpers.h"
#include "platform/Clock.h"
#include "platform/Spawn.h"
#include "platform/TextFile.h"
#include "platform/UiService.h"
#include "platform/base/AsciiCase.h"
#include "platform/base/FullIo.h"
#include "platform/base/RegularFile.h"
#include "platform/base/ScopedFd.h"

namespace {

// The archiver folder beside the programs.
constexpr char kArchiver[] = "7zip/7za";
constexpr char kSfxModule[] = "7zip/7zSD.sfx";
constexpr char kSfxConfig[] = "7zip/config.txt";
// A folder of this name (in any case) survives DeleteFolder.
constexpr char kKeptFolderName[] = ".svn";

constexpr size_t kJoinBlock = 65536;
constexpr mode_t kProgramMode = 0755;
constexpr uint32_t kPingStepMs = 20;
constexpr char kSystemPing[] = "/bin/ping";

std::mutex g_pingMutex;
std::string g_pingProgram;  // empty: the system's

std::string PingProgram() {
    std::lock_guard<std::mutex> lock(g_pingMutex);
    return g_pingProgram.empty() ? kSystemPing : g_pingProgram;
}

std::string Native(const C_CLString& path) {
    return foundation::ToNativePath(path.c_str());
}

bool Exists(const std::string& nativePath) {
    struct stat st {};
    return lstat(nativePath.c_str(), &st) == 0;
}

// Removes what is at the path (a link itself, never its target). True when nothing is there
// afterwards; a folder or a file that cannot be deleted gives false.
bool RemoveStale(const std::string& nativePath) {
    if (!Exists(nativePath))
        return true;
    unlink(nativePath.c_str());
    return !Exists(nativePath);
}

// The arguments as one line for the debug log, each in double quotes.
std::string CommandText(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        if (!text.empty())
            text += ' ';
        text += '"' + arg + '"';
    }
    return text;
}

// Appends the whole file to out; false when it cannot be opened or read, or a write fails.
bool AppendFile(int out, const std::string& nativePath) {
    base::ScopedFd in = base::OpenRegularFile(nativePath.c_str(), O_RDONLY);
    if (!in.Valid())
        return false;
    std::vector<unsigned char> block(kJoinBlock);
    for (;;) {
        const size_t n = base::ReadFull(in.Get(), block.data(), block.size());
        if (n > 0 && !base::WriteFull(out, block.data(), n))
            return false;
        if (n < block.size())
            return errno == 0;
    }
}

// Joins the files into a new file beside the output and renames it onto the output once all of
// it is written and flushed; on any failure the partial file is removed and false returned.
bool JoinFiles(const std::vector<std::string>& parts, const std::string& output) {
    std::string temp = output + ".XXXXXX";
    base::ScopedFd out(mkostemp(temp.data(), O_CLOEXEC));
    if (!out.Valid())
        return false;
    bool ok = fchmod(out.Get(), kProgramMode) == 0;
    for (const std::string& part : parts)
        ok = ok && AppendFile(out.Get(), part);
    ok = ok && (fsync(out.Get()) == 0 || errno == EINVAL);
    ok = out.Close() && ok;
    ok = ok && rename(temp.c_str(), output.c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

// A host name or address as ping takes it: letters, digits, '.', '-' and ':', not empty and not
// starting with '-' (ping would read it as an option).
bool IsPlainHost(const std::string& host) {
    if (host.empty() || host[0] == '-')
        return false;
    for (const char c : host) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '.' && c != '-' && c != ':')
            return false;
    }
    return true;
}

void PrintOutcome(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

}  // namespace

int CFusewrightCommon::CreateConsoleProcess(const std::vector<std::string>& vecArguments,
                                            int32_t* pi32ExitCode) {
    engine::Log("=> CFusewrightCommon::CreateConsoleProcess(), CommandString = %s",
                CommandText(vecArguments).c_str());
    if (pi32ExitCode != nullptr)
        *pi32ExitCode = -1;
    platform::SpawnOptions options;
    // The output is drained so that the child never blocks on a full pipe, and dropped. No events
    // are handled meanwhile: the caller waits for the child.
    options.captureOutput = true;
    options.outputSink = [](const char*, size_t) {};
    const platform::SpawnResult result = platform::Spawn(vecArguments, options);
    const int i32RetVal = result.started ? 1 : 0;
    if (!result.started)
        engine::Log("CFusewrightCommon::CreateConsoleProcess(), %s", result.error.c_str());
    if (pi32ExitCode != nullptr && result.started)
        *pi32ExitCode = result.exitCode;
    engine::Log("<= CFusewrightCommon::CreateConsoleProcess(), i32ExitCode = %d, i32RetVal = %d",
                result.exitCode, i32RetVal);
    return i32RetVal;
}

int CFusewrightCommon::EncryptFolderTo7zFile(const C_CLString& InputFolderPath,
                                             const C_CLString& Output7zFilePath) {
    engine::Log("=> CFusewrightCommon::EncryptFolderTo7zFile(), InputFolderPath = %s, Output7zFilePath = %s",
                InputFolderPath.c_str(), Output7zFilePath.c_str());
    int i32RetVal = 0;
    const std::string archiver = Native(m_csModuleFolder) + kArchiver;
    const std::string output = Native(Output7zFilePath);
    if (!foundation::FileExists(archiver.c_str())) {
        engine::Log("CFusewrightCommon::EncryptFolderTo7zFile(), no archiver at %s", archiver.c_str());
    } else if (!RemoveStale(output)) {
        engine::Log("CFusewrightCommon::EncryptFolderTo7zFile(), cannot delete the old %s", output.c_str());
    } else {
        // Add to a 7z archive of exactly that name (no extension appended), with the folder's name
        // taken literally (no wildcards), and no switch or list file read from the paths.
        const std::vector<std::string> args = {archiver, "a",  "-t7z", "-spd",
                                               "-sae",   "--", output, Native(InputFolderPath)};
        int32_t i32ExitCode = -1;
        if (CreateConsoleProcess(args, &i32ExitCode) == 1 && i32ExitCode == 0) {
            i32RetVal = Exists(output) ? 1 : 0;
        } else {
            // A failed run may leave an incomplete archive; nobody may take it for the package.
            unlink(output.c_str());
        }
    }
    engine::Log("<= CFusewrightCommon::EncryptFolderTo7zFile(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

int CFusewrightCommon::Encrypt7zFileToExeFile(const C_CLString& Input7zFilePath,
                                              const C_CLString& OutputExeFilePath) {
    engine::Log(
        "=> CFusewrightCommon::Encrypt7zFileToExeFile(), Input7zFilePath = %s, OutputExeFilePath = %s",
        Input7zFilePath.c_str(), OutputExeFilePath.c_str());
    int i32RetVal = 0;
    const std::string module = Native(m_csModuleFolder) + kSfxModule;
    const std::string config = Native(m_csModuleFolder) + kSfxConfig;
    const std::string output = Native(OutputExeFilePath);
    if (!foundation::FileExists(module.c_str()) || !foundation::FileExists(config.c_str())) {
        engine::Log("CFusewrightCommon::Encrypt7zFileToExeFile(), no module or configuration in %s7zip",
                    m_csModuleFolder.c_str());
    } else if (!RemoveStale(output)) {
        engine::Log("CFusewrightCommon::Encrypt7zFileToExeFile(), cannot delete the old %s", output.c_str());
    } else if (JoinFiles({module, config, Native(Input7zFilePath)}, output)) {
        i32RetVal = Exists(output) ? 1 : 0;
    } else {
        engine::Log("CFusewrightCommon::Encrypt7zFileToExeFile(), joining failed: %s", std::strerror(errno));
    }
    engine::Log("<= CFusewrightCommon::Encrypt7zFileToExeFile(), i32RetVal = %d", i32RetVal);
    return i32RetVal;
}

void CFusewrightCommon::DeleteFolder(const C_CLString& FilePath) {
    engine::Log("=> CFusewrightCommon::DeleteFolder(), FilePath = %s", FilePath.c_str());
    std::string folder = Native(FilePath);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    base::ScopedFd fd(
        folder.empty() ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Valid()) {
        platform::RemoveFolderContents(
            fd.Get(), [](const std::string& name) { return base::EqualNoCase(name, kKeptFolderName); });
        fd.Reset();
        rmdir(folder.c_str());
    }
    engine::Log("<= CFusewrightCommon::DeleteFolder()");
}

int CFusewrightCommon::WaitByPing(const C_CLString& host, uint32_t /*reserved*/, bool bShow, int count) {
    const std::string target = host.c_str();
    if (!IsPlainHost(target) || count < 1)
        return kPingNotStarted;

    platform::SpawnOptions options;
    options.wait = false;
    options.discardOutput = !bShow;
    const platform::SpawnResult started =
        platform::Spawn({PingProgram(), "-c", std::to_string(count), target}, options);
    if (!started.started) {
        PrintOutcome("create process failed. exit code(-3)");
        return kPingNotStarted;
    }

    int exitCode = -1;
    platform::ChildState state;
    while ((state = platform::PollChild(started.pid, exitCode)) == platform::ChildState::Running) {
        platform::ProcessPendingEvents();
        platform::Sleep(kPingStepMs);
    }
    if (state != platform::ChildState::Ended) {
        PrintOutcome("Could not get exit code. exit code(-1)");
        return kPingNoExitCode;
    }
    if (exitCode != 0) {
        PrintOutcome("Don't finish the work. exit code(-2)");
        return kPingFailed;
    }
    PrintOutcome("Success. exit code(0)");
    return kPingSuccess;
}

void CFusewrightCommon::OverridePingProgramForTesting(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_pingMutex);
    g_pingProgram = path;
}
