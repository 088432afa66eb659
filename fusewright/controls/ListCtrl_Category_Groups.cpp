/*
 * Keeps a flat list of row items and a list of group header items, and builds the tree from the
 * two. Sorting, grouping and ungrouping change these lists first and then have LayOutRows place
 * the items. Column 0 of a row and of its header holds the same group number under Qt::UserRole,
 * which ties them together; the header keeps its collapsed flag one role further. Header clicks
 * sort, and context menus lead to the group commands.
 */
#include "fusewright/controls/ListCtrl_Category_Groups.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <algorithm>
#include <map>

namespace {

// Texts compare byte for byte, letter case counting, up to 255 characters.
bool TextLess(const QString& a, const QString& b) {
    // Capitals come first by their byte values: "Zeta" (Z is 90) sorts before "alpha" (a is 97).
    return a.left(255).toUtf8() < b.left(255).toUtf8();
}

// Qt stacks override cursors, so SortColumn can hold one while GroupByColumn sets another; each
// destructor takes back one.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

int ChooseFromMenu(const std::vector<CListCtrl_Category_Groups::MenuEntry>& entries, QPoint at) {
    QMenu menu;
    for (const auto& entry : entries) {
        if (entry.id == CListCtrl_Category_Groups::kSeparator) {
            menu.addSeparator();
        } else {
            menu.addAction(QString::fromStdString(entry.text))->setData(entry.id);
        }
    }
    const QAction* chosen = menu.exec(at);
    return chosen != nullptr ? chosen->data().toInt() : 0;
}

}  // namespace

CListCtrl_Category_Groups::CListCtrl_Category_Groups(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
    connect(header(), &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint& at) { OnContextMenu(header()->mapToGlobal(at)); });
    chooser_ = ChooseFromMenu;
}

void CListCtrl_Category_Groups::SetColumns(const QStringList& headers) {
    setColumnCount(static_cast<int>(headers.size()));
    setHeaderLabels(headers);
}

// Either way the earlier check marks are lost: on starts all rows unchecked, off clears the check
// data, since a row with a check state draws a box.
void CListCtrl_Category_Groups::SetCheckBoxes(bool on) {
    checkBoxes_ = on;
    for (QTreeWidgetItem* row : rows_) {
        if (on) {
            row->setCheckState(0, Qt::Unchecked);
        } else {
            row->setData(0, Qt::CheckStateRole, QVariant());
        }
    }
}

int CListCtrl_Category_Groups::AddRow(const QStringList& texts) {
    auto* row = new QTreeWidgetItem(texts);
    if (checkBoxes_) {
        row->setCheckState(0, Qt::Unchecked);
    }
    rows_.push_back(row);
    addTopLevelItem(row);
    return GetItemCount() - 1;
}

QString CListCtrl_Category_Groups::GetItemText(int row, int column) const {
    return row >= 0 && row < GetItemCount() ? RowItem(row)->text(column) : QString();
}

bool CListCtrl_Category_Groups::GetCheck(int row) const {
    return row >= 0 && row < GetItemCount() && RowItem(row)->checkState(0) == Qt::Checked;
}

void CListCtrl_Category_Groups::SetCheck(int row, bool checked) {
    // Without check boxes, a set state would make one appear on this row alone.
    if (checkBoxes_ && row >= 0 && row < GetItemCount()) {
        RowItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
}

// Takes each row out of its header or the top level without deleting it. The tree no longer owns
// the rows afterwards, so the caller must put them back; rows_ itself is unchanged.
void CListCtrl_Category_Groups::DetachRows() {
    for (QTreeWidgetItem* row : rows_) {
        if (QTreeWidgetItem* parent = row->parent()) {
            parent->removeChild(row);
        } else {
            const int at = indexOfTopLevelItem(row);
            if (at >= 0) {
                takeTopLevelItem(at);
            }
        }
    }
}

// Puts the items into the tree in the order of rows_ and groups_. They are taken out first,
// because an item already in the tree cannot be added at a second place.
void CListCtrl_Category_Groups::LayOutRows() {
    DetachRows();
    if (!groupView_) {
        for (QTreeWidgetItem* row : rows_) {
            addTopLevelItem(row);
        }
        return;
    }
    for (QTreeWidgetItem* header : groups_) {
        const int at = indexOfTopLevelItem(header);
        if (at >= 0) {
            takeTopLevelItem(at);
        }
    }
    for (QTreeWidgetItem* header : groups_) {
        addTopLevelItem(header);
    }
    for (QTreeWidgetItem* row : rows_) {
        const int id = row->data(0, Qt::UserRole).toInt();
        // The number is searched for, as it is not a position in groups_: sorting or deleting
        // groups moves the headers but leaves their numbers as they are.
        for (QTreeWidgetItem* header : groups_) {
            if (header->data(0, Qt::UserRole).toInt() == id) {
                header->addChild(row);
                break;
            }
        }
    }
    for (QTreeWidgetItem* header : groups_) {
        // Qt forgets the expansion of an item taken out, so it is set again from the stored flag.
        header->setExpanded(!header->data(0, Qt::UserRole + 1).toBool());
    }
}

void CListCtrl_Category_Groups::RemoveAllGroups() {
    // Rows must leave first: deleting a header also deletes the children still in it.
    DetachRows();
    for (QTreeWidgetItem* header : groups_) {
        delete header;
    }
    groups_.clear();
    groupView_ = false;
    LayOutRows();
}

// The old headers go, and with them their collapsed flags; one pass over the rows makes the new
// ones. Updates are off meanwhile so that the half-built tree is not painted, and both exits must
// turn them on again.
bool CListCtrl_Category_Groups::GroupByColumn(int column) {
    WaitCursor wait;
    setUpdatesEnabled(false);
    RemoveAllGroups();
    groupView_ = !rows_.empty();
    if (!groupView_) {
        setUpdatesEnabled(true);
        return false;
    }
    std::map<QByteArray, int> numbers;
    for (QTreeWidgetItem* row : rows_) {
        const QString text = row->text(column);
        // A new text takes the count of groups so far as its number: rows B, A, B get 0, 1, 0, the
        // third finding the entry of the first.
        const auto [it, added] = numbers.emplace(text.toUtf8(), static_cast<int>(groups_.size()));
        if (added) {
            auto* header = new QTreeWidgetItem(QStringList{text});
            header->setData(0, Qt::UserRole, it->second);
            header->setFlags(Qt::ItemIsEnabled);
            header->setFirstColumnSpanned(true);
            groups_.push_back(header);
        }
        row->setData(0, Qt::UserRole, it->second);
    }
    LayOutRows();
    for (QTreeWidgetItem* header : groups_) {
        // Spanning takes hold only on an item that is in a tree, so it is set after the layout.
        header->setFirstColumnSpanned(true);
    }
    setUpdatesEnabled(true);
    return true;
}

QStringList CListCtrl_Category_Groups::GroupHeaders() const {
    QStringList headers;
    for (const QTreeWidgetItem* header : groups_) {
        headers << header->text(0);
    }
    return headers;
}

std::vector<int> CListCtrl_Category_Groups::GroupRows(int groupPosition) const {
    std::vector<int> rows;
    if (groupPosition < 0 || groupPosition >= static_cast<int>(groups_.size())) {
        return rows;
    }
    const QTreeWidgetItem* header = groups_[static_cast<size_t>(groupPosition)];
    for (int i = 0; i < header->childCount(); ++i) {
        const auto at = std::find(rows_.begin(), rows_.end(), header->child(i));
        rows.push_back(static_cast<int>(at - rows_.begin()));
    }
    return rows;
}

bool CListCtrl_Category_Groups::IsGroupCollapsed(int groupPosition) const {
    return groupPosition >= 0 && groupPosition < static_cast<int>(groups_.size()) &&
           groups_[static_cast<size_t>(groupPosition)]->data(0, Qt::UserRole + 1).toBool();
}

bool CListCtrl_Category_Groups::SortColumn(int column, bool ascending) {
    WaitCursor wait;
    // Descending swaps the arguments instead of negating the result, so equal texts still compare
    // as equal and the stable sort keeps their order.
    const auto less = [ascending](const QString& a, const QString& b) {
        return ascending ? TextLess(a, b) : TextLess(b, a);
    };
    if (!groupView_) {
        std::stable_sort(rows_.begin(), rows_.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
            return less(a->text(column), b->text(column));
        });
        LayOutRows();
        return true;
    }
    // In group view the list is regrouped by the sorted column and only the headers are ordered;
    // rows_ is not sorted, so the rows within a group keep their list order.
    GroupByColumn(column);
    std::stable_sort(groups_.begin(), groups_.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return less(a->text(0), b->text(0));
    });
    LayOutRows();
    return true;
}

// Clicks on columns 2, 2 and 0 give ascending, descending, ascending; sortColumn_ starts at -1, so
// the first click is ascending.
void CListCtrl_Category_Groups::OnColumnClick(int column) {
    sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
    sortColumn_ = column;
    SortColumn(column, sortAscending_);
}

void CListCtrl_Category_Groups::SetGroupCollapsed(QTreeWidgetItem* header, bool collapsed) {
    header->setData(0, Qt::UserRole + 1, collapsed);
    header->setExpanded(!collapsed);
}

void CListCtrl_Category_Groups::CheckGroup(QTreeWidgetItem* header, bool checked) {
    if (!checkBoxes_) {
        return;
    }
    for (int i = 0; i < header->childCount(); ++i) {
        header->child(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
}

void CListCtrl_Category_Groups::DeleteGroup(QTreeWidgetItem* header) {
    // The front child is taken each time, as the rest move up. Pointers leave rows_ and groups_
    // before their items are deleted, so neither list keeps a dead one; the indices of later rows
    // shift down.
    while (header->childCount() > 0) {
        QTreeWidgetItem* row = header->takeChild(0);
        rows_.erase(std::remove(rows_.begin(), rows_.end(), row), rows_.end());
        delete row;
    }
    groups_.erase(std::remove(groups_.begin(), groups_.end(), header), groups_.end());
    delete header;
}

// A point on the column header offers grouping by the column there. In group view, a group header
// offers its own commands and those for all groups, and blank space the latter alone; a point on a
// row collects no entries and so shows no menu.
void CListCtrl_Category_Groups::OnContextMenu(QPoint screenPos) {
    const QPoint onHeader = header()->mapFromGlobal(screenPos);
    if (header()->rect().contains(onHeader)) {
        const int column = header()->logicalIndexAt(onHeader);
        if (column < 0) {
            return;
        }
        std::vector<MenuEntry> entries = {
            {kGroupBy, "Group by: " + headerItem()->text(column).left(255).toStdString()}};
        if (groupView_) {
            entries.push_back({kHeaderDisableGrouping, "Disable grouping"});
        }
        const int chosen = chooser_(entries, screenPos);
        if (chosen == kGroupBy) {
            GroupByColumn(column);
        } else if (chosen == kHeaderDisableGrouping) {
            RemoveAllGroups();
        }
        return;
    }
    if (!groupView_ || screenPos.x() == -1 || screenPos.y() == -1) {
        return;
    }
    QTreeWidgetItem* hit = itemAt(viewport()->mapFromGlobal(screenPos));
    QTreeWidgetItem* group = std::find(groups_.begin(), groups_.end(), hit) != groups_.end() ? hit : nullptr;
    std::vector<MenuEntry> entries;
    if (group != nullptr) {
        const std::string name = group->text(0).toStdString();
        entries.push_back({kCheckGroup, "Check group: " + name});
        entries.push_back({kUncheckGroup, "Uncheck group: " + name});
        entries.push_back({kDeleteGroup, "Delete group: " + name});
        entries.push_back({kSeparator, ""});
    }
    if (hit == nullptr || group != nullptr) {
        entries.push_back({kExpandAll, "Expand all groups"});
        entries.push_back({kCollapseAll, "Collapse all groups"});
        entries.push_back({kListDisableGrouping, "Disable grouping"});
    }
    if (entries.empty()) {
        return;
    }
    const int chosen = chooser_(entries, screenPos);
    switch (chosen) {
        // chooser_ can be replaced and may return an id that was not offered, hence the checks for
        // a group.
        case kCheckGroup:
            if (group != nullptr)
                CheckGroup(group, true);
            break;
        case kUncheckGroup:
            if (group != nullptr)
                CheckGroup(group, false);
            break;
        case kDeleteGroup:
            if (group != nullptr)
                DeleteGroup(group);
            break;
        case kExpandAll:
        case kCollapseAll:
            for (QTreeWidgetItem* header : groups_) {
                SetGroupCollapsed(header, chosen == kCollapseAll);
            }
            break;
        case kListDisableGrouping:
            RemoveAllGroups();
            break;
        default:
            break;
    }
}

void CListCtrl_Category_Groups::contextMenuEvent(QContextMenuEvent* event) {
    // The point (-1, -1) marks the keyboard, for which OnContextMenu shows no list menu.
    OnContextMenu(event->reason() == QContextMenuEvent::Keyboard ? QPoint(-1, -1) : event->globalPos());
}
