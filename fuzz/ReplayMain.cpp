// The main of a harness in the normal build. It feeds files to the harness function once each, so
// the seeds (and any reproducer) run under the usual compiler and sanitizers without libFuzzer:
//   <harness>-replay PATH...              every file named, and every file in a named folder
//   <harness>-replay --write-seeds DIR    replaces DIR's files with the harness's seeds
// Any finding aborts inside the harness; the exit status is 0 when every input ran through.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

int WriteSeeds(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "cannot make %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    const std::vector<std::string> seeds = fwfuzz::Seeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "seed-%03zu", i);
        fwfuzz::WriteFile((folder / name).string(), seeds[i]);
    }
    return 0;
}

void Run(const fs::path& file) {
    const std::string bytes = fwfuzz::ReadFile(file.string());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
        return WriteSeeds(argv[2]);
    }
    if (LLVMFuzzerInitialize != nullptr) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (!fs::is_directory(argv[i], ec)) {
            if (!fs::exists(argv[i], ec)) {
                std::fprintf(stderr, "no such input: %s\n", argv[i]);
                return 1;
            }
            Run(argv[i]);
            ++count;
            continue;
        }
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(argv[i], ec)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            Run(file);
            ++count;
        }
    }
    std::printf("%zu inputs ran through\n", count);
    return count > 0 ? 0 : 1;
}
