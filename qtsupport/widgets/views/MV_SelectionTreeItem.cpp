#include "MV_SelectionTreeItem.h"

#include "MV_ListView.h"
#include "MV_SelectionTree.h"

#include <QFont>

MV_SelectionTreeItem::MV_SelectionTreeItem(QTreeWidgetItem* parent, const QString& text)
    : QTreeWidgetItem(parent, MV_ListView::CheckListItem)
{
    Initialise(text);
}

MV_SelectionTreeItem::MV_SelectionTreeItem(QTreeWidget* view, const QString& text)
    : QTreeWidgetItem(view, MV_ListView::CheckListItem)
{
    Initialise(text);
}

void MV_SelectionTreeItem::Initialise(const QString& text)
{
    setText(0, text);
    // A parent follows its children through the tree, never through Qt's
    // tristate, so the flag that would make Qt do so stays off.
    setFlags((flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
    setCheckState(0, Qt::Unchecked);
}

void MV_SelectionTreeItem::SetFlagA(bool italic)
{
    if (italic != m_italic) {
        m_italic = italic;
        emitDataChanged();
    }
}

void MV_SelectionTreeItem::SetFlagB(bool bold)
{
    if (bold != m_bold) {
        m_bold = bold;
        emitDataChanged();
    }
}

QTreeWidgetItem* MV_SelectionTreeItem::FirstLeaf() const
{
    if (childCount() == 0) {
        return nullptr;
    }
    QTreeWidgetItem* item = child(0);
    while (item->childCount() > 0) {
        item = item->child(0);
    }
    return item;
}

void MV_SelectionTreeItem::Children(QList<QTreeWidgetItem*>& items) const
{
    const QTreeWidgetItem* leaf = FirstLeaf();
    if (leaf == nullptr) {
        return;
    }
    QTreeWidgetItem* level = leaf->parent();
    QTreeWidgetItem* above = level->parent();
    if (above == nullptr) {
        QTreeWidget* view = level->treeWidget();
        for (int index = view->indexOfTopLevelItem(level); index < view->topLevelItemCount(); ++index) {
            items.append(view->topLevelItem(index));
        }
        return;
    }
    for (int index = above->indexOfChild(level); index < above->childCount(); ++index) {
        items.append(above->child(index));
    }
}

QVariant MV_SelectionTreeItem::data(int column, int role) const
{
    if (role == Qt::FontRole) {
        QFont font = QTreeWidgetItem::data(column, role).value<QFont>();
        font.setItalic(m_italic);
        font.setBold(m_bold);
        return font;
    }
    if (role == Qt::ForegroundRole) {
        return textColor.isValid() ? textColor : QColor(Qt::black);
    }
    return QTreeWidgetItem::data(column, role);
}

void MV_SelectionTreeItem::setData(int column, int role, const QVariant& value)
{
    // The view reports any change of an item's data; only a changed check
    // state is a check.
    const bool checkChange = column == 0 && role == Qt::CheckStateRole;
    const QVariant before = checkChange ? QTreeWidgetItem::data(0, role) : QVariant();
    QTreeWidgetItem::setData(column, role, value);
    if (!checkChange || !before.isValid()) {
        return;
    }
    const Qt::CheckState now = checkState(0);
    if (now != static_cast<Qt::CheckState>(before.toInt())) {
        if (auto* tree = qobject_cast<MV_SelectionTree*>(treeWidget());
            tree != nullptr && tree->m_quietChecks == 0) {
            emit tree->sig_checked(this, now == Qt::Checked);
        }
    }
}
