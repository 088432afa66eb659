// The generator's windows at their default size: each fits the screen with a title bar, its title
// shows whole and every control shows its text whole.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <memory>

#include "platform/Module.h"
#include "platform/UiService.h"
#include "platform/qt/testing/WindowFit.h"
#include "platform/testing/RecordingUi.h"
#include "platform/testing/TestFolder.h"
#include "serialforge/SerialforgeDlg.h"

namespace {

TEST(SerialforgeWindowFit, EveryWindowFitsTheScreenAndShowsItsTextsWhole) {
    fwtest::TestFolder folder("serialforge-fit");
    platform::OverrideProgramPathForTesting(folder / "Serialforge");
    platform::RecordingUi ui;
    platform::ScopedUiService useUi(ui);
    {
        auto dialog = std::make_unique<CSerialforgeDlg>(nullptr, [] { return 1u; });
        fwtest::ExpectFitsAtDefaultSize(*dialog, "Serialforge");
        // The About box, as its entry opens it.
        QAction* about = dialog->findChild<QAction*>("ID_16");
        ASSERT_NE(about, nullptr);
        about->trigger();
        auto* box = dialog->findChild<QDialog*>("id105");
        ASSERT_NE(box, nullptr);
        fwtest::ExpectFitsAtDefaultSize(*box, "About");
    }
    platform::OverrideProgramPathForTesting("");
}

}  // namespace
