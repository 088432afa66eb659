// A report list that can group its rows by the text of one column (the groups as header items,
// the rows beneath them), sort rows or groups by a click on a column header, and offer context
// menus for grouping, checking, deleting, expanding and collapsing groups.
#pragma once

#include <QStringList>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

class CListCtrl_Category_Groups : public QTreeWidget {
public:
    enum MenuId : int {
        kGroupBy = 1,
        kHeaderDisableGrouping = 2,
        kCheckGroup = 3,
        kUncheckGroup = 4,
        kDeleteGroup = 5,
        kSeparator = 6,
        kExpandAll = 7,
        kCollapseAll = 8,
        kListDisableGrouping = 9,
    };
    struct MenuEntry {
        int id;
        std::string text;  // empty for the separator
        bool operator==(const MenuEntry&) const = default;
    };
    // Shows a menu and gives the id chosen, 0 for none; a test gives its own.
    using MenuChooser = std::function<int(const std::vector<MenuEntry>&, QPoint screenPos)>;

    explicit CListCtrl_Category_Groups(QWidget* parent = nullptr);

    void SetColumns(const QStringList& headers);
    void SetCheckBoxes(bool on);
    // Appends a row; its index.
    int AddRow(const QStringList& texts);
    int GetItemCount() const { return static_cast<int>(rows_.size()); }
    // Row index in the list's order (as last sorted), not the shown order.
    QString GetItemText(int row, int column) const;
    bool GetCheck(int row) const;
    void SetCheck(int row, bool checked);

    // Groups by the column's texts (letter case counts), numbered as they first occur from the top.
    // False when the list is empty, which switches group view off.
    bool GroupByColumn(int column);
    void RemoveAllGroups();
    bool IsGroupViewEnabled() const { return groupView_; }
    // Groups in the order shown: their headers and the rows of each.
    QStringList GroupHeaders() const;
    std::vector<int> GroupRows(int groupPosition) const;
    bool IsGroupCollapsed(int groupPosition) const;

    bool SortColumn(int column, bool ascending);
    // A click on a column header: the same column again reverses the direction, another sorts
    // ascending.
    void OnColumnClick(int column);
    int SortColumnIndex() const { return sortColumn_; }
    bool SortAscending() const { return sortAscending_; }

    // The context menu at a screen point, on the header or on the list.
    void OnContextMenu(QPoint screenPos);
    void SetMenuChooser(MenuChooser chooser) { chooser_ = std::move(chooser); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QTreeWidgetItem* RowItem(int row) const { return rows_[static_cast<size_t>(row)]; }
    void DetachRows();
    void LayOutRows();
    void SetGroupCollapsed(QTreeWidgetItem* header, bool collapsed);
    void CheckGroup(QTreeWidgetItem* header, bool checked);
    void DeleteGroup(QTreeWidgetItem* header);

    std::vector<QTreeWidgetItem*> rows_;
    std::vector<QTreeWidgetItem*> groups_;  // header items in the order shown
    bool groupView_ = false;
    bool checkBoxes_ = false;
    int sortColumn_ = -1;
    bool sortAscending_ = false;
    MenuChooser chooser_;
};
