#include "MV_SelectionTree.h"

#include "MV_SelectionTreeItem.h"
#include "ModelCheck.h"
#include "OwnAllocationFailing.h"
#include "QtPrinters.h"

#include <QFont>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

QSet<QString> Keys(const QStringList& keys)
{
    return {keys.cbegin(), keys.cend()};
}

QSet<QString> Keys(std::initializer_list<const char*> keys)
{
    QSet<QString> set;
    for (const char* key : keys) {
        set.insert(QString::fromLatin1(key));
    }
    return set;
}

QSet<QString> LastKeys(const QSignalSpy& spy)
{
    return spy.isEmpty() ? QSet<QString>() : Keys(spy.last().first().toStringList());
}

} // namespace

// The tree of the Part's cases: A, under it B with Ch1 (c1) and Ch2 (c2).
class MV_SelectionTreeTest : public testing::Test
{
protected:
    MV_SelectionTreeTest()
    {
        EXPECT_TRUE(tree.AddItems({QStringLiteral("c1:Ch1"), QStringLiteral("c2:Ch2")}, QString(),
                                  {QStringLiteral("A"), QStringLiteral("B")}));
        a = tree.topLevelItem(0);
        b = a->child(0);
    }

    void Check(QTreeWidgetItem* item, bool on) { item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked); }
    bool IsChecked(const QTreeWidgetItem* item) const { return item->checkState(0) == Qt::Checked; }

    MV_SelectionTree tree;
    QTreeWidgetItem* a;
    QTreeWidgetItem* b;
    QSignalSpy checked{&tree, &MV_SelectionTree::sig_itemsChecked};
    QSignalSpy unchecked{&tree, &MV_SelectionTree::sig_itemsUnchecked};
};

TEST_F(MV_SelectionTreeTest, BuildsThePathAndRegistersTheEntries)
{
    EXPECT_EQ(tree.headerItem()->text(0), QStringLiteral("MV_SelectionTree"));
    EXPECT_EQ(tree.separator, QStringLiteral(":"));
    EXPECT_EQ(tree.sizeHint(), QSize(200, 150));
    EXPECT_EQ(tree.selectionMode(), QAbstractItemView::NoSelection);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(a->text(0), QStringLiteral("A"));
    EXPECT_EQ(b->text(0), QStringLiteral("B"));
    ASSERT_EQ(b->childCount(), 2);
    EXPECT_EQ(tree.FindItem(QStringLiteral("c1")), b->child(0));
    EXPECT_EQ(tree.FindItem(QStringLiteral("c2"))->text(0), QStringLiteral("Ch2"));
    EXPECT_EQ(tree.ItemName(b->child(1)), QStringLiteral("c2"));
    EXPECT_TRUE(tree.ItemName(b).isEmpty());
    EXPECT_TRUE(tree.ItemName(nullptr).isEmpty());
    EXPECT_EQ(Keys(tree.AllNames()), Keys({"c1", "c2"}));
    EXPECT_TRUE(MV_ListView::IsCheckListItem(a));
    EXPECT_TRUE(a->flags().testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(a->flags().testFlag(Qt::ItemIsAutoTristate));
    EXPECT_EQ(tree.CheckedNames(true), QStringList());
}

// Later paths follow what exists; a group is made on every call; an entry
// keeps its key and text and drops later parts.
TEST_F(MV_SelectionTreeTest, LaterCallsFollowTheExistingPath)
{
    tree.AddItems({QStringLiteral("c3:Ch3")}, QString(), {QStringLiteral("A"), QStringLiteral("C")});
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    ASSERT_EQ(a->childCount(), 2);
    EXPECT_EQ(a->child(1)->text(0), QStringLiteral("C"));
    EXPECT_EQ(a->child(1)->child(0)->text(0), QStringLiteral("Ch3"));
    tree.AddItems({QStringLiteral("k:T:extra")}, QString(), {QStringLiteral("A"), QStringLiteral("B")});
    ASSERT_EQ(b->childCount(), 3);
    EXPECT_EQ(tree.FindItem(QStringLiteral("k"))->text(0), QStringLiteral("T"));
    tree.AddItems({QStringLiteral("g1:G1")}, QStringLiteral("Group"), {QStringLiteral("A")});
    tree.AddItems({QStringLiteral("g2:G2")}, QStringLiteral("Group"), {QStringLiteral("A")});
    ASSERT_EQ(a->childCount(), 4);
    EXPECT_EQ(a->child(2)->text(0), QStringLiteral("Group"));
    EXPECT_EQ(a->child(3)->text(0), QStringLiteral("Group"));
    EXPECT_EQ(tree.FindItem(QStringLiteral("g2"))->parent(), a->child(3));
    tree.separator = QStringLiteral("::");
    tree.AddItems({QStringLiteral("s1::Srv::x")}, QString(), {});
    EXPECT_EQ(tree.FindItem(QStringLiteral("s1"))->text(0), QStringLiteral("Srv"));
    EXPECT_EQ(tree.FindItem(QStringLiteral("s1"))->parent(), nullptr);
    // A key given twice: look-ups find the newer item.
    tree.AddItems({QStringLiteral("s1::Newer")}, QString(), {});
    EXPECT_EQ(tree.FindItem(QStringLiteral("s1"))->text(0), QStringLiteral("Newer"));
    EXPECT_EQ(tree.FindChildByText(a->child(0), QStringLiteral("Group")), a->child(2));
    EXPECT_EQ(tree.FindChildByText(a->child(3), QStringLiteral("B")), nullptr);
    EXPECT_EQ(tree.FindChildByText(nullptr, QStringLiteral("B")), nullptr);
}

TEST_F(MV_SelectionTreeTest, CheckingABranchChecksBelowAndAbove)
{
    Check(b, true);
    EXPECT_TRUE(IsChecked(b->child(0)));
    EXPECT_TRUE(IsChecked(b->child(1)));
    EXPECT_TRUE(IsChecked(a));
    ASSERT_EQ(checked.count(), 1);
    EXPECT_EQ(LastKeys(checked), Keys({"c1", "c2"}));

    Check(b->child(0), false);
    EXPECT_TRUE(IsChecked(b));
    EXPECT_TRUE(IsChecked(a));
    ASSERT_EQ(unchecked.count(), 1);
    EXPECT_EQ(unchecked.last().first().toStringList(), QStringList{QStringLiteral("c1")});

    Check(b->child(1), false);
    EXPECT_FALSE(IsChecked(b));
    EXPECT_FALSE(IsChecked(a));
    EXPECT_EQ(unchecked.last().first().toStringList(), QStringList{QStringLiteral("c2")});
    EXPECT_EQ(checked.count(), 1);
}

// Font and colour changes are no checks.
TEST_F(MV_SelectionTreeTest, OnlyCheckStateChangesReport)
{
    auto* item = tree.FindItem(QStringLiteral("c1"));
    EXPECT_EQ(item->data(0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    item->SetFlagA(true);
    item->SetFlagB(true);
    item->textColor = QColor(Qt::blue);
    item->setText(0, QStringLiteral("Renamed"));
    EXPECT_EQ(checked.count() + unchecked.count(), 0);
    const QFont font = item->data(0, Qt::FontRole).value<QFont>();
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(item->data(0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
    Check(item, false);
    EXPECT_EQ(checked.count() + unchecked.count(), 0);
}

TEST_F(MV_SelectionTreeTest, SetCheckedReportsEveryVisibleKeyHandled)
{
    QSignalSpy raw(&tree, &MV_SelectionTree::sig_checked);
    tree.SetChecked({}, true, true);
    tree.SetChecked({QStringLiteral("c1"), QStringLiteral("none")}, true, false);
    EXPECT_EQ(checked.count(), 0);
    EXPECT_TRUE(IsChecked(a));
    tree.SetVisible({QStringLiteral("c2")}, false);
    tree.SetChecked({QStringLiteral("c1"), QStringLiteral("c2")}, true, true);
    EXPECT_EQ(checked.last().first().toStringList(), QStringList{QStringLiteral("c1")});
    EXPECT_FALSE(IsChecked(tree.FindItem(QStringLiteral("c2"))));
    EXPECT_EQ(Keys(tree.VisibleNames(false)), Keys({"c2"}));
    EXPECT_EQ(tree.SetVisible({QStringLiteral("c1"), QStringLiteral("c2")}, true),
              QStringList{QStringLiteral("c1")});
    EXPECT_EQ(raw.count(), 0);
    EXPECT_EQ(Keys(tree.CheckedNames(true)), Keys({"c1"}));
}

// A hidden checked item ends unchecked: SetChecked does not check it again.
TEST_F(MV_SelectionTreeTest, InvertLeavesAHiddenCheckedItemUnchecked)
{
    tree.AddItems({QStringLiteral("c3:Ch3")}, QString(), {QStringLiteral("A"), QStringLiteral("C")});
    tree.SetChecked({QStringLiteral("c1"), QStringLiteral("c2")}, true, false);
    tree.SetVisible({QStringLiteral("c2")}, false);
    tree.slot_invertChecks();
    EXPECT_EQ(LastKeys(unchecked), Keys({"c1", "c2"}));
    EXPECT_EQ(LastKeys(checked), Keys({"c3"}));
    EXPECT_EQ(Keys(tree.CheckedNames(true)), Keys({"c3"}));
}

TEST_F(MV_SelectionTreeTest, ControlKeysCheckUncheckAndInvert)
{
    tree.SetChecked({QStringLiteral("c1")}, true, false);
    QTest::keyClick(&tree, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(tree.CheckedNames(true).isEmpty());
    EXPECT_FALSE(IsChecked(a));
    EXPECT_EQ(LastKeys(unchecked), Keys({"c1"}));
    QTest::keyClick(&tree, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Keys(tree.CheckedNames(true)), Keys({"c1", "c2"}));
    EXPECT_TRUE(IsChecked(a));
    EXPECT_EQ(LastKeys(checked), Keys({"c1", "c2"}));
    QTest::keyClick(&tree, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(tree.CheckedNames(true).isEmpty());
    QTest::keyClick(&tree, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(a->isExpanded());
}

TEST_F(MV_SelectionTreeTest, RemovingTheLastEntriesRemovesEmptyBranches)
{
    tree.AddItems({QStringLiteral("c3:Ch3")}, QString(), {QStringLiteral("A"), QStringLiteral("C")});
    tree.RemoveItems({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("none")});
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    ASSERT_EQ(a->childCount(), 1);
    EXPECT_EQ(a->child(0)->text(0), QStringLiteral("C"));
    tree.RemoveItems({QStringLiteral("c3")});
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_TRUE(tree.AllNames().isEmpty());
}

// A removed entry takes its check off the branches above it: a parent that
// stayed checked over unchecked children would show a choice the tree does
// not hold, and the user's next click on it would uncheck nothing instead
// of checking them. The tree is A with B (c1, c2) and C (c3).
TEST_F(MV_SelectionTreeTest, RemovingACheckedEntryLeavesItsBranchesAsTheirChildren)
{
    struct Case
    {
        QStringList checkedKeys;
        QString removedKey;
        bool b, a;
    };
    const QList<Case> cases = {
        {{QStringLiteral("c1")}, QStringLiteral("c1"), false, false},
        {{QStringLiteral("c3")}, QStringLiteral("c3"), false, false},
        {{QStringLiteral("c1"), QStringLiteral("c3")}, QStringLiteral("c3"), true, true},
        {{QStringLiteral("c1"), QStringLiteral("c2")}, QStringLiteral("c1"), true, true},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.removedKey.toStdString() + " removed of " +
                     step.checkedKeys.join(' ').toStdString());
        MV_SelectionTree shown;
        shown.AddItems({QStringLiteral("c1:Ch1"), QStringLiteral("c2:Ch2")}, QString(),
                       {QStringLiteral("A"), QStringLiteral("B")});
        shown.AddItems({QStringLiteral("c3:Ch3")}, QString(), {QStringLiteral("A"), QStringLiteral("C")});
        QTreeWidgetItem* top = shown.topLevelItem(0);
        QTreeWidgetItem* branch = top->child(0);
        shown.SetChecked(step.checkedKeys, true, false);
        QSignalSpy on(&shown, &MV_SelectionTree::sig_itemsChecked);
        QSignalSpy off(&shown, &MV_SelectionTree::sig_itemsUnchecked);
        shown.RemoveItems({step.removedKey});
        EXPECT_EQ(on.count() + off.count(), 0);
        EXPECT_EQ(IsChecked(branch), step.b);
        EXPECT_EQ(IsChecked(top), step.a);
        if (!step.a) {
            Check(top, true);
            EXPECT_EQ(Keys(shown.CheckedNames(true)), Keys(shown.AllNames()));
            ASSERT_EQ(on.count(), 1);
            EXPECT_EQ(LastKeys(on), Keys(shown.AllNames()));
        }
    }
}

// A path level that names a registered item makes a path item of its own:
// entries never hang below a registered item, so removing it or clearing
// the tree leaves no registration to a deleted item (the sanitizers see
// any).
TEST_F(MV_SelectionTreeTest, PathsNeverRunThroughARegisteredItem)
{
    tree.AddItems({QStringLiteral("x:A")}, QString(), {});
    QTreeWidgetItem* registered = tree.FindItem(QStringLiteral("x"));
    tree.AddItems({QStringLiteral("c3:Ch3")}, QString(), {QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_EQ(registered->childCount(), 0);
    EXPECT_EQ(tree.FindItem(QStringLiteral("c3"))->parent(), b);
    tree.AddItems({QStringLiteral("y:Y")}, QString(), {QStringLiteral("X")});
    QTreeWidgetItem* y = tree.FindItem(QStringLiteral("y"));
    tree.AddItems({QStringLiteral("z:Z")}, QString(), {QStringLiteral("X"), QStringLiteral("Y")});
    EXPECT_EQ(y->childCount(), 0);
    tree.RemoveItems({QStringLiteral("x"), QStringLiteral("y")});
    EXPECT_EQ(tree.FindItem(QStringLiteral("z"))->text(0), QStringLiteral("Z"));
    EXPECT_EQ(Keys(tree.AllNames()), Keys({"c1", "c2", "c3", "z"}));
    tree.clear();
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_TRUE(tree.AllNames().isEmpty());
    EXPECT_EQ(tree.FindItem(QStringLiteral("c1")), nullptr);
}

// Items put below a registered item by hand go with it, registrations
// included; the walk up the empty branch stops at a registered item.
TEST_F(MV_SelectionTreeTest, RemovedRegistrationTakesThoseBelowWithIt)
{
    auto* leaf = tree.FindItem(QStringLiteral("c1"));
    tree.AddItems({QStringLiteral("d:D")}, QString(), {QStringLiteral("A"), QStringLiteral("B")});
    auto* d = tree.FindItem(QStringLiteral("d"));
    b->removeChild(d);
    leaf->addChild(d);
    tree.RemoveItems({QStringLiteral("c1")});
    EXPECT_EQ(tree.FindItem(QStringLiteral("d")), nullptr);
    EXPECT_EQ(Keys(tree.AllNames()), Keys({"c2"}));

    auto* c2 = tree.FindItem(QStringLiteral("c2"));
    auto* below = new MV_SelectionTreeItem(c2, QStringLiteral("below"));
    tree.AddItems({QStringLiteral("e:E")}, QString(), {QStringLiteral("A"), QStringLiteral("B")});
    auto* e = tree.FindItem(QStringLiteral("e"));
    b->removeChild(e);
    below->addChild(e);
    tree.RemoveItems({QStringLiteral("e")});
    EXPECT_EQ(tree.FindItem(QStringLiteral("c2")), c2);
    EXPECT_EQ(c2->childCount(), 0);
    EXPECT_EQ(c2->parent(), b);
}

TEST_F(MV_SelectionTreeTest, OrderedNamesInDisplayOrderKeepTheOpenBranches)
{
    tree.AddItems({QStringLiteral("c3:Ch3")}, QString(), {QStringLiteral("A"), QStringLiteral("C")});
    tree.AddItems({QStringLiteral("t:Top")}, QString(), {});
    a->setExpanded(true);
    b->setExpanded(true);
    tree.SetChecked({QStringLiteral("c3"), QStringLiteral("c1")}, true, false);
    EXPECT_EQ(tree.OrderedNames(false), (QStringList{QStringLiteral("c1"), QStringLiteral("c2"),
                                                     QStringLiteral("c3"), QStringLiteral("t")}));
    EXPECT_EQ(tree.OrderedNames(true), (QStringList{QStringLiteral("c1"), QStringLiteral("c3")}));
    EXPECT_TRUE(a->isExpanded());
    EXPECT_TRUE(b->isExpanded());
    EXPECT_FALSE(a->child(1)->isExpanded());
    EXPECT_EQ(Keys(tree.NamesByParentOpen(true)), Keys({"c1", "c2"}));
    EXPECT_EQ(Keys(tree.NamesByParentOpen(false)), Keys({"c3"}));
}

// A branch opened above closed ones stays open, and one collapsed above an
// open branch stays collapsed: the walk leaves the tree as the user left it.
TEST_F(MV_SelectionTreeTest, OrderedNamesKeepEveryBranchAsItWas)
{
    tree.AddItems({QStringLiteral("c3:Ch3")}, QString(), {QStringLiteral("A"), QStringLiteral("C")});
    QTreeWidgetItem* c = a->child(1);
    struct Case
    {
        bool a, b, c;
    };
    for (const Case& open : {Case{true, false, false}, Case{false, true, false}, Case{false, true, true},
                             Case{true, false, true}, Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "A " << open.a << " B " << open.b << " C " << open.c);
        a->setExpanded(open.a);
        b->setExpanded(open.b);
        c->setExpanded(open.c);
        EXPECT_EQ(tree.OrderedNames(false),
                  (QStringList{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")}));
        EXPECT_EQ(a->isExpanded(), open.a);
        EXPECT_EQ(b->isExpanded(), open.b);
        EXPECT_EQ(c->isExpanded(), open.c);
    }
}

TEST_F(MV_SelectionTreeTest, ItemsAboveTheLeaves)
{
    tree.AddItems({QStringLiteral("c3:Ch3")}, QString(), {QStringLiteral("A"), QStringLiteral("C")});
    auto* top = static_cast<MV_SelectionTreeItem*>(a);
    EXPECT_EQ(top->FirstLeaf(), b->child(0));
    QList<QTreeWidgetItem*> above;
    top->Children(above);
    EXPECT_EQ(above, (QList<QTreeWidgetItem*>{b, a->child(1)}));
    QList<QTreeWidgetItem*> none;
    tree.FindItem(QStringLiteral("c1"))->Children(none);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(tree.FindItem(QStringLiteral("c1"))->FirstLeaf(), nullptr);
}

TEST_F(MV_SelectionTreeTest, PointingAtAnEntryNamesIt)
{
    tree.expandAll();
    tree.resize(300, 200);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy leaves(&tree, &MV_SelectionTree::sig_onLeafItem);
    EXPECT_TRUE(tree.hasMouseTracking());
    emit tree.itemEntered(b, 0);
    emit tree.itemEntered(tree.FindItem(QStringLiteral("c2")), 0);
    ASSERT_EQ(leaves.count(), 1);
    EXPECT_EQ(leaves.first().first().toString(), QStringLiteral("c2"));
    const QRect place = tree.visualItemRect(tree.FindItem(QStringLiteral("c1")));
    // From below the entries: a pointer left on c1 by an earlier run of the
    // test would get no move to it.
    QTest::mouseMove(tree.viewport(), QPoint(place.center().x(), tree.viewport()->height() - 2));
    QTest::mouseMove(tree.viewport(), place.center());
    EXPECT_TRUE(QTest::qWaitFor([&leaves] { return leaves.count() == 2; }));
    EXPECT_EQ(leaves.last().first().toString(), QStringLiteral("c1"));
}

// A listener of an uncheck-all may check an entry again through the tree
// (one that must stay on): the user's checks afterwards are still each
// reported once, whether the listener's check reports or not.
TEST_F(MV_SelectionTreeTest, ACheckByAListenerOfUncheckAllLeavesOneReportPerCheck)
{
    for (const bool reported : {false, true}) {
        SCOPED_TRACE(reported);
        tree.SetChecked({QStringLiteral("c1"), QStringLiteral("c2")}, true, false);
        const QMetaObject::Connection keepOn =
            QObject::connect(&tree, &MV_SelectionTree::sig_itemsUnchecked, &tree,
                             [this, reported]() { tree.SetChecked({QStringLiteral("c1")}, true, reported); });
        tree.slot_uncheckAll();
        QObject::disconnect(keepOn);
        EXPECT_EQ(Keys(tree.CheckedNames(true)), Keys({"c1"}));
        EXPECT_TRUE(IsChecked(b));

        const qsizetype before = checked.count();
        Check(tree.FindItem(QStringLiteral("c2")), true);
        EXPECT_EQ(checked.count(), before + 1);
        EXPECT_EQ(LastKeys(checked), Keys({"c2"}));
    }
}

// The tree's own changes of checks are made from the event loop (the
// check keys, a user's check), where an exception let out ends the
// program: one whose allocations run out, at any of the library's own,
// lets none out, and afterwards a user's check is heard as before.
TEST_F(MV_SelectionTreeTest, AChangeOfChecksThatRunsOutOfMemoryLetsNoExceptionOutAndChecksAreHeardAfter)
{
    for (const char* slot : {"slot_checkAll()", "slot_uncheckAll()", "slot_invertChecks()"}) {
        // Called through the tree's own dispatch: under a signal of Qt's,
        // the tree's allocations would count as Qt's.
        const int method = tree.metaObject()->indexOfMethod(slot);
        ASSERT_GE(method, 0) << slot;
        for (long number = 1;; ++number) {
            SCOPED_TRACE(std::string(slot) + ", allocation " + std::to_string(number));
            void* arguments[] = {nullptr};
            const OwnAllocationFailure failure = WithOwnAllocationFailing(
                number, [&] { tree.qt_metacall(QMetaObject::InvokeMetaMethod, method, arguments); });
            EXPECT_FALSE(failure.thrown);
            QTreeWidgetItem* entry = tree.FindItem(QStringLiteral("c1"));
            const bool on = !IsChecked(entry);
            const qsizetype reports = checked.count() + unchecked.count();
            Check(entry, on);
            EXPECT_EQ(checked.count() + unchecked.count(), reports + 1);
            EXPECT_EQ(LastKeys(on ? checked : unchecked), Keys({"c1"}));
            if (!failure.reached) {
                break;
            }
        }
    }
}

// Qt's model tester watches the shown tree through every kind of change the
// tree makes: entries at both ends and in the middle, checks spreading down
// and up, renames and fonts, hiding, the open-state walk, removals that take
// their empty branches along, and clearing.
TEST_F(MV_SelectionTreeTest, ItsModelPassesQtsModelTester)
{
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    const ModelCheck check(tree.model());
    tree.AddItems({QStringLiteral("t:Top")}, QString(), {});
    tree.AddItems({QStringLiteral("c0:Ch0"), QStringLiteral("c3:Ch3")}, QStringLiteral("Group"),
                  {QStringLiteral("A"), QStringLiteral("B")});
    tree.AddItems({QStringLiteral("n:New")}, QString(), {QStringLiteral("N"), QStringLiteral("M")});
    Check(b, true);
    tree.slot_invertChecks();
    tree.SetAllChecked(true);
    auto* c1 = tree.FindItem(QStringLiteral("c1"));
    c1->setText(0, QStringLiteral("Renamed"));
    c1->SetFlagA(true);
    c1->SetFlagB(true);
    tree.SetVisible({QStringLiteral("c2")}, false);
    tree.OpenItems({QStringLiteral("c1"), QStringLiteral("n")}, true);
    EXPECT_EQ(tree.OrderedNames(false).size(), 6);
    QCoreApplication::processEvents();
    tree.RemoveItems({QStringLiteral("t"), QStringLiteral("c1"), QStringLiteral("n"), QStringLiteral("c2")});
    EXPECT_EQ(tree.topLevelItemCount(), 1);
    tree.clear();
    tree.AddItems({QStringLiteral("x:X")}, QString(), {QStringLiteral("A")});
    QCoreApplication::processEvents();
    EXPECT_EQ(check.Faults(), "");
}

// The channels view may close the tree a check-all reports to: a listener
// of the report that deletes the tree ends the call, whichever of the
// check-all, the uncheck-all or the inversion (whose uncheck-all reports
// first) sent the report.
TEST(MV_SelectionTreeDeletion, AListenerOfAWholeTreeChangeMayDeleteTheTree)
{
    struct Case
    {
        const char* name;
        void (MV_SelectionTree::*change)();
        void (MV_SelectionTree::*report)(const QStringList&);
    };
    const Case cases[] = {
        {"check all", &MV_SelectionTree::slot_checkAll, &MV_SelectionTree::sig_itemsChecked},
        {"uncheck all", &MV_SelectionTree::slot_uncheckAll, &MV_SelectionTree::sig_itemsUnchecked},
        {"invert", &MV_SelectionTree::slot_invertChecks, &MV_SelectionTree::sig_itemsUnchecked},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QPointer<MV_SelectionTree> tree = new MV_SelectionTree;
        tree->AddItems({QStringLiteral("c1:Ch1"), QStringLiteral("c2:Ch2")}, QString(),
                       {QStringLiteral("A")});
        tree->SetChecked({QStringLiteral("c1")}, true, false);
        QObject::connect(tree, test.report, tree, [&tree] { delete tree.data(); });
        (tree->*test.change)();
        EXPECT_TRUE(tree.isNull());
    }
}
