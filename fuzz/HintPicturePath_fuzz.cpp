// Hint-picture names from body description files: whatever the name, the path given is empty or
// lies inside the hint folder, also past ".." and a link that leads out of it.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fusewright/controls/HintPicture.h"
#include "fuzz/FuzzSupport.h"
#include "platform/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The hint folder, with a picture-named file and a link to the folder's parent.
const std::string& HintFolder() {
    static const std::string folder = [] {
        const std::string hints = platform::TempPath("fuzz-hints");
        fs::create_directories(hints);
        std::ofstream(hints + "/board.png") << "x";
        std::error_code ec;
        fs::create_symlink("..", hints + "/up", ec);
        return hints;
    }();
    return folder;
}

bool Inside(const std::string& path) {
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(HintFolder(), ec);
    const fs::path resolved = fs::weakly_canonical(path, ec);
    const std::string r = resolved.string(), f = root.string() + "/";
    return !ec && r.compare(0, f.size(), f) == 0;
}

}  // namespace

std::vector<std::string> fwfuzz::Seeds() {
    return {"board.png", " BOARD.PNG ; ", "../x.png", "up/x.png", "/etc/passwd", "a\\..\\..\\b.png", ""};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    if (name.find('\0') != std::string::npos) {
        return 0;  // a body file's text ends at its first NUL
    }
    const std::string path = fusewright::HintPicturePathIn(HintFolder(), HintFolder() + "/board.png", name);
    FW_FUZZ_CHECK(path.empty() || Inside(path), "a hint picture outside the hint folder");
    return 0;
}
