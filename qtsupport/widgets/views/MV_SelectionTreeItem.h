#pragma once

#include <QColor>
#include <QTreeWidgetItem>

// A check box of a selection tree (a check-list item of MV_ListView). Its
// text can be italic, bold and of its own colour (black until set); a
// change of its check state tells the tree.
class MV_SelectionTreeItem : public QTreeWidgetItem
{
public:
    MV_SelectionTreeItem(QTreeWidgetItem* parent, const QString& text);
    MV_SelectionTreeItem(QTreeWidget* view, const QString& text);

    void SetFlagA(bool italic);
    void SetFlagB(bool bold);
    bool FlagA() const { return m_italic; }
    bool FlagB() const { return m_bold; }

    // Follows first children down to an item without children; null for an
    // item without children.
    QTreeWidgetItem* FirstLeaf() const;
    // The items one level above the leaves: the first leaf's parent and its
    // later siblings; nothing for an item without children.
    void Children(QList<QTreeWidgetItem*>& items) const;

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;

    // The colour of the text; an invalid colour paints black.
    QColor textColor;

private:
    void Initialise(const QString& text);

    bool m_italic = false;
    bool m_bold = false;
};
