// Every window of the option tools at its default size: it fits the screen with its title bar, its
// title shows whole and every control shows its text whole, also after each body the tool offers
// is chosen (a body shows and hides options); the same for each tool's About box.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <functional>
#include <memory>

#include "option_tools/tests/ToolTestSupport.h"
#include "option_tools/zt100/ZT100_OptionToolDlg.h"
#include "option_tools/zt200/ZT200_OptionToolDlg.h"
#include "option_tools/zt300/ZT300_OptionToolDlg.h"
#include "option_tools/zt400/ZT400_OptionToolDlg.h"
#include "option_tools/zt500/ZT500OptionDlg.h"
#include "platform/qt/testing/WindowFit.h"

namespace optiontest {
namespace {

class ToolWindowFit : public ToolTest {};

TEST_F(ToolWindowFit, EveryWindowFitsTheScreenAndShowsItsTextsWhole) {
    struct Row {
        const char* what;
        std::function<std::unique_ptr<QDialog>()> make;
        int bodyId;  // the body choice; 0: none
    };
    const Row rows[] = {
        {"ZT100", [] { return std::make_unique<CZT100_OptionToolDlg>(); }, 1013},
        {"ZT200", [] { return std::make_unique<CZT200_OptionToolDlg>(); }, 0},
        {"ZT300", [] { return std::make_unique<CZT300_OptionToolDlg>(); }, 1085},
        {"ZT400", [] { return std::make_unique<CZT400_OptionToolDlg>(); }, 1001},
        {"ZT500", [] { return std::make_unique<CZT500OptionDlg>(); }, 1071},
    };
    for (const Row& row : rows) {
        const std::unique_ptr<QDialog> window = row.make();
        fwtest::ExpectFitsAtDefaultSize(*window, row.what);
        if (row.bodyId != 0) {
            auto* body = Control<QComboBox>(*window, row.bodyId);
            ASSERT_NE(body, nullptr) << row.what;
            for (int index = 0; index < body->count(); ++index) {
                body->setCurrentIndex(index);
                fwtest::ExpectFitsAtDefaultSize(
                    *window, std::string(row.what) + " with " + body->itemText(index).toStdString());
            }
        }
        // The About box, as its entry opens it.
        int abouts = 0;
        const optiontools::ModalRunner previous = optiontools::SetModalRunnerForTesting([&](QDialog& about) {
            ++abouts;
            fwtest::ExpectFitsAtDefaultSize(about, std::string(row.what) + " About");
            return 0;
        });
        auto* entry = window->findChild<QAction*>(QStringLiteral("ID_16"));
        ASSERT_NE(entry, nullptr) << row.what;
        entry->trigger();
        optiontools::SetModalRunnerForTesting(previous);
        EXPECT_EQ(abouts, 1) << row.what;
    }
}

}  // namespace
}  // namespace optiontest
