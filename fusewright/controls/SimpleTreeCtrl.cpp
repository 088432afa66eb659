/*
 * Pairs each Qt tree item with an object by way of an item subclass whose destructor deletes that
 * object. Deletion therefore starts at the Qt item, and the object's destructor then takes it out
 * of its parent, its children and the tree's own lists. Mouse events reach the tree's virtual hook
 * first and the item's hook second. MyNewTreeCtrl adds the selection hooks, driven by Qt's
 * current-item signal.
 */
#include "fusewright/controls/SimpleTreeCtrl.h"

#include <QMouseEvent>
#include <algorithm>

#include "fusewright/support/ProgramLog.h"
#include "platform/UiService.h"

namespace {

// The tree item that deletes its object with it.
class ObjectTreeItem : public QTreeWidgetItem {
public:
    explicit ObjectTreeItem(CSimpleTreeCtrl::TreeCtrlItem* object) : object_(object) {}
    ~ObjectTreeItem() override { delete object_; }
    CSimpleTreeCtrl::TreeCtrlItem* Object() const { return object_; }

private:
    CSimpleTreeCtrl::TreeCtrlItem* object_;
};

void Erase(std::vector<CSimpleTreeCtrl::TreeCtrlItem*>& list, CSimpleTreeCtrl::TreeCtrlItem* item) {
    // An item that is not in the list leaves it unchanged, so Forget can be called for nested
    // items too.
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

CSimpleTreeCtrl::TreeCtrlItem::~TreeCtrlItem() {
    handle_ = nullptr;
    // Qt deletes the child items in the base destructor, after this object has gone. Without the
    // cleared link each child would later erase itself from a list that no longer exists.
    for (TreeCtrlItem* child : children_) {
        child->parent_ = nullptr;
    }
    children_.clear();
    if (tree_ != nullptr) {
        tree_->Forget(this);
    }
    if (parent_ != nullptr) {
        Erase(parent_->children_, this);
    }
}

void CSimpleTreeCtrl::TreeCtrlItem::SetName(const std::string& name) {
    name_ = name;
    if (handle_ != nullptr) {
        handle_->setText(0, QString::fromStdString(name));
    }
}

CSimpleTreeCtrl::TreeCtrlItem* CSimpleTreeCtrl::TreeCtrlItem::GetChild(int index) const {
    return index >= 0 && index < GetChildCount() ? children_[static_cast<size_t>(index)] : nullptr;
}

void CSimpleTreeCtrl::TreeCtrlItem::RemoveChild(TreeCtrlItem* child) {
    // Only the links between the objects are cut; the Qt item stays under its old parent and still
    // owns the child object.
    if (child != nullptr && child->parent_ == this) {
        Erase(children_, child);
        child->parent_ = nullptr;
    }
}

void CSimpleTreeCtrl::TreeCtrlItem::SetTextColour(QColor colour) {
    textColour_ = colour;
    if (handle_ != nullptr) {
        handle_->setForeground(0, colour);
    }
}

void CSimpleTreeCtrl::TreeCtrlItem::SetBackgroundColour(QColor colour) {
    backgroundColour_ = colour;
    if (handle_ != nullptr) {
        handle_->setBackground(0, colour);
    }
}

CSimpleTreeCtrl::CSimpleTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
}

CSimpleTreeCtrl::~CSimpleTreeCtrl() {
    // The objects go while the tree they name still exists; no selection events on the way.
    blockSignals(true);
    DeleteAllItems();
}

CSimpleTreeCtrl::TreeCtrlItem* CSimpleTreeCtrl::ObjectOf(QTreeWidgetItem* handle) {
    // The cast of a null handle gives null, so having no current item comes out as no object.
    const auto* item = dynamic_cast<ObjectTreeItem*>(handle);
    return item != nullptr ? item->Object() : nullptr;
}

bool CSimpleTreeCtrl::InsertItem(TreeCtrlItem* item, TreeCtrlItem* parent) {
    if (item == nullptr) {
        return false;
    }
    // From here the Qt item owns the object. A parent that has no tree item of its own counts as
    // none, and the item goes to the top level.
    auto* handle = new ObjectTreeItem(item);
    handle->setText(0, QString::fromStdString(item->name_));
    // The selected item keeps the selection colours; the others draw in their own.
    handle->setForeground(0, item->textColour_);
    handle->setBackground(0, item->backgroundColour_);
    if (parent != nullptr && parent->handle_ != nullptr) {
        parent->children_.push_back(item);
        item->parent_ = parent;
        parent->handle_->addChild(handle);
    } else {
        topLevel_.push_back(item);
        addTopLevelItem(handle);
    }
    item->handle_ = handle;
    item->tree_ = this;
    // The hook runs last, when handle, tree and parent are set and can be used. An answer of false
    // is only passed on; the item stays in the tree.
    return item->onInserted();
}

void CSimpleTreeCtrl::Forget(TreeCtrlItem* item) {
    Erase(topLevel_, item);
    // This happens before the Qt item leaves the tree, so a selection change signalled by the
    // removal does not call onDeselected on a deleted object.
    if (remembered_ == item) {
        remembered_ = nullptr;
    }
}

void CSimpleTreeCtrl::DeleteAllItems() {
    topLevel_.clear();
    clear();
}

void CSimpleTreeCtrl::DeleteItem(TreeCtrlItem* item) {
    // An item of another tree, or one not inserted yet, is ignored. Deleting the handle takes the
    // object and all its descendants with it, so the caller's pointer is dead afterwards.
    if (item != nullptr && item->tree_ == this) {
        delete item->handle_;
    }
}

void CSimpleTreeCtrl::SelectItem(TreeCtrlItem* item) {
    if (item != nullptr && item->tree_ == this) {
        setCurrentItem(item->handle_);
    }
}

CSimpleTreeCtrl::TreeCtrlItem* CSimpleTreeCtrl::GetSelectedObject() const {
    return ObjectOf(currentItem());
}

void CSimpleTreeCtrl::OnDblClick() {
    TreeCtrlItem* item = GetSelectedObject();
    OnItemSelected(item);
    if (item != nullptr) {
        item->onDblClick();
    }
}

void CSimpleTreeCtrl::OnRClick(QPoint viewportPos, QPoint screenPos) {
    QTreeWidgetItem* hit = itemAt(viewportPos);
    if (hit == nullptr) {
        // A click on empty space tells the tree with a null item and leaves the current item as it
        // was.
        OnItemRClick(nullptr);
        return;
    }
    // The current-item signal runs inside this call, so in MyNewTreeCtrl the selection hooks
    // finish before the right-click hooks start.
    setCurrentItem(hit);
    TreeCtrlItem* item = ObjectOf(hit);
    OnItemRClick(item);
    if (item != nullptr) {
        item->onRClick(screenPos.x(), screenPos.y());
    }
}

void CSimpleTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    OnDblClick();
}

void CSimpleTreeCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The position is already in viewport coordinates, as itemAt needs. The base handler is
        // skipped because OnRClick does the selecting.
        OnRClick(event->position().toPoint(), event->globalPosition().toPoint());
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

MyNewTreeCtrl::MyNewTreeCtrl(QWidget* parent) : CSimpleTreeCtrl(parent) {
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        TreeCtrlItem* item = ObjectOf(current);
        OnItemSelected(item);
        // The order is the tree's hook, the old item's onDeselected, then the new item's
        // onSelected. The old item comes from remembered_, which Forget clears when that object is
        // deleted.
        if (remembered_ != nullptr) {
            remembered_->onDeselected();
        }
        remembered_ = item;
        if (item != nullptr) {
            item->onSelected();
        }
    });
}

void MyNewTreeCtrl::NewTreeCtrlItem::onRClick(int /*x*/, int /*y*/) {
    platform::ShowMessageBox("NewTreeCtrlItem::onRClick () for " + GetName(), fusewright::kProgramName,
                             platform::MB_OK);
}

void MyNewTreeCtrl::NewTreeCtrlItem::onDblClick() {
    if (callback_ != nullptr) {
        callback_(GetValue1(), GetValue2());
    }
}
