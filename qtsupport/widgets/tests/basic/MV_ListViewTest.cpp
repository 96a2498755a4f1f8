#include "MV_ListView.h"

#include <QTest>

#include <gtest/gtest.h>

// Two top-level trees: a check-list item holding a check-list child and a
// plain child, and a plain item holding one check-list child.
class MV_ListViewTest : public testing::Test
{
protected:
    MV_ListViewTest()
    {
        first = new QTreeWidgetItem(&view, MV_ListView::CheckListItem);
        checkChild = new QTreeWidgetItem(first, MV_ListView::CheckListItem);
        grandChild = new QTreeWidgetItem(checkChild, MV_ListView::CheckListItem);
        plainChild = new QTreeWidgetItem(first);
        new QTreeWidgetItem(plainChild);
        second = new QTreeWidgetItem(&view);
        secondChild = new QTreeWidgetItem(second, MV_ListView::CheckListItem);
        for (QTreeWidgetItem* item : {first, checkChild, grandChild, secondChild}) {
            item->setCheckState(0, Qt::Unchecked);
        }
    }

    MV_ListView view;
    QTreeWidgetItem* first;
    QTreeWidgetItem* checkChild;
    QTreeWidgetItem* grandChild;
    QTreeWidgetItem* plainChild;
    QTreeWidgetItem* second;
    QTreeWidgetItem* secondChild;
};

TEST_F(MV_ListViewTest, ControlEOpensAndClosesEverything)
{
    EXPECT_EQ(view.objectName(), QStringLiteral("MV_ListView"));
    EXPECT_FALSE(view.IsAnyOpen());
    QTest::keyClick(&view, Qt::Key_E, Qt::ControlModifier);
    for (QTreeWidgetItem* item : {first, checkChild, grandChild, second, secondChild}) {
        EXPECT_TRUE(item->isExpanded());
    }
    EXPECT_FALSE(plainChild->isExpanded());
    EXPECT_TRUE(view.IsAnyOpen());
    QTest::keyClick(&view, Qt::Key_E, Qt::ControlModifier);
    for (QTreeWidgetItem* item : {first, checkChild, grandChild, second, secondChild}) {
        EXPECT_FALSE(item->isExpanded());
    }
    view.slot_expandAll();
    EXPECT_TRUE(second->isExpanded());
    view.slot_collapseAll();
    EXPECT_FALSE(view.IsAnyOpen());
}

TEST_F(MV_ListViewTest, ChecksFollowTheTree)
{
    view.SetOnRecursive(first, true);
    EXPECT_EQ(checkChild->checkState(0), Qt::Checked);
    EXPECT_EQ(grandChild->checkState(0), Qt::Checked);
    EXPECT_EQ(first->checkState(0), Qt::Unchecked);

    view.SetOnRecursive(first, false);
    grandChild->setCheckState(0, Qt::Checked);
    view.UpdateParentsOn(grandChild);
    EXPECT_EQ(checkChild->checkState(0), Qt::Checked);
    EXPECT_EQ(first->checkState(0), Qt::Checked);
    grandChild->setCheckState(0, Qt::Unchecked);
    view.UpdateParentsOn(grandChild);
    EXPECT_EQ(first->checkState(0), Qt::Unchecked);

    grandChild->setExpanded(true);
    view.UpdateParentsOpen(grandChild);
    EXPECT_TRUE(checkChild->isExpanded());
    EXPECT_TRUE(first->isExpanded());
    // A plain parent follows nothing.
    secondChild->setExpanded(true);
    view.UpdateParentsOpen(secondChild);
    EXPECT_FALSE(second->isExpanded());
}
