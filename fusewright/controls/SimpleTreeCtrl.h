// A tree control whose items are objects: each tree item carries a TreeCtrlItem that knows its
// name, parent, children, colours and two user values, and receives the tree's events. The tree
// owns its items: an object goes with its tree item (deleting one, deleting all, the tree's end).
#pragma once

#include <QColor>
#include <QTreeWidget>
#include <cstdint>
#include <string>
#include <vector>

class CSimpleTreeCtrl : public QTreeWidget {
public:
    class TreeCtrlItem {
    public:
        TreeCtrlItem(std::string name, uint32_t value1, uint32_t value2)
            : name_(std::move(name)), value1_(value1), value2_(value2) {}
        // Leaves the children to the tree, which deletes them with their own tree items.
        virtual ~TreeCtrlItem();
        TreeCtrlItem(const TreeCtrlItem&) = delete;
        TreeCtrlItem& operator=(const TreeCtrlItem&) = delete;

        virtual void onSelected() {}
        virtual void onDeselected() {}
        virtual void onRClick(int /*x*/, int /*y*/) {}
        virtual void onDblClick() {}
        virtual bool onInserted() { return true; }

        const std::string& GetName() const { return name_; }
        void SetName(const std::string& name);
        uint32_t GetValue1() const { return value1_; }
        uint32_t GetValue2() const { return value2_; }
        TreeCtrlItem* GetParent() const { return parent_; }
        int GetChildCount() const { return static_cast<int>(children_.size()); }
        TreeCtrlItem* GetChild(int index) const;
        void RemoveChild(TreeCtrlItem* child);
        void SetTextColour(QColor colour);
        void SetBackgroundColour(QColor colour);
        QColor GetTextColour() const { return textColour_; }
        QColor GetBackgroundColour() const { return backgroundColour_; }
        QTreeWidgetItem* GetHandle() const { return handle_; }

    private:
        friend class CSimpleTreeCtrl;
        std::string name_;
        uint32_t value1_, value2_;
        QTreeWidgetItem* handle_ = nullptr;
        TreeCtrlItem* parent_ = nullptr;
        CSimpleTreeCtrl* tree_ = nullptr;
        std::vector<TreeCtrlItem*> children_;
        QColor backgroundColour_{0xFF, 0xFF, 0xFF};
        QColor textColour_{0, 0, 0};
    };

    explicit CSimpleTreeCtrl(QWidget* parent = nullptr);
    ~CSimpleTreeCtrl() override;

    // Takes the item; appended under the parent, or at the top without one. The item's
    // onInserted answers.
    bool InsertItem(TreeCtrlItem* item, TreeCtrlItem* parent = nullptr);
    void DeleteAllItems();
    void DeleteItem(TreeCtrlItem* item);
    void SelectItem(TreeCtrlItem* item);
    TreeCtrlItem* GetSelectedObject() const;
    int GetTopLevelCount() const { return static_cast<int>(topLevel_.size()); }

    // The tree's events: a double click goes to the selected item, a right click selects the
    // item under the cursor first. Events come through the mouse handlers.
    void OnDblClick();
    void OnRClick(QPoint viewportPos, QPoint screenPos);

protected:
    virtual void OnItemSelected(TreeCtrlItem* /*item*/) {}
    virtual void OnItemRClick(TreeCtrlItem* /*item*/) {}

    static TreeCtrlItem* ObjectOf(QTreeWidgetItem* handle);
    TreeCtrlItem* remembered_ = nullptr;

    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class TreeCtrlItem;
    // The tree item's object went: out of the lists that name it.
    void Forget(TreeCtrlItem* item);
    std::vector<TreeCtrlItem*> topLevel_;
};

class MyNewTreeCtrl : public CSimpleTreeCtrl {
public:
    // An item that runs its callback with its two values on a double click, and names itself in
    // a message box on a right click.
    class NewTreeCtrlItem : public TreeCtrlItem {
    public:
        using Callback = void (*)(uint32_t value1, uint32_t value2);
        NewTreeCtrlItem(std::string name, uint32_t value1, uint32_t value2, Callback callback)
            : TreeCtrlItem(std::move(name), value1, value2), callback_(callback) {}
        void onRClick(int x, int y) override;
        void onDblClick() override;

    private:
        Callback callback_;
    };

    explicit MyNewTreeCtrl(QWidget* parent = nullptr);
};
