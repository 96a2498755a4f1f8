#include "MV_UndoRedo.h"

#include "MV_UndoRedoItem.h"

MV_UndoRedo::MV_UndoRedo(QObject* parent) : QObject(parent) {}

MV_UndoRedo::~MV_UndoRedo()
{
    emit sig_destroyed(this);
    qDeleteAll(m_items);
}

MV_UndoRedoItem* MV_UndoRedo::ItemAt(qsizetype index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

void MV_UndoRedo::CurrentOrFirst(MV_UndoRedoItem* item)
{
    m_current = item != nullptr ? item : ItemAt(0);
}

void MV_UndoRedo::Add(MV_UndoRedoItem* item)
{
    // An item the list holds already would be kept twice and deleted
    // twice, or deleted below with the undone ones and kept all the same.
    if (item == nullptr || m_items.contains(item)) {
        return;
    }
    while (!m_items.isEmpty() && m_items.last()->State() == MV_UndoRedoItem::Undone) {
        delete m_items.takeLast();
    }
    if (m_items.size() == m_maxItems) {
        delete m_items.takeFirst();
    }
    m_items.append(item);
    m_current = item;
    emit sig_statesChanged(this);
}

MV_UndoRedoItem* MV_UndoRedo::UndoItem()
{
    if (m_current == nullptr) {
        return nullptr;
    }
    if (m_current->State() == MV_UndoRedoItem::Active) {
        return m_current;
    }
    MV_UndoRedoItem* before = ItemAt(m_items.indexOf(m_current) - 1);
    if (before != nullptr && before->State() == MV_UndoRedoItem::Active) {
        m_current = before;
        return before;
    }
    return nullptr;
}

MV_UndoRedoItem* MV_UndoRedo::RedoItem()
{
    for (MV_UndoRedoItem* item : std::as_const(m_items)) {
        if (item->State() == MV_UndoRedoItem::Undone) {
            m_current = item;
            return item;
        }
    }
    return nullptr;
}

bool MV_UndoRedo::CanUndo() const
{
    if (m_current == nullptr) {
        return false;
    }
    if (m_current->State() == MV_UndoRedoItem::Active) {
        return true;
    }
    const MV_UndoRedoItem* before = ItemAt(m_items.indexOf(m_current) - 1);
    return before != nullptr && before->State() == MV_UndoRedoItem::Active;
}

bool MV_UndoRedo::CanRedo() const
{
    if (m_current == nullptr) {
        return false;
    }
    if (m_current->State() == MV_UndoRedoItem::Undone) {
        return true;
    }
    const MV_UndoRedoItem* after = ItemAt(m_items.indexOf(m_current) + 1);
    return after != nullptr && after->State() == MV_UndoRedoItem::Undone;
}

bool MV_UndoRedo::Replace(unsigned index, MV_UndoRedoItem* item)
{
    const qsizetype at = static_cast<qsizetype>(index);
    MV_UndoRedoItem* old = ItemAt(at);
    // The item already there, or one kept at another index, would leave the
    // list holding a deleted item or one item twice.
    if (old == nullptr || item == nullptr || m_items.contains(item)) {
        return false;
    }
    const int oldState = old->State();
    m_items[at] = item;
    delete old;
    MV_UndoRedoItem* next = nullptr;
    if (item->State() == MV_UndoRedoItem::Undone) {
        if (oldState == MV_UndoRedoItem::Active) {
            next = ItemAt(at > 0 ? at - 1 : 0);
        } else {
            next = at + 1 < m_items.size() ? ItemAt(at + 1) : item;
        }
    } else {
        next = oldState == MV_UndoRedoItem::Undone ? item : ItemAt(at + 1);
    }
    CurrentOrFirst(next);
    emit sig_statesChanged(this);
    return true;
}

bool MV_UndoRedo::Remove(int index)
{
    MV_UndoRedoItem* item = ItemAt(index);
    if (item == nullptr) {
        return false;
    }
    m_items.removeAt(index);
    delete item;
    // The item before the removed current one is the newest change still in
    // force: the first item would make the next undo revert the oldest
    // change and leave the newer ones out of its reach.
    if (m_current == item) {
        CurrentOrFirst(ItemAt(index - 1));
    }
    emit sig_statesChanged(this);
    return true;
}

void MV_UndoRedo::Clear()
{
    qDeleteAll(m_items);
    m_items.clear();
    m_current = nullptr;
    emit sig_cleared();
}
