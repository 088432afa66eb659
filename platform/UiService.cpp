#include "platform/UiService.h"

#include <atomic>
#include <cstdio>

#include "platform/base/NeverDestroyed.h"

namespace platform {
namespace {

// Without a window system the message goes to standard error; the answer is the one a user
// pressing Enter on the box would give.
class ConsoleUiService final : public UiService {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        switch (flags & 0x0F) {
            case MB_YESNO:
            case MB_YESNOCANCEL:
                return IDYES;
            default:
                return IDOK;
        }
    }
};

ConsoleUiService& Fallback() {
    static base::NeverDestroyed<ConsoleUiService> service;
    return service.Get();
}

std::atomic<UiService*> g_service{nullptr};

}  // namespace

UiService& GetUiService() {
    UiService* s = g_service.load();
    return s ? *s : Fallback();
}

UiService* SetUiService(UiService* service) {
    UiService* previous = g_service.exchange(service);
    return previous ? previous : &Fallback();
}

}  // namespace platform
