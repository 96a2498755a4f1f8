#pragma once

#include <QTreeWidget>

// A tree of items that opens and closes whole trees at once (Ctrl+E
// toggles). Items of the kind CheckListItem are check-list items: the walks
// below open, close, check and uncheck them, and they follow their
// children; other items below the top level are left as they are.
class MV_ListView : public QTreeWidget
{
    Q_OBJECT

public:
    // The QTreeWidgetItem type of the check-list items (their check state is
    // that of column 0).
    static constexpr int CheckListItem = QTreeWidgetItem::UserType + 1;

    explicit MV_ListView(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    static bool IsCheckListItem(const QTreeWidgetItem* item);

    void SetAllOpen(bool open);
    // Deepest first: each check-list descendant of the item.
    void SetOpenRecursive(QTreeWidgetItem* item, bool open);
    void SetOnRecursive(QTreeWidgetItem* item, bool on);
    // Every check-list ancestor of the item becomes checked (open) exactly
    // when one of its check-list children is.
    void UpdateParentsOn(QTreeWidgetItem* item);
    void UpdateParentsOpen(QTreeWidgetItem* item);
    bool IsAnyOpen() const;

public slots:
    virtual void slot_expandAll();
    virtual void slot_collapseAll();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    template <typename Change> void ForEachCheckListDescendant(QTreeWidgetItem* item, Change change);
    template <typename IsSet, typename Change>
    void UpdateParents(QTreeWidgetItem* item, IsSet isSet, Change change);
};
