#include "platform/Launcher.h"

#include <atomic>
#include <cstdio>

#include "platform/base/NeverDestroyed.h"

namespace platform {
namespace {

// Without a desktop there is nobody to show a document to: the request is reported and refused.
class ConsoleLauncher final : public Launcher {
public:
    bool OpenDocument(const std::string& path) override {
        std::fprintf(stderr, "[launcher] no desktop to open %s\n", path.c_str());
        return false;
    }
    bool StartProgram(const std::vector<std::string>& argv, const std::string& /*workingFolder*/) override {
        std::fprintf(stderr, "[launcher] no desktop to start %s\n", argv.empty() ? "" : argv[0].c_str());
        return false;
    }
};

ConsoleLauncher& Fallback() {
    static base::NeverDestroyed<ConsoleLauncher> launcher;
    return launcher.Get();
}

std::atomic<Launcher*> g_launcher{nullptr};

}  // namespace

Launcher& GetLauncher() {
    Launcher* l = g_launcher.load();
    return l ? *l : Fallback();
}

Launcher* SetLauncher(Launcher* launcher) {
    Launcher* previous = g_launcher.exchange(launcher);
    return previous ? previous : &Fallback();
}

}  // namespace platform
