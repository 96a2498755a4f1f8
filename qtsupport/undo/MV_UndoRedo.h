#pragma once

#include <QList>
#include <QObject>

class MV_UndoRedoItem;

// The change history of one editor, oldest first, and the item the next
// undo or redo starts from. It applies and reverts nothing: the editor
// reverts the change of the item UndoItem gives and replaces that item by
// one of state 1, re-applies that of RedoItem and replaces it by one of
// state 0. The history owns its items.
class MV_UndoRedo : public QObject
{
    Q_OBJECT

public:
    explicit MV_UndoRedo(QObject* parent = nullptr);
    ~MV_UndoRedo() override;

    // Drops the undone items at the end and, at the limit, the oldest;
    // appends the item and makes it current. A null item, or one the list
    // holds already, adds nothing.
    virtual void Add(MV_UndoRedoItem* item);
    MV_UndoRedoItem* UndoItem();
    MV_UndoRedoItem* RedoItem();
    bool CanUndo() const;
    bool CanRedo() const;
    // False for an index past the list, a null item, or an item the list
    // holds already, there or at another index (replacing would delete what
    // the list keeps, or keep one item twice); the list takes the item only
    // when the answer is true.
    bool Replace(unsigned index, MV_UndoRedoItem* item);
    // Removing the current item makes the one before it current (the first
    // when it was the first).
    bool Remove(int index);
    void Clear();
    // The list does not give up its items.
    QList<MV_UndoRedoItem*> Items() const { return m_items; }
    MV_UndoRedoItem* Current() const { return m_current; }
    int MaxItems() const { return m_maxItems; }

signals:
    void sig_cleared();
    void sig_statesChanged(MV_UndoRedo* undoRedo);
    void sig_destroyed(MV_UndoRedo* undoRedo);

private:
    MV_UndoRedoItem* ItemAt(qsizetype index) const;
    void CurrentOrFirst(MV_UndoRedoItem* item);

    QList<MV_UndoRedoItem*> m_items;
    MV_UndoRedoItem* m_current = nullptr;
    const int m_maxItems = 100;
};
