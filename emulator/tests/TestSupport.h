// Helpers shared by the emulator's and the device-agent library's tests: a fresh emulator root per
// test, command blocks built field by field, and running a program of the build from its argument
// vector.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace emutest {

// A private folder under $TMPDIR (or /tmp), removed with its contents at the end of the test.
class TempRoot {
public:
    TempRoot() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/fw-emulator-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempRoot() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

using Cdb = std::array<uint8_t, 16>;

// A command block: opcode, sub-code, bytes 2-5 address, 6 memory type, 7-8 sector count, 10-13
// second sector count (big-endian), 14-15 the tag 'Q','V'.
inline Cdb MakeCdb(uint8_t opcode, uint8_t subCode, uint32_t address = 0, uint8_t memory = 0,
                   uint16_t sectors = 0, uint32_t longSectors = 0) {
    Cdb c{};
    c[0] = opcode;
    c[1] = subCode;
    c[2] = static_cast<uint8_t>(address >> 24);
    c[3] = static_cast<uint8_t>(address >> 16);
    c[4] = static_cast<uint8_t>(address >> 8);
    c[5] = static_cast<uint8_t>(address);
    c[6] = memory;
    c[7] = static_cast<uint8_t>(sectors >> 8);
    c[8] = static_cast<uint8_t>(sectors);
    c[10] = static_cast<uint8_t>(longSectors >> 24);
    c[11] = static_cast<uint8_t>(longSectors >> 16);
    c[12] = static_cast<uint8_t>(longSectors >> 8);
    c[13] = static_cast<uint8_t>(longSectors);
    c[14] = 'Q';
    c[15] = 'V';
    return c;
}

// A pattern that differs from byte to byte and from seed to seed.
inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> data(size);
    uint32_t x = seed * 2654435761u + 12345;
    for (auto& byte : data) {
        x = x * 1103515245u + 12345;
        byte = static_cast<uint8_t>(x >> 16);
    }
    return data;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The build's bin/, compiled into every test program.
inline std::string BinDir() { return FW_BIN_DIR; }

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program with posix_spawn from an argument vector (no shell). Output goes to files in
// scratch; FUSEWRIGHT_EMULATOR is removed from the child's environment so that only its
// arguments choose the root.
inline ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& scratch) {
    ProcessResult result;
    const std::string outPath = scratch + "/child.out";
    const std::string errPath = scratch + "/child.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "FUSEWRIGHT_EMULATOR=", 20) != 0) {
            env.push_back(*e);
        }
    }
    env.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return result;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const auto out = ReadFile(outPath);
    const auto err = ReadFile(errPath);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

// Runs the build's writer-emulator tool on a root.
inline ProcessResult RunTool(const std::string& root, std::vector<std::string> args,
                             const std::string& scratch) {
    args.insert(args.begin(), {BinDir() + "/writer-emulator", "--root", root});
    return RunProgram(args, scratch);
}

}  // namespace emutest
