/*
 * Checks grouping, sorting and the context menus of the list on four rows whose file names repeat
 * and differ in letter case. Menus are not popped up: a chooser set by the fixture records the
 * entries offered and answers with the id a test has put in choose_. A menu test therefore sets
 * choose_, opens the menu at a screen point, and then looks at both the entries and the effect on
 * the list.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <string>
#include <vector>

#include "fusewright/controls/ListCtrl_Category_Groups.h"

namespace {

using List = CListCtrl_Category_Groups;

class GroupingListTest : public testing::Test {
protected:
    GroupingListTest() {
        list_.resize(400, 300);
        list_.SetColumns({"File", "Version"});
        list_.SetCheckBoxes(true);
        // The rows are 0 b/2, 1 a/1, 2 A/3 and 3 a/0; the row numbers expected below refer to this
        // order.
        for (const auto& [file, version] : std::vector<std::pair<const char*, const char*>>{
                 {"b", "2"}, {"a", "1"}, {"A", "3"}, {"a", "0"}}) {
            list_.AddRow({file, version});
        }
        list_.SetMenuChooser([this](const std::vector<List::MenuEntry>& entries, QPoint) {
            offered_ = entries;
            return choose_;
        });
        // The menu tests aim at real positions of the header and the items, so the list has to be
        // laid out.
        list_.show();
    }
    std::vector<std::string> Column(int column) const {
        std::vector<std::string> texts;
        for (int row = 0; row < list_.GetItemCount(); ++row) {
            texts.push_back(list_.GetItemText(row, column).toStdString());
        }
        return texts;
    }
    QPoint OnGroup(int position) {
        // The position counts top-level items, which are the groups while grouping is on and the
        // rows otherwise.
        return list_.viewport()->mapToGlobal(list_.visualItemRect(list_.topLevelItem(position)).center());
    }

    List list_;
    std::vector<List::MenuEntry> offered_;
    int choose_ = 0;
};

TEST_F(GroupingListTest, GroupsFollowTheTextsWithLetterCase) {
    ASSERT_TRUE(list_.GroupByColumn(0));
    // Groups stand in the order in which their text first appears, not sorted; rows 1 and 3 share
    // "a" although row 2 lies between them.
    EXPECT_EQ(list_.GroupHeaders(), (QStringList{"b", "a", "A"}));
    EXPECT_EQ(list_.GroupRows(1), (std::vector<int>{1, 3}));
    EXPECT_EQ(list_.GroupRows(2), (std::vector<int>{2}));

    // A list without columns or rows refuses to group and stays in its plain view.
    List empty;
    EXPECT_FALSE(empty.GroupByColumn(0));
    EXPECT_FALSE(empty.IsGroupViewEnabled());
    EXPECT_TRUE(empty.GroupHeaders().isEmpty());
}

TEST_F(GroupingListTest, HeaderClicksToggleTheDirectionAndRegroup) {
    list_.OnColumnClick(1);
    EXPECT_TRUE(list_.SortAscending());
    EXPECT_EQ(Column(1), (std::vector<std::string>{"0", "1", "2", "3"}));
    list_.OnColumnClick(1);
    EXPECT_FALSE(list_.SortAscending());
    EXPECT_EQ(Column(1), (std::vector<std::string>{"3", "2", "1", "0"}));
    list_.OnColumnClick(0);
    EXPECT_TRUE(list_.SortAscending()) << "another column starts ascending";
    EXPECT_EQ(Column(0), (std::vector<std::string>{"A", "a", "a", "b"}));

    // With groups, a click regroups by the clicked column before sorting the groups.
    list_.GroupByColumn(0);
    // The list was grouped by file, yet the headers now are versions. All four versions differ, so
    // each row gets a group of its own.
    list_.OnColumnClick(1);
    EXPECT_EQ(list_.SortColumnIndex(), 1);
    EXPECT_EQ(list_.GroupHeaders(), (QStringList{"0", "1", "2", "3"}));
    list_.OnColumnClick(1);
    EXPECT_EQ(list_.GroupHeaders(), (QStringList{"3", "2", "1", "0"}));
}

TEST_F(GroupingListTest, ContextMenusOnTheHeaderAndOnGroups) {
    const QPoint onFirstColumn =
        list_.header()->mapToGlobal(QPoint(list_.header()->sectionPosition(0) + 5, 5));
    choose_ = List::kGroupBy;
    list_.OnContextMenu(onFirstColumn);
    // While grouping is off the header offers this single entry; once it is on, the same click
    // offers two.
    EXPECT_EQ(offered_, (std::vector<List::MenuEntry>{{1, "Group by: File"}}));
    EXPECT_TRUE(list_.IsGroupViewEnabled());

    choose_ = List::kCheckGroup;
    list_.OnContextMenu(OnGroup(1));
    EXPECT_EQ(offered_, (std::vector<List::MenuEntry>{{3, "Check group: a"},
                                                      {4, "Uncheck group: a"},
                                                      {5, "Delete group: a"},
                                                      {6, ""},
                                                      {7, "Expand all groups"},
                                                      {8, "Collapse all groups"},
                                                      {9, "Disable grouping"}}));
    // Group 1 is "a" with rows 1 and 3, so both get their check mark while row 0 of group "b"
    // keeps none.
    EXPECT_TRUE(list_.GetCheck(1));
    EXPECT_TRUE(list_.GetCheck(3));
    EXPECT_FALSE(list_.GetCheck(0));

    choose_ = List::kCollapseAll;
    list_.OnContextMenu(OnGroup(0));
    // The menu was opened on the first group, but the command reaches the others too.
    EXPECT_TRUE(list_.IsGroupCollapsed(0));
    EXPECT_TRUE(list_.IsGroupCollapsed(2));

    choose_ = List::kDeleteGroup;
    list_.OnContextMenu(OnGroup(1));
    EXPECT_EQ(list_.GroupHeaders(), (QStringList{"b", "A"}));
    // Deleting a group removes its rows from the list, not just its header.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"b", "A"}));

    choose_ = List::kHeaderDisableGrouping;
    list_.OnContextMenu(onFirstColumn);
    EXPECT_EQ(offered_.size(), 2u);
    EXPECT_FALSE(list_.IsGroupViewEnabled());
    // Without groups the two remaining rows are themselves the top-level items.
    EXPECT_EQ(list_.topLevelItemCount(), 2);

    // Emptied first, because the entries of the previous menu would otherwise still be there;
    // staying empty shows that the chooser was not asked.
    offered_.clear();
    list_.OnContextMenu(OnGroup(0));
    EXPECT_TRUE(offered_.empty()) << "no list menu without groups";
}

}  // namespace
