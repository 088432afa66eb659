/*
 * Tests two promises of the tree controls: an item object handed to the tree is deleted exactly
 * once, and mouse input reaches the selected item. The first test lets items log their names as
 * they die and checks that log after single, bulk and destructor deletion. The second sends mouse
 * events to the viewport and reads the outcome from a global call list and a recording message
 * service.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "fusewright/controls/SimpleTreeCtrl.h"
#include "platform/testing/RecordingUi.h"

namespace {

using Item = MyNewTreeCtrl::NewTreeCtrlItem;

std::vector<std::pair<uint32_t, uint32_t>> g_calls;
// Handed over as &Record, a plain function with no object behind it, so its arguments have to land
// in the global g_calls.
void Record(uint32_t a, uint32_t b) {
    g_calls.emplace_back(a, b);
}

// Counts its own deletions, so each item's end shows.
class CountedItem : public CSimpleTreeCtrl::TreeCtrlItem {
public:
    CountedItem(const std::string& name, std::vector<std::string>& deleted)
        : TreeCtrlItem(name, 0, 0), deleted_(deleted) {}
    ~CountedItem() override { deleted_.push_back(GetName()); }

private:
    std::vector<std::string>& deleted_;
};

TEST(SimpleTreeCtrl, DeletingAllItemsDeletesEachObjectOnce) {
    // Must outlive the tree, as the items hold a reference to it and write to it while the tree is
    // being destroyed.
    std::vector<std::string> deleted;
    {
        CSimpleTreeCtrl tree;
        auto* a = new CountedItem("a", deleted);
        auto* b = new CountedItem("b", deleted);
        tree.InsertItem(a);
        tree.InsertItem(b);
        tree.InsertItem(new CountedItem("a1", deleted), a);
        tree.InsertItem(new CountedItem("a2", deleted), a);
        EXPECT_EQ(a->GetChildCount(), 2);
        EXPECT_EQ(a->GetChild(1)->GetParent(), a);

        tree.DeleteItem(a->GetChild(0));
        EXPECT_EQ(a->GetChildCount(), 1);
        tree.DeleteItem(b);
        EXPECT_EQ(tree.GetTopLevelCount(), 1);
        tree.DeleteAllItems();
        EXPECT_EQ(tree.GetTopLevelCount(), 0);
        // Sorting takes the deletion order out of the test; a missing or repeated name still
        // shows.
        std::sort(deleted.begin(), deleted.end());
        EXPECT_EQ(deleted, (std::vector<std::string>{"a", "a1", "a2", "b"}));

        tree.InsertItem(new CountedItem("c", deleted));
    }
    EXPECT_EQ(deleted.back(), "c") << "the tree's end deletes what it holds";
}

TEST(SimpleTreeCtrl, ClicksGoToTheSelectedItem) {
    platform::RecordingUi ui;
    platform::ScopedUiService useUi(ui);
    g_calls.clear();
    MyNewTreeCtrl tree;
    tree.resize(300, 200);
    tree.show();
    auto* first = new Item("English", 32878, 1, &Record);
    auto* second = new Item("Writer Check List", 32889, 1, &Record);
    tree.InsertItem(first);
    tree.InsertItem(second);
    first->SetTextColour(QColor(128, 128, 128));
    EXPECT_EQ(first->GetHandle()->foreground(0).color(), QColor(128, 128, 128));

    tree.OnDblClick();
    EXPECT_TRUE(g_calls.empty()) << "nothing selected";

    const QPoint onSecond = tree.visualItemRect(second->GetHandle()).center();
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, onSecond);
    EXPECT_EQ(tree.GetSelectedObject(), second);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "NewTreeCtrlItem::onRClick () for Writer Check List");

    // A double click anywhere runs the selected item's callback once.
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, QPoint(290, 190));
    // 32889 and 1 are the values second was built with, so the selection made by the right click
    // still held.
    EXPECT_EQ(g_calls, (std::vector<std::pair<uint32_t, uint32_t>>{{32889, 1}}));
}

}  // namespace
