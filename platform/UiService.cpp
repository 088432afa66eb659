/*
 * Decodes message-box flags into a button list and keeps one process-wide pointer to the current
 * service. Lookups load that atomic pointer afresh and turn null into a console object, whose
 * answer comes from the same flag decoding.
 */
#include "platform/UiService.h"

#include <atomic>
#include <cstdio>

#include "platform/base/NeverDestroyed.h"

namespace platform {
namespace {

// Without a window system the message goes to standard error; the answer is the one a user
// pressing Enter on the box would give: its default button's.
class ConsoleUiService final : public UiService {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        const BoxButtons buttons = ButtonsOf(flags);
        return buttons.answers[buttons.byDefault];
    }
};

ConsoleUiService& Fallback() {
    static base::NeverDestroyed<ConsoleUiService> service;
    return service.Get();
}

std::atomic<UiService*> g_service{nullptr};

}  // namespace

BoxButtons ButtonsOf(unsigned flags) {
    // Static storage, because the returned BoxButtons holds only a span over one of these arrays.
    static constexpr int kOk[] = {IDOK};
    static constexpr int kOkCancel[] = {IDOK, IDCANCEL};
    static constexpr int kYesNoCancel[] = {IDYES, IDNO, IDCANCEL};
    static constexpr int kYesNo[] = {IDYES, IDNO};
    BoxButtons buttons{kOk};
    switch (flags & 0x0F) {
        case MB_OKCANCEL:
            buttons.answers = kOkCancel;
            break;
        case MB_YESNOCANCEL:
            buttons.answers = kYesNoCancel;
            break;
        case MB_YESNO:
            buttons.answers = kYesNo;
            break;
        default:
            break;
    }
    const size_t named = (flags >> 8) & 0x0F;  // 0: the first
    // MB_YESNO | MB_DEFBUTTON2 gives index 1, IDNO; MB_OKCANCEL | MB_DEFBUTTON3 gives 2, past its
    // two buttons, so 0, IDOK.
    buttons.byDefault = named < buttons.answers.size() ? named : 0;
    return buttons;
}

UiService& GetUiService() {
    UiService* s = g_service.load();
    return s ? *s : Fallback();
}

UiService* SetUiService(UiService* service) {
    // Swapped in one step, so concurrent callers each get the service they really replaced.
    UiService* previous = g_service.exchange(service);
    return previous ? previous : &Fallback();
}

}  // namespace platform
