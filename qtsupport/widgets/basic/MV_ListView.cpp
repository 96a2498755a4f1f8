#include "MV_ListView.h"

#include <QKeyEvent>

MV_ListView::MV_ListView(QWidget* parent, Qt::WindowFlags flags) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("MV_ListView"));
    if (flags != Qt::WindowFlags()) {
        setWindowFlags(flags);
    }
}

bool MV_ListView::IsCheckListItem(const QTreeWidgetItem* item)
{
    return item != nullptr && item->type() == CheckListItem;
}

template <typename Change> void MV_ListView::ForEachCheckListDescendant(QTreeWidgetItem* item, Change change)
{
    if (item == nullptr) {
        return;
    }
    for (int index = 0; index < item->childCount(); ++index) {
        QTreeWidgetItem* child = item->child(index);
        ForEachCheckListDescendant(child, change);
        if (IsCheckListItem(child)) {
            change(child);
        }
    }
}

template <typename IsSet, typename Change>
void MV_ListView::UpdateParents(QTreeWidgetItem* item, IsSet isSet, Change change)
{
    for (QTreeWidgetItem* parent = item != nullptr ? item->parent() : nullptr; parent != nullptr;
         parent = parent->parent()) {
        bool any = false;
        for (int index = 0; index < parent->childCount(); ++index) {
            const QTreeWidgetItem* child = parent->child(index);
            any = any || (IsCheckListItem(child) && isSet(child));
        }
        if (IsCheckListItem(parent)) {
            change(parent, any);
        }
    }
}

void MV_ListView::SetAllOpen(bool open)
{
    for (int index = 0; index < topLevelItemCount(); ++index) {
        QTreeWidgetItem* item = topLevelItem(index);
        SetOpenRecursive(item, open);
        item->setExpanded(open);
    }
}

void MV_ListView::SetOpenRecursive(QTreeWidgetItem* item, bool open)
{
    ForEachCheckListDescendant(item, [open](QTreeWidgetItem* child) { child->setExpanded(open); });
}

void MV_ListView::SetOnRecursive(QTreeWidgetItem* item, bool on)
{
    ForEachCheckListDescendant(
        item, [on](QTreeWidgetItem* child) { child->setCheckState(0, on ? Qt::Checked : Qt::Unchecked); });
}

void MV_ListView::UpdateParentsOn(QTreeWidgetItem* item)
{
    UpdateParents(
        item, [](const QTreeWidgetItem* child) { return child->checkState(0) == Qt::Checked; },
        [](QTreeWidgetItem* parent, bool on) { parent->setCheckState(0, on ? Qt::Checked : Qt::Unchecked); });
}

void MV_ListView::UpdateParentsOpen(QTreeWidgetItem* item)
{
    UpdateParents(
        item, [](const QTreeWidgetItem* child) { return child->isExpanded(); },
        [](QTreeWidgetItem* parent, bool open) { parent->setExpanded(open); });
}

bool MV_ListView::IsAnyOpen() const
{
    for (int index = 0; index < topLevelItemCount(); ++index) {
        if (topLevelItem(index)->isExpanded()) {
            return true;
        }
    }
    return false;
}

void MV_ListView::slot_expandAll()
{
    SetAllOpen(true);
}

void MV_ListView::slot_collapseAll()
{
    SetAllOpen(false);
}

void MV_ListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_E && event->modifiers().testFlag(Qt::ControlModifier)) {
        SetAllOpen(!IsAnyOpen());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
