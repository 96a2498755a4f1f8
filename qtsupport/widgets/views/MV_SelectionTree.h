#pragma once

#include "MV_ListView.h"

#include <QHash>
#include <QMultiHash>
#include <QPointer>
#include <QStringList>

class MV_SelectionTreeItem;

// A tree of check boxes from which the user picks named things: entries
// ("key:text") are added under a path of labels and registered under their
// keys; check changes are reported as lists of keys. Checking a branch
// checks everything below it, and a parent is checked while one of its
// children is. Path and group items are never registered, and a path never
// runs through a registered item. Key lists other than OrderedNames' come
// in no particular order.
class MV_SelectionTree : public MV_ListView
{
    Q_OBJECT

public:
    explicit MV_SelectionTree(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    bool AddItems(const QStringList& entries, const QString& groupLabel, const QStringList& path);
    void RemoveItems(const QStringList& keys);
    MV_SelectionTreeItem* FindItem(const QString& key) const;
    QString ItemName(const QTreeWidgetItem* item) const;
    // The first of the item and its later siblings whose text is the text.
    QTreeWidgetItem* FindChildByText(QTreeWidgetItem* first, const QString& text) const;
    void SetChecked(const QStringList& keys, bool on, bool emitSignal);
    void SetAllChecked(bool on);
    QStringList CheckedNames(bool on) const;
    QStringList AllNames() const;
    QStringList VisibleNames(bool visible) const;
    QStringList NamesByParentOpen(bool open) const;
    QStringList SetVisible(const QStringList& keys, bool visible);
    void OpenItems(const QStringList& keys, bool open);
    // In display order, top to bottom; every branch stays open or closed as
    // it was.
    QStringList OrderedNames(bool checkedOnly);

    QSize sizeHint() const override;

    // Separates key and text in the entries of AddItems.
    QString separator;

signals:
    void sig_itemsChecked(const QStringList& keys);
    void sig_itemsUnchecked(const QStringList& keys);
    // Sent by the items; others listen to the two signals above.
    void sig_checked(QTreeWidgetItem* item, bool on);
    void sig_onLeafItem(const QString& key);

public slots:
    virtual void clear();
    virtual void slot_checkAll();
    virtual void slot_uncheckAll();
    virtual void slot_invertChecks();

protected slots:
    virtual void slot_itemChecked(QTreeWidgetItem* item, bool on);
    virtual void slot_onItem(QTreeWidgetItem* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class MV_SelectionTreeItem;

    // While the tree itself changes check states its items send no
    // sig_checked; afterwards the tree's own slot hears them again. The
    // section ends without an allocation: a connection made again at its
    // end could run out of memory in a destructor, which ends the program,
    // and would leave the tree deaf to its items.
    class QuietChecks
    {
    public:
        explicit QuietChecks(MV_SelectionTree& tree);
        ~QuietChecks();
        QuietChecks(const QuietChecks&) = delete;
        QuietChecks& operator=(const QuietChecks&) = delete;

    private:
        // A listener of the report sent before the checks are heard again
        // may delete the tree.
        QPointer<MV_SelectionTree> m_tree;
    };

    MV_SelectionTreeItem* NewItem(QTreeWidgetItem* parent, const QString& text);
    QTreeWidgetItem* AttachPoint(const QStringList& path);
    QTreeWidgetItem* PathChild(QTreeWidgetItem* parent, const QString& text) const;
    bool IsRegistered(const QTreeWidgetItem* item) const { return m_keys.contains(item); }
    // Deletes the item with everything below it, and every registration of
    // those items.
    void DeleteItem(QTreeWidgetItem* item);
    void Unregister(QTreeWidgetItem* item);

    QMultiHash<QString, MV_SelectionTreeItem*> m_registry;
    QHash<const QTreeWidgetItem*, QString> m_keys;
    // The quiet sections under way (one may run inside another).
    int m_quietChecks = 0;
};
