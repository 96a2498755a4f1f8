#include "MV_SelectionTree.h"

#include "MV_SelectionTreeItem.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSet>
#include <QTreeWidgetItemIterator>

#include <utility>

namespace {

QStringList Without(const QStringList& keys, const QStringList& removed)
{
    const QSet<QString> gone(removed.cbegin(), removed.cend());
    QStringList kept;
    for (const QString& key : keys) {
        if (!gone.contains(key)) {
            kept.append(key);
        }
    }
    return kept;
}

} // namespace

MV_SelectionTree::QuietChecks::QuietChecks(MV_SelectionTree& tree) : m_tree(&tree)
{
    ++tree.m_quietChecks;
}

MV_SelectionTree::QuietChecks::~QuietChecks()
{
    if (!m_tree.isNull()) {
        --m_tree->m_quietChecks;
    }
}

MV_SelectionTree::MV_SelectionTree(QWidget* parent, Qt::WindowFlags flags)
    : MV_ListView(parent, flags), separator(QStringLiteral(":"))
{
    setColumnCount(1);
    setHeaderLabels({QStringLiteral("MV_SelectionTree")});
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setSectionsClickable(false);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setSortingEnabled(false);
    setMouseTracking(true);
    connect(this, &MV_SelectionTree::sig_checked, this, &MV_SelectionTree::slot_itemChecked);
    connect(this, &QTreeWidget::itemEntered, this, &MV_SelectionTree::slot_onItem);
}

QSize MV_SelectionTree::sizeHint() const
{
    return {200, 150};
}

MV_SelectionTreeItem* MV_SelectionTree::NewItem(QTreeWidgetItem* parent, const QString& text)
{
    return parent != nullptr ? new MV_SelectionTreeItem(parent, text) : new MV_SelectionTreeItem(this, text);
}

QTreeWidgetItem* MV_SelectionTree::FindChildByText(QTreeWidgetItem* first, const QString& text) const
{
    if (first == nullptr) {
        return nullptr;
    }
    QTreeWidgetItem* parent = first->parent();
    const int count = parent != nullptr ? parent->childCount() : topLevelItemCount();
    const int start = parent != nullptr ? parent->indexOfChild(first) : indexOfTopLevelItem(first);
    for (int index = start; index < count; ++index) {
        QTreeWidgetItem* item = parent != nullptr ? parent->child(index) : topLevelItem(index);
        if (item->text(0) == text) {
            return item;
        }
    }
    return nullptr;
}

// A path level is matched among the path and group items only: a path
// running through a registered item would hang entries below it.
QTreeWidgetItem* MV_SelectionTree::PathChild(QTreeWidgetItem* parent, const QString& text) const
{
    const int count = parent != nullptr ? parent->childCount() : topLevelItemCount();
    for (int index = 0; index < count; ++index) {
        QTreeWidgetItem* item = parent != nullptr ? parent->child(index) : topLevelItem(index);
        if (!IsRegistered(item) && item->text(0) == text) {
            return item;
        }
    }
    return nullptr;
}

QTreeWidgetItem* MV_SelectionTree::AttachPoint(const QStringList& path)
{
    QTreeWidgetItem* matched = nullptr;
    qsizetype level = 0;
    for (; level < path.size(); ++level) {
        QTreeWidgetItem* next = PathChild(matched, path.at(level));
        if (next == nullptr) {
            break;
        }
        matched = next;
    }
    for (; level < path.size(); ++level) {
        matched = NewItem(matched, path.at(level));
    }
    return matched;
}

bool MV_SelectionTree::AddItems(const QStringList& entries, const QString& groupLabel,
                                const QStringList& path)
{
    QTreeWidgetItem* parent = AttachPoint(path);
    if (!groupLabel.isEmpty()) {
        parent = NewItem(parent, groupLabel);
    }
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(separator);
        const QString key = parts.first();
        MV_SelectionTreeItem* item = NewItem(parent, parts.value(1));
        m_registry.insert(key, item);
        m_keys.insert(item, key);
    }
    return true;
}

void MV_SelectionTree::Unregister(QTreeWidgetItem* item)
{
    const auto found = m_keys.constFind(item);
    if (found != m_keys.cend()) {
        m_registry.remove(found.value(), static_cast<MV_SelectionTreeItem*>(item));
        m_keys.erase(found);
    }
    for (int index = 0; index < item->childCount(); ++index) {
        Unregister(item->child(index));
    }
}

void MV_SelectionTree::DeleteItem(QTreeWidgetItem* item)
{
    Unregister(item);
    delete item;
}

void MV_SelectionTree::RemoveItems(const QStringList& keys)
{
    for (const QString& key : keys) {
        MV_SelectionTreeItem* item = FindItem(key);
        if (item == nullptr) {
            continue;
        }
        QTreeWidgetItem* parent = item->parent();
        DeleteItem(item);
        while (parent != nullptr && parent->childCount() == 0 && !IsRegistered(parent)) {
            QTreeWidgetItem* above = parent->parent();
            DeleteItem(parent);
            parent = above;
        }
        // The branches left above follow the children they keep: a checked
        // entry gone must not leave them checked over unchecked ones. A
        // registered item keeps its own check.
        if (parent != nullptr) {
            const QuietChecks quiet(*this);
            UpdateParentsOn(IsRegistered(parent) ? parent : parent->child(0));
        }
    }
}

MV_SelectionTreeItem* MV_SelectionTree::FindItem(const QString& key) const
{
    return m_registry.value(key, nullptr);
}

QString MV_SelectionTree::ItemName(const QTreeWidgetItem* item) const
{
    return m_keys.value(item);
}

void MV_SelectionTree::clear()
{
    m_registry.clear();
    m_keys.clear();
    QTreeWidget::clear();
}

void MV_SelectionTree::SetChecked(const QStringList& keys, bool on, bool emitSignal)
{
    if (keys.isEmpty()) {
        return;
    }
    QStringList handled;
    {
        const QuietChecks quiet(*this);
        for (const QString& key : keys) {
            MV_SelectionTreeItem* item = FindItem(key);
            if (item != nullptr && !item->isHidden()) {
                handled.append(key);
                item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
                UpdateParentsOn(item);
            }
        }
    }
    if (emitSignal) {
        emit on ? sig_itemsChecked(handled) : sig_itemsUnchecked(handled);
    }
}

void MV_SelectionTree::SetAllChecked(bool on)
{
    if (topLevelItemCount() == 0) {
        return;
    }
    const QuietChecks quiet(*this);
    const QStringList changing = CheckedNames(!on);
    for (int index = 0; index < topLevelItemCount(); ++index) {
        QTreeWidgetItem* item = topLevelItem(index);
        item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        SetOnRecursive(item, on);
    }
    emit on ? sig_itemsChecked(changing) : sig_itemsUnchecked(changing);
}

QStringList MV_SelectionTree::CheckedNames(bool on) const
{
    const Qt::CheckState wanted = on ? Qt::Checked : Qt::Unchecked;
    QStringList keys;
    for (auto entry = m_registry.cbegin(); entry != m_registry.cend(); ++entry) {
        if (entry.value()->checkState(0) == wanted) {
            keys.append(entry.key());
        }
    }
    return keys;
}

QStringList MV_SelectionTree::AllNames() const
{
    QStringList keys;
    for (auto entry = m_registry.cbegin(); entry != m_registry.cend(); ++entry) {
        keys.append(entry.key());
    }
    return keys;
}

QStringList MV_SelectionTree::VisibleNames(bool visible) const
{
    QStringList keys;
    for (auto entry = m_registry.cbegin(); entry != m_registry.cend(); ++entry) {
        if (entry.value()->isHidden() != visible) {
            keys.append(entry.key());
        }
    }
    return keys;
}

QStringList MV_SelectionTree::NamesByParentOpen(bool open) const
{
    QStringList keys;
    for (auto entry = m_registry.cbegin(); entry != m_registry.cend(); ++entry) {
        const QTreeWidgetItem* parent = entry.value()->parent();
        if (parent != nullptr && parent->isExpanded() == open) {
            keys.append(entry.key());
        }
    }
    return keys;
}

QStringList MV_SelectionTree::SetVisible(const QStringList& keys, bool visible)
{
    QStringList checked;
    for (const QString& key : keys) {
        if (MV_SelectionTreeItem* item = FindItem(key); item != nullptr) {
            item->setHidden(!visible);
            if (item->checkState(0) == Qt::Checked) {
                checked.append(key);
            }
        }
    }
    return checked;
}

void MV_SelectionTree::OpenItems(const QStringList& keys, bool open)
{
    for (const QString& key : keys) {
        if (MV_SelectionTreeItem* item = FindItem(key); item != nullptr) {
            item->setExpanded(open);
            UpdateParentsOpen(item);
        }
    }
}

// Every item's open state is put back afterwards: reopening only the
// parents of open entries would close a branch the user opened above
// closed ones, and open one collapsed above an open branch.
QStringList MV_SelectionTree::OrderedNames(bool checkedOnly)
{
    QList<std::pair<QTreeWidgetItem*, bool>> open;
    for (QTreeWidgetItemIterator walk(this); *walk != nullptr; ++walk) {
        open.append({*walk, (*walk)->isExpanded()});
    }
    SetAllOpen(true);
    QStringList keys;
    for (QTreeWidgetItemIterator walk(this); *walk != nullptr; ++walk) {
        const QString key = ItemName(*walk);
        if (!key.isEmpty() && (!checkedOnly || (*walk)->checkState(0) == Qt::Checked)) {
            keys.append(key);
        }
    }
    SetAllOpen(false);
    for (const auto& [item, expanded] : std::as_const(open)) {
        item->setExpanded(expanded);
    }
    return keys;
}

void MV_SelectionTree::slot_checkAll()
{
    SetAllChecked(true);
}

void MV_SelectionTree::slot_uncheckAll()
{
    SetAllChecked(false);
}

void MV_SelectionTree::slot_invertChecks()
{
    const QStringList unchecked = CheckedNames(false);
    const QPointer<MV_SelectionTree> alive(this);
    SetAllChecked(false);
    if (!alive.isNull()) {
        SetChecked(unchecked, true, true);
    }
}

void MV_SelectionTree::slot_itemChecked(QTreeWidgetItem* item, bool on)
{
    if (item == nullptr) {
        return;
    }
    if (IsRegistered(item)) {
        {
            const QuietChecks quiet(*this);
            UpdateParentsOn(item);
        }
        const QStringList keys{ItemName(item)};
        emit on ? sig_itemsChecked(keys) : sig_itemsUnchecked(keys);
        return;
    }
    const QStringList before = CheckedNames(false);
    {
        const QuietChecks quiet(*this);
        SetOnRecursive(item, on);
        UpdateParentsOn(item);
    }
    const QStringList after = CheckedNames(false);
    if (after.size() < before.size()) {
        emit sig_itemsChecked(Without(before, after));
    } else {
        emit sig_itemsUnchecked(Without(after, before));
    }
}

void MV_SelectionTree::slot_onItem(QTreeWidgetItem* item)
{
    if (IsRegistered(item)) {
        emit sig_onLeafItem(ItemName(item));
    }
}

void MV_SelectionTree::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        if (event->key() == Qt::Key_A) {
            CheckedNames(true).isEmpty() ? slot_checkAll() : slot_uncheckAll();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_I) {
            slot_invertChecks();
            event->accept();
            return;
        }
    }
    MV_ListView::keyPressEvent(event);
}
