#include "platform/UiService.h"

#include <atomic>
#include <cstdio>
#include <span>

#include "platform/base/NeverDestroyed.h"

namespace platform {
namespace {

// The buttons of the flags and the default one among them, which the flags number from the first
// (MB_DEFBUTTON2, MB_DEFBUTTON3); a number past the last button names the first.
int DefaultAnswer(unsigned flags) {
    static constexpr int kOk[] = {IDOK};
    static constexpr int kOkCancel[] = {IDOK, IDCANCEL};
    static constexpr int kYesNoCancel[] = {IDYES, IDNO, IDCANCEL};
    static constexpr int kYesNo[] = {IDYES, IDNO};
    std::span<const int> answers = kOk;
    switch (flags & 0x0F) {
        case MB_OKCANCEL:
            answers = kOkCancel;
            break;
        case MB_YESNOCANCEL:
            answers = kYesNoCancel;
            break;
        case MB_YESNO:
            answers = kYesNo;
            break;
        default:
            break;
    }
    const size_t button = (flags >> 8) & 0x0F;  // 0: the first
    return button < answers.size() ? answers[button] : answers[0];
}

// Without a window system the message goes to standard error; the answer is the one a user
// pressing Enter on the box would give: its default button's.
class ConsoleUiService final : public UiService {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        return DefaultAnswer(flags);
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
