#include "MV_Table.h"

#include "FailingAllocations.h"
#include "MV_TableColumnConfig.h"
#include "MV_TableFunctions.h"
#include "MV_TableRowConfig.h"
#include "ModalAnswer.h"
#include "ModelCheck.h"
#include "OwnAllocationFailing.h"
#include "QtPrinters.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace {

QList<MV_TableRowConfig*> RowConfigs(int count)
{
    QList<MV_TableRowConfig*> configs;
    for (int row = 0; row < count; ++row) {
        configs.append(new MV_TableRowConfig(Z_String(QStringLiteral("r%1").arg(row).toLatin1().constData()),
                                             QStringLiteral("Row %1").arg(row)));
    }
    return configs;
}

QList<MV_TableColumnConfig*> ColumnConfigs(int count)
{
    QList<MV_TableColumnConfig*> configs;
    for (int column = 0; column < count; ++column) {
        configs.append(
            new MV_TableColumnConfig(Z_String(QStringLiteral("c%1").arg(column).toLatin1().constData()),
                                     QStringLiteral("Col %1").arg(column)));
    }
    return configs;
}

QStringList Names(std::initializer_list<int> rows)
{
    QStringList names;
    for (const int row : rows) {
        names.append(QStringLiteral("r%1").arg(row));
    }
    return names;
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint position, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, position, widget->mapToGlobal(position), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// A shown table of five rows and three columns, all shown, with an item in
// every cell.
class MV_TableTest : public testing::Test
{
protected:
    MV_TableTest()
    {
        const QList<MV_TableRowConfig*> rows = RowConfigs(5);
        MV_TableSetRowConfigs(table, &rows);
        const QList<MV_TableColumnConfig*> columns = ColumnConfigs(3);
        MV_TableSetColumnConfigs(table, &columns);
        MV_TableShowRows(table, Names({0, 1, 2, 3, 4}));
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 3; ++column) {
                table.setItem(row, column,
                              new QTableWidgetItem(QStringLiteral("%1.%2").arg(row).arg(column)));
            }
        }
        table.resize(600, 300);
        table.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&table));
    }

    MV_TableRowConfig& Row(int index) { return *table.RowConfigs().at(index); }
    // The texts a sort on the column orders the five rows by.
    void SetSortKeys(int column, const QStringList& keys)
    {
        for (int row = 0; row < 5; ++row) {
            table.item(row, column)->setText(keys.at(row));
        }
    }
    MV_TableColumnConfig& Column(int index) { return *table.ColumnConfigs().at(index); }
    MV_Table::Cell Current() const { return {table.currentRow(), table.CurrentShownColumn()}; }

    MV_Table table;
};

TEST_F(MV_TableTest, Construction)
{
    MV_Table fresh(nullptr, "counter");
    EXPECT_EQ(fresh.objectName(), QStringLiteral("counter"));
    EXPECT_EQ(fresh.rowCount(), 0);
    EXPECT_EQ(fresh.sizeHint(), QSize(600, 200));
    EXPECT_EQ(fresh.minimumSizeHint(), QSize(50, 30));
    EXPECT_EQ(fresh.LastValidCell(), (MV_Table::Cell{-1, -1}));
    EXPECT_FALSE(fresh.ShowNamesInTooltips());
    EXPECT_FALSE(MV_Table::columnTooltips);
    ASSERT_NE(fresh.ColumnMenu(), nullptr);
    EXPECT_EQ(fresh.ColumnMenu()->objectName(), QStringLiteral("m_popupMenuP"));
    EXPECT_EQ(fresh.ColumnMenu()->title(), QStringLiteral("Show/Hide"));
    EXPECT_EQ(fresh.verticalHeader()->palette().color(QPalette::Inactive, QPalette::Button),
              QColor(176, 233, 187));
    fresh.SetColumnPopupMenu(false);
    EXPECT_EQ(fresh.ColumnMenu(), nullptr);
    // Without row configurations the current cell does not move.
    fresh.setRowCount(3);
    fresh.setColumnCount(2);
    fresh.setCurrentCell(1, 1);
    EXPECT_EQ(fresh.currentRow(), -1);
}

TEST_F(MV_TableTest, NewRowsStartHiddenAndShowByName)
{
    const QList<MV_TableRowConfig*> rows = RowConfigs(3);
    MV_TableSetRowConfigs(table, &rows);
    ASSERT_EQ(table.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(MV_PropertyPos(Row(row)), row);
        EXPECT_FALSE(MV_PropertyShow(Row(row)));
        EXPECT_TRUE(table.isRowHidden(row));
    }
    EXPECT_EQ(MV_TableRowLabels(table), (QStringList{"Row 0", "Row 1", "Row 2"}));
    MV_TableShowRows(table, {QStringLiteral("r2"), QStringLiteral("r1"), QStringLiteral("none")});
    EXPECT_TRUE(table.isRowHidden(0));
    EXPECT_FALSE(table.isRowHidden(1));
    EXPECT_FALSE(table.isRowHidden(2));
    EXPECT_TRUE(MV_PropertyShow(Row(2)));
    MV_TableHideRows(table, {QStringLiteral("r1")});
    EXPECT_TRUE(table.isRowHidden(1));
    EXPECT_EQ(MV_TableRowNames(table), (QStringList{"r0", "r1", "r2"}));
    MV_TableSetRowConfigs(table, nullptr);
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_TRUE(table.RowConfigs().isEmpty());
}

// A row named like one of its keys is placed and shown like any other: it
// must not pass for a row without position, which would show or hide all.
TEST_F(MV_TableTest, RowsNamedLikeTheirKeysShowAlone)
{
    const QList<MV_TableRowConfig*> rows = {new MV_TableRowConfig("r0"), new MV_TableRowConfig("pos"),
                                            new MV_TableRowConfig("show")};
    MV_TableSetRowConfigs(table, &rows);
    EXPECT_EQ(MV_PropertyPos(Row(1)), 1);
    EXPECT_EQ(MV_PropertyPos(Row(2)), 2);
    MV_TableShowRows(table, {QStringLiteral("pos")});
    EXPECT_TRUE(table.isRowHidden(0));
    EXPECT_FALSE(table.isRowHidden(1));
    EXPECT_TRUE(table.isRowHidden(2));
    MV_TableShowRows(table, {QStringLiteral("r0"), QStringLiteral("show")});
    MV_TableHideRows(table, {QStringLiteral("show")});
    EXPECT_FALSE(table.isRowHidden(0));
    EXPECT_FALSE(table.isRowHidden(1));
    EXPECT_TRUE(table.isRowHidden(2));
    EXPECT_FALSE(MV_PropertyShow(Row(2)));
}

// A hidden row is stepped over in the direction of the move; a row number
// without a configuration stops the move.
TEST_F(MV_TableTest, CurrentCellSkipsHiddenRows)
{
    table.hideRow(3);
    table.setCurrentCell(2, 0);
    ASSERT_EQ(Current(), (MV_Table::Cell{2, 0}));
    table.setCurrentCell(3, 0);
    EXPECT_EQ(Current(), (MV_Table::Cell{4, 0}));
    table.setCurrentCell(3, 0);
    EXPECT_EQ(Current(), (MV_Table::Cell{2, 0}));
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(Current(), (MV_Table::Cell{4, 0}));
    EXPECT_EQ(table.LastValidCell(), (MV_Table::Cell{4, 0}));

    table.hideRow(4);
    table.setCurrentCell(2, 0);
    table.setCurrentCell(3, 0);
    EXPECT_EQ(Current(), (MV_Table::Cell{2, 0}));
    // A row without a configuration: Qt moves onto it, the table back.
    table.showRow(4);
    table.setRowCount(6);
    table.setCurrentCell(4, 0);
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(Current(), (MV_Table::Cell{4, 0}));
    QTest::keyClick(&table, Qt::Key_Home);
    EXPECT_EQ(Current(), (MV_Table::Cell{0, 0}));
    QTest::keyClick(&table, Qt::Key_End);
    EXPECT_EQ(Current(), (MV_Table::Cell{0, 0}));
    table.removeRow(5);
    QTest::keyClick(&table, Qt::Key_End);
    EXPECT_EQ(Current(), (MV_Table::Cell{4, 0}));
    QTest::keyClick(&table, Qt::Key_PageUp);
    EXPECT_EQ(Current().row, 0);
}

// The last valid cell is a cell, not a place: after a sort (or a moved
// column) a move onto a row without a configuration comes back to the
// cell the user left, not to the row sorted into its old place.
TEST_F(MV_TableTest, TheWayBackFollowsTheCellThroughASort)
{
    SetSortKeys(2, {"d", "a", "e", "b", "c"});
    table.setRowCount(6);
    table.setCurrentCell(2, 1);
    ASSERT_EQ(table.LastValidCell(), (MV_Table::Cell{2, 1}));
    table.sortColumn(2, true, false);
    ASSERT_EQ(Current(), (MV_Table::Cell{4, 1}));
    EXPECT_EQ(table.LastValidCell(), (MV_Table::Cell{4, 1}));
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(Current(), (MV_Table::Cell{4, 1}));
    EXPECT_EQ(table.currentItem()->text(), QStringLiteral("2.1"));

    table.horizontalHeader()->moveSection(1, 0);
    EXPECT_EQ(table.LastValidCell(), (MV_Table::Cell{4, 0}));
}

TEST_F(MV_TableTest, FirstValidCellAndMouseRelease)
{
    table.hideColumn(0);
    table.hideRow(0);
    MV_TableGoToFirstValidCell(table);
    EXPECT_EQ(Current(), (MV_Table::Cell{1, 1}));
    EXPECT_FALSE(MV_TableCurrentCellValid(table, 0, 1));
    EXPECT_FALSE(MV_TableCurrentCellValid(table, 1, 0));
    EXPECT_FALSE(MV_TableCurrentCellValid(table, 1, 7));
    EXPECT_TRUE(MV_TableCurrentCellValid(table, 2, 2));
}

// Spans live on the view: a covered cell has no item and leads to its
// anchor; the arrows step over the whole span.
TEST_F(MV_TableTest, SpansAreEnteredAtTheirAnchor)
{
    table.setSpan(1, 0, 2, 2);
    EXPECT_EQ(table.SpanAnchor(2, 1), (MV_Table::Cell{1, 0}));
    EXPECT_EQ(table.SpanAnchor(3, 1), (MV_Table::Cell{3, 1}));
    table.setCurrentCell(0, 2);
    table.QTableWidget::setCurrentCell(2, 1);
    EXPECT_EQ(Current(), (MV_Table::Cell{1, 0}));
    QTest::keyClick(&table, Qt::Key_Right);
    EXPECT_EQ(Current(), (MV_Table::Cell{1, 2}));
    table.setCurrentCell(1, 0);
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(Current(), (MV_Table::Cell{3, 0}));
    table.setCurrentCell(1, 0);
    QTest::keyClick(&table, Qt::Key_Up);
    EXPECT_EQ(Current(), (MV_Table::Cell{0, 0}));
    // Removing the row of the anchor ends the span.
    table.removeRow(1);
    EXPECT_EQ(table.rowSpan(1, 0), 1);
    EXPECT_EQ(table.columnSpan(1, 0), 1);
}

TEST_F(MV_TableTest, LeftMarginFollowsTheDragWithinItsLimits)
{
    QWidget* header = table.verticalHeader()->viewport();
    const int margin = table.LeftMargin();
    SendMouse(header, QEvent::MouseMove, {margin - 2, 10}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(table.cursor().shape(), Qt::SplitHCursor);
    struct Case
    {
        int x;
        int margin;
    };
    for (const Case test : {Case{5, 20}, Case{500, 300}, Case{120, 120}}) {
        SendMouse(header, QEvent::MouseMove, {test.x, 10}, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(table.LeftMargin(), test.margin) << test.x;
    }
    SendMouse(header, QEvent::MouseButtonRelease, {120, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(table.cursor().shape(), Qt::ArrowCursor);
    SendMouse(header, QEvent::MouseMove, {2, 10}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(table.cursor().shape(), Qt::ArrowCursor);
    SendMouse(header, QEvent::MouseMove, {2, 10}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(table.LeftMargin(), 120);
}

// Right-clicking the column header pops the Show/Hide menu; in a dialog it
// has no tear-off handle. Unchecking an item hides its column.
TEST_F(MV_TableTest, ColumnMenuInADialog)
{
    QDialog dialog;
    auto* inner = new MV_Table(&dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(inner);
    const QList<MV_TableRowConfig*> rows = RowConfigs(2);
    MV_TableSetRowConfigs(*inner, &rows);
    MV_TableShowRows(*inner, Names({0, 1}));
    const QList<MV_TableColumnConfig*> columns = ColumnConfigs(3);
    MV_TableSetColumnConfigs(*inner, &columns);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QStringList texts;
    bool tearOff = true;
    ModalAnswer::Next([&texts, &tearOff](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        tearOff = menu->isTearOffEnabled();
        for (QAction* action : menu->actions()) {
            texts.append(action->text());
            EXPECT_TRUE(action->isChecked());
        }
        menu->actions().at(1)->trigger();
        menu->close();
    });
    const QPoint point(inner->horizontalHeader()->sectionViewportPosition(0) + 5, 5);
    SendMouse(inner->horizontalHeader()->viewport(), QEvent::MouseButtonRelease, point, Qt::RightButton,
              Qt::NoButton);
    ASSERT_TRUE(QTest::qWaitFor([&texts] { return !texts.isEmpty(); }));
    EXPECT_FALSE(tearOff);
    EXPECT_EQ(texts, (QStringList{"Col 0", "Col 1", "Col 2"}));
    EXPECT_TRUE(inner->isColumnHidden(1));
    EXPECT_FALSE(MV_PropertyShow(*inner->ColumnConfigs().at(1)));
    EXPECT_EQ(inner->currentRow(), 0);

    EXPECT_TRUE(table.ColumnMenu()->isTearOffEnabled());
    MV_TableSetColumnShown(table, 2, false);
    MV_TableRebuildColumnMenu(table);
    EXPECT_FALSE(table.ColumnMenu()->actions().at(2)->isChecked());
    EXPECT_EQ(table.ColumnMenu()->actions().at(2)->data().toInt(), 2);
}

// The menu's checks follow every show and hide, not only those made through
// it: a column hidden by the program shows unchecked, and one click shows it
// again.
TEST_F(MV_TableTest, ColumnMenuChecksFollowTheProgramsShowAndHide)
{
    const auto checks = [this] {
        QList<bool> checked;
        for (const QAction* action : table.ColumnMenu()->actions()) {
            checked.append(action->isChecked());
        }
        return checked;
    };
    table.hideColumn(1);
    EXPECT_EQ(checks(), (QList<bool>{true, false, true}));
    MV_TableSetColumnShown(table, 1, true);
    EXPECT_EQ(checks(), (QList<bool>{true, true, true}));
    table.hideColumn(-1);
    EXPECT_EQ(checks(), (QList<bool>{false, false, false}));
    table.showColumn(-1);
    EXPECT_EQ(checks(), (QList<bool>{true, true, true}));
    table.horizontalHeader()->moveSection(0, 2);
    table.hideColumn(2);
    EXPECT_TRUE(table.isColumnHidden(0));
    EXPECT_EQ(checks(), (QList<bool>{true, true, false}));
    table.ColumnMenu()->actions().at(2)->trigger();
    EXPECT_FALSE(table.isColumnHidden(0));
    EXPECT_TRUE(MV_PropertyShow(Column(0)));
    EXPECT_EQ(checks(), (QList<bool>{true, true, true}));
}

// A column the user drags to another place sorts the column menu again from
// the event loop, where an exception let out ends the program: a sorting
// that runs out of memory, at any of the table's own allocations, lets none
// out and leaves the menu with an item for every column.
TEST_F(MV_TableTest, AMovedColumnWhoseMenuRunsOutOfMemoryLetsNoExceptionOutAndKeepsTheMenu)
{
    // Called through the table's own dispatch: under a signal of Qt's, the
    // table's allocations would count as Qt's.
    const int moved = table.metaObject()->indexOfMethod("slot_columnPositionChanged(int,int,int)");
    ASSERT_GE(moved, 0);
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        int section = 0;
        int from = 0;
        int to = 2;
        void* arguments[] = {nullptr, &section, &from, &to};
        const OwnAllocationFailure failure = WithOwnAllocationFailing(
            number, [&] { table.qt_metacall(QMetaObject::InvokeMetaMethod, moved, arguments); });
        EXPECT_FALSE(failure.thrown);
        EXPECT_EQ(table.ColumnMenu()->actions().size(), 3);
        if (!failure.reached) {
            break;
        }
    }
}

// A removed column leaves the menu, and an item whose label no column
// carries any more (the language changed, the menu not yet rebuilt) changes
// nothing: it must not pass for "every column".
TEST_F(MV_TableTest, AMenuItemWithoutItsColumnHidesNothing)
{
    const auto texts = [this] {
        QStringList found;
        for (const QAction* action : table.ColumnMenu()->actions()) {
            found.append(action->text());
        }
        return found;
    };
    table.removeColumn(1);
    EXPECT_EQ(texts(), (QStringList{"Col 0", "Col 2"}));
    MV_SetPropertyText(Column(0), QStringLiteral("Renamed"));
    MV_TableRebuildColumnMenu(table);
    // Unchecked it would hide both columns, checked show the hidden one.
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked);
        MV_TableSetColumnShown(table, 1, !checked);
        QAction* renamed = table.ColumnMenu()->actions().at(0);
        ASSERT_EQ(renamed->text(), QStringLiteral("Renamed"));
        renamed->setChecked(!checked);
        renamed->trigger();
        EXPECT_FALSE(table.isColumnHidden(0));
        EXPECT_EQ(table.isColumnHidden(1), checked);
        EXPECT_EQ(MV_PropertyShow(Column(1)), !checked);
    }
    MV_TableSetColumnShown(table, 1, true);
    MV_TableSetColumnLabel(table, 0, QStringLiteral("Renamed"));
    table.ColumnMenu()->actions().at(0)->trigger();
    EXPECT_TRUE(table.isColumnHidden(0));
    EXPECT_FALSE(table.isColumnHidden(1));
}

TEST_F(MV_TableTest, ColumnTooltipsFollowTheMouse)
{
    MV_Table::columnTooltips = true;
    QWidget* header = table.horizontalHeader()->viewport();
    SendMouse(header, QEvent::MouseMove, {table.horizontalHeader()->sectionViewportPosition(1) + 5, 5},
              Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(table.horizontalHeader()->toolTip(), QStringLiteral("<b>c1</b><br>"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(header, &leave);
    EXPECT_TRUE(table.horizontalHeader()->toolTip().isEmpty());
    table.ColumnMenu()->actions().at(2)->hover();
    EXPECT_EQ(table.ColumnMenu()->toolTip(), QStringLiteral("<b>c2</b><br>"));
    MV_Table::columnTooltips = false;
    table.ColumnMenu()->actions().at(0)->hover();
    EXPECT_TRUE(table.ColumnMenu()->toolTip().isEmpty());
    SendMouse(header, QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(table.horizontalHeader()->toolTip().isEmpty());
}

// Hiding and showing pass through the size 0 and keep the sizes stored.
TEST_F(MV_TableTest, WidthsAndHeightsGoIntoTheConfigurations)
{
    table.hideRow(3);
    table.showRow(3);
    table.hideColumn(1);
    table.showColumn(1);
    EXPECT_EQ(MV_PropertyHeight(Row(3)), 20);
    EXPECT_EQ(MV_PropertyWidth(Column(1)), 100);
    table.setColumnWidth(1, 123);
    EXPECT_EQ(MV_PropertyWidth(Column(1)), 123);
    table.setRowHeight(2, 31);
    EXPECT_EQ(MV_PropertyHeight(Row(2)), 31);
    table.item(0, 0)->setText(QStringLiteral("a rather long text in the first column"));
    table.adjustColumn(0);
    table.resizeColumnToContents(2);
    const int fitted = table.columnWidth(2);
    table.adjustColumn(2);
    EXPECT_EQ(table.columnWidth(2), fitted + 15);
    EXPECT_EQ(MV_PropertyWidth(Column(2)), fitted + 15);
    EXPECT_GT(MV_PropertyWidth(Column(0)), 100);
}

// A hidden column is fitted to its content as a shown one is: it shows
// again at that width, which its configuration carries.
TEST_F(MV_TableTest, AHiddenColumnAdjustedShowsAgainFitted)
{
    for (const int adjusted : {-1, 2}) {
        SCOPED_TRACE(adjusted);
        const QString text = QStringLiteral("a rather long text for column %1").arg(adjusted);
        table.item(0, 1)->setText(text);
        table.item(0, 2)->setText(text);
        table.hideColumn(2);
        table.adjustColumn(adjusted);
        table.adjustColumn(1);
        table.showColumn(2);
        EXPECT_GT(table.columnWidth(1), 100);
        EXPECT_EQ(table.columnWidth(2), table.columnWidth(1));
        EXPECT_EQ(MV_PropertyWidth(Column(2)), table.columnWidth(2));
    }
}

// A hidden column is fitted as Qt fits a shown one: to its header's text
// too, and to no less than the least width a section of the header takes.
TEST_F(MV_TableTest, AHiddenColumnAdjustedTakesTheWidthOfAShownOne)
{
    struct Case
    {
        QString label;
        QString text;
        int headerPoints;
    };
    const QList<Case> cases = {
        {QStringLiteral("A label far longer than the text of its column"), QStringLiteral("x"), 0},
        {QStringLiteral("C"), QString(), 30}};
    for (const Case& fit : cases) {
        SCOPED_TRACE(fit.label.toStdString());
        QList<MV_TableColumnConfig*> columns = ColumnConfigs(2);
        columns.append(new MV_TableColumnConfig(Z_String("c2"), fit.label));
        MV_TableSetColumnConfigs(table, &columns);
        if (fit.headerPoints > 0) {
            QFont font = table.horizontalHeader()->font();
            font.setPointSize(fit.headerPoints);
            table.horizontalHeader()->setFont(font);
        }
        for (int row = 0; row < 5; ++row) {
            table.item(row, 2)->setText(fit.text);
        }
        table.adjustColumn(2);
        const int shown = table.columnWidth(2);
        table.hideColumn(2);
        table.adjustColumn(2);
        table.showColumn(2);
        EXPECT_EQ(table.columnWidth(2), shown);
        EXPECT_EQ(MV_PropertyWidth(Column(2)), shown);
    }
}

TEST_F(MV_TableTest, SwapKeepsHeadersWithTheirRows)
{
    table.swapRows(1, 4, false);
    EXPECT_EQ(MV_TableRowLabel(table, 1), QStringLiteral("Row 4"));
    EXPECT_EQ(MV_TableRowLabel(table, 4), QStringLiteral("Row 1"));
    EXPECT_EQ(table.item(1, 0)->text(), QStringLiteral("4.0"));
    EXPECT_EQ(MV_PropertyPos(Row(1)), 4);
    EXPECT_EQ(MV_PropertyPos(Row(4)), 1);
    EXPECT_EQ(MV_TableRowNameAt(table, 1), QStringLiteral("r4"));
}

// A swap moves whole rows: each configuration finds its row hidden or shown
// as it says, and with its height; the shown row is reached, the hidden one
// stepped over. Swapped back, everything is as it was.
TEST_F(MV_TableTest, SwappedRowsKeepTheirHiddenStateAndHeight)
{
    struct Case
    {
        int row1, row2;
        QList<int> hidden;
    };
    const auto agree = [this] {
        for (int index = 0; index < 5; ++index) {
            const int row = MV_PropertyPos(Row(index));
            ASSERT_EQ(table.isRowHidden(row), !MV_PropertyShow(Row(index))) << "r" << index << " at " << row;
            ASSERT_EQ(MV_TableRowLabel(table, row), MV_PropertyLabel(Row(index)));
            ASSERT_EQ(table.item(row, 0)->text(), QStringLiteral("%1.0").arg(index));
            ASSERT_EQ(table.rowHeight(row), table.isRowHidden(row) ? 0 : 21 + index);
        }
    };
    for (int row = 0; row < 5; ++row) {
        table.setRowHeight(row, 21 + row);
    }
    for (const Case& test : {Case{1, 4, {1}}, Case{1, 4, {4}}, Case{0, 2, {0, 2}}, Case{3, 3, {3}}}) {
        SCOPED_TRACE(testing::Message() << test.row1 << " with " << test.row2);
        table.showRow(-1);
        for (const int row : test.hidden) {
            table.hideRow(row);
        }
        table.swapRows(test.row1, test.row2, false);
        agree();
        const int shown = test.hidden.contains(test.row1) ? test.row1 : test.row2;
        if (!table.isRowHidden(shown)) {
            table.setCurrentCell(shown, 0);
            EXPECT_EQ(Current(), (MV_Table::Cell{shown, 0}));
        }
        table.swapRows(test.row1, test.row2, false);
        agree();
        EXPECT_EQ(MV_PropertyPos(Row(test.row1)), test.row1);
    }
}

// The current cell and the way back go with their row, as in a sort: left
// at their place they would stand on the other row's data, on a hidden row
// when that row was hidden, and a step onto a row without a configuration
// would come back there.
TEST_F(MV_TableTest, ASwapTakesTheCurrentCellAlong)
{
    struct Case
    {
        int current;
        int row1, row2;
        int expected;
    };
    const ModelCheck check(table.model());
    for (const Case& test : {Case{1, 1, 4, 4}, Case{1, 4, 1, 4}, Case{4, 1, 4, 1}, Case{0, 1, 4, 0}}) {
        SCOPED_TRACE(testing::Message()
                     << "current " << test.current << ", " << test.row1 << " with " << test.row2);
        const QList<MV_TableRowConfig*> rows = RowConfigs(5);
        MV_TableSetRowConfigs(table, &rows);
        MV_TableShowRows(table, Names({0, 1, 2, 3, 4}));
        for (int row = 0; row < 5; ++row) {
            table.setItem(row, 2, new QTableWidgetItem(QStringLiteral("%1.2").arg(row)));
        }
        table.hideRow(test.current == 4 ? 1 : 4);
        table.setCurrentCell(test.current, 2);
        ASSERT_EQ(Current(), (MV_Table::Cell{test.current, 2}));
        table.swapRows(test.row1, test.row2, false);
        EXPECT_EQ(Current(), (MV_Table::Cell{test.expected, 2}));
        EXPECT_FALSE(table.isRowHidden(table.currentRow()));
        ASSERT_NE(table.currentItem(), nullptr);
        EXPECT_EQ(table.currentItem()->text(), QStringLiteral("%1.2").arg(test.current));
        EXPECT_EQ(table.LastValidCell(), (MV_Table::Cell{test.expected, 2}));
        // A row without a configuration sends the user back to the cell left.
        table.setRowCount(6);
        table.QTableWidget::setCurrentCell(5, 2);
        EXPECT_EQ(Current(), (MV_Table::Cell{test.expected, 2}));
    }
    EXPECT_EQ(check.Faults(), "");
}

// What the user typed into a cell of a swapped row goes with the row, as
// the current cell does: the editor left at its place took the other row's
// value and the text typed was lost.
TEST_F(MV_TableTest, ASwapTakesAnEditAlong)
{
    struct Case
    {
        int edited;
        int row1, row2;
        int expected;
    };
    for (const Case& test : {Case{1, 1, 4, 4}, Case{1, 4, 1, 4}, Case{4, 1, 4, 1}, Case{0, 1, 4, 0}}) {
        SCOPED_TRACE(testing::Message()
                     << "editing " << test.edited << ", " << test.row1 << " with " << test.row2);
        for (int row = 0; row < 5; ++row) {
            table.setItem(row, 1, new QTableWidgetItem(QStringLiteral("%1.1").arg(row)));
        }
        table.setCurrentCell(test.edited, 1);
        table.editItem(table.currentItem());
        auto* editor = qobject_cast<QLineEdit*>(table.indexWidget(table.currentIndex()));
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("typed"));
        table.swapRows(test.row1, test.row2, false);
        editor = qobject_cast<QLineEdit*>(table.indexWidget(table.model()->index(test.expected, 1)));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), QStringLiteral("typed"));
        EXPECT_EQ(Current(), (MV_Table::Cell{test.expected, 1}));
        // The editor hands its text over from the event loop.
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(table.item(test.expected, 1)->text(), QStringLiteral("typed"));
        const int other = test.expected == test.row1 ? test.row2 : test.row1;
        const int otherWas = test.edited == test.row1 ? test.row2 : test.row1;
        if (test.edited == test.row1 || test.edited == test.row2) {
            EXPECT_EQ(table.item(other, 1)->text(), QStringLiteral("%1.1").arg(otherWas));
        }
    }
}

// The selection goes with its rows as the current cell does: left at its
// place it would mark the other row's data, and the cell the user works on
// would be no longer among the selected ones.
TEST_F(MV_TableTest, ASwapTakesTheSelectionAlongWithTheCurrentCell)
{
    struct Case
    {
        int current;
        int row1, row2;
        QList<std::pair<int, int>> alsoSelected;
    };
    const ModelCheck check(table.model());
    for (const Case& test : {Case{1, 1, 4, {{1, 0}}}, Case{4, 1, 4, {{1, 2}, {2, 1}}},
                             Case{0, 3, 0, {{3, 0}, {3, 1}, {3, 2}}}, Case{2, 0, 4, {{0, 1}, {4, 0}}}}) {
        SCOPED_TRACE(testing::Message()
                     << "current " << test.current << ", " << test.row1 << " with " << test.row2);
        table.setCurrentCell(test.current, 2);
        ASSERT_EQ(Current(), (MV_Table::Cell{test.current, 2}));
        for (const auto& [row, column] : test.alsoSelected) {
            table.selectionModel()->select(table.model()->index(row, column), QItemSelectionModel::Select);
        }
        QStringList before;
        for (const QTableWidgetItem* item : table.selectedItems()) {
            before.append(item->text());
        }
        before.sort();
        ASSERT_EQ(before.size(), test.alsoSelected.size() + 1);
        table.swapRows(test.row1, test.row2, false);
        QStringList after;
        for (const QTableWidgetItem* item : table.selectedItems()) {
            after.append(item->text());
        }
        after.sort();
        EXPECT_EQ(after, before);
        ASSERT_NE(table.currentItem(), nullptr);
        EXPECT_TRUE(table.currentItem()->isSelected());
        table.swapRows(test.row1, test.row2, false);
    }
    EXPECT_EQ(check.Faults(), "");
}

// A row number outside the table swaps nothing: the other row keeps its
// items, label, height and configuration.
TEST_F(MV_TableTest, ASwapWithARowOutsideChangesNothing)
{
    table.setRowHeight(1, 33);
    for (const int outside : {5, -1, 40}) {
        SCOPED_TRACE(outside);
        table.swapRows(1, outside, false);
        table.swapRows(outside, 1, false);
        ASSERT_NE(table.item(1, 2), nullptr);
        EXPECT_EQ(table.item(1, 2)->text(), QStringLiteral("1.2"));
        EXPECT_EQ(MV_TableRowLabel(table, 1), QStringLiteral("Row 1"));
        EXPECT_EQ(table.rowHeight(1), 33);
        EXPECT_EQ(MV_PropertyPos(Row(1)), 1);
        EXPECT_EQ(table.rowCount(), 5);
    }
}

// The sort moves whole rows: configurations follow their items; a row
// without items takes a row left over.
TEST_F(MV_TableTest, SortMovesTheConfigurationsWithTheirRows)
{
    SetSortKeys(1, {"d", "b", "e", "a", "c"});
    delete table.takeItem(2, 0);
    delete table.takeItem(2, 1);
    delete table.takeItem(2, 2);
    table.hideRow(4);
    table.sortColumn(1, true, false);
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(MV_TableRowLabels(table), (QStringList{"Row 3", "Row 1", "Row 4", "Row 0", "Row 2"}));
    EXPECT_EQ(MV_PropertyPos(Row(3)), 0);
    EXPECT_EQ(MV_PropertyPos(Row(2)), 4);
    EXPECT_TRUE(table.isRowHidden(2));
    EXPECT_FALSE(table.isRowHidden(4));
    EXPECT_EQ(table.item(0, 0)->text(), QStringLiteral("3.0"));
}

// With Qt's sorting on, the sort indicator itself sorts the items: the rows
// as they were before it are the ones whose labels, hidden state and
// configurations go with their items.
TEST_F(MV_TableTest, ASortWithQtsSortingOnMovesTheRowsWhole)
{
    table.setSortingEnabled(true);
    table.hideRow(1);
    for (const bool ascending : {false, true}) {
        SCOPED_TRACE(ascending);
        table.sortColumn(0, ascending, true);
        for (int row = 0; row < 5; ++row) {
            const QString origin = table.item(row, 0)->text().left(1);
            EXPECT_EQ(origin, QString::number(ascending ? row : 4 - row));
            EXPECT_EQ(MV_TableRowLabel(table, row), QStringLiteral("Row ") + origin) << row;
            EXPECT_EQ(MV_TableRowNameAt(table, row), QStringLiteral("r") + origin) << row;
            EXPECT_EQ(table.isRowHidden(row), origin == QLatin1String("1")) << row;
        }
    }
}

// A row without a configuration goes with its items and its label too: the
// rows left over for the configurations of empty rows are the empty rows,
// never one holding another row's items.
TEST_F(MV_TableTest, SortLeavesEveryLabelWithItsRow)
{
    table.setRowCount(6);
    MV_TableSetRowLabel(table, 5, QStringLiteral("Loose"));
    for (int column = 0; column < 3; ++column) {
        table.setItem(5, column, new QTableWidgetItem(QStringLiteral("5.%1").arg(column)));
        delete table.takeItem(2, column);
    }
    table.item(5, 1)->setText(QStringLiteral("0.0"));
    table.sortColumn(1, true, false);
    const QStringList labels{"Loose", "Row 0", "Row 1", "Row 3", "Row 4", "Row 2"};
    EXPECT_EQ(MV_TableRowLabels(table), labels);
    for (int row = 0; row < 5; ++row) {
        const QString origin =
            labels.at(row).back() == QLatin1Char('e') ? QStringLiteral("5") : labels.at(row).back();
        EXPECT_EQ(table.item(row, 0)->text(), origin + QStringLiteral(".0")) << row;
    }
    EXPECT_EQ(table.item(5, 0), nullptr);
    EXPECT_EQ(MV_PropertyPos(Row(2)), 5);
    MV_TableHideRows(table, {QStringLiteral("r2")});
    EXPECT_TRUE(table.isRowHidden(5));
    EXPECT_FALSE(table.isRowHidden(0));
}

// Configurations changed in place (restored from the settings) are applied
// by giving the table its own lists: it keeps them and follows them.
TEST_F(MV_TableTest, ItsOwnConfigurationsGivenBackAreAppliedAndKept)
{
    MV_SetPropertyText(Row(3), QStringLiteral("Third"));
    MV_TableSetRowConfigs(table, &table.RowConfigs());
    ASSERT_EQ(table.rowCount(), 5);
    ASSERT_EQ(table.RowConfigs().size(), 5);
    EXPECT_EQ(MV_TableRowNames(table), Names({0, 1, 2, 3, 4}));
    EXPECT_EQ(MV_TableRowLabels(table), (QStringList{"Row 0", "Row 1", "Row 2", "Third", "Row 4"}));
    MV_TableShowRows(table, Names({3}));
    EXPECT_FALSE(table.isRowHidden(3));

    MV_SetPropertyShow(Column(1), false);
    MV_SetPropertyWidth(Column(2), 77);
    MV_SetPropertyText(Column(0), QStringLiteral("First"));
    MV_TableSetColumnConfigs(table, &table.ColumnConfigs());
    ASSERT_EQ(table.columnCount(), 3);
    ASSERT_EQ(table.ColumnConfigs().size(), 3);
    EXPECT_EQ(MV_TableColumnLabels(table), (QStringList{"First", "Col 1", "Col 2"}));
    EXPECT_TRUE(table.isColumnHidden(1));
    EXPECT_EQ(table.columnWidth(2), 77);
    EXPECT_EQ(table.ColumnMenu()->actions().size(), 3);
    EXPECT_FALSE(table.ColumnMenu()->actions().at(1)->isChecked());
}

// Qt's view keeps merged cells in place while a sort or a swap moves the
// items: a block goes with its rows, and one whose rows are parted ends,
// so that no block covers another row's cells.
TEST_F(MV_TableTest, MergedCellsGoWithTheirRows)
{
    const auto block = [this](int row, int column) {
        return std::pair(table.rowSpan(row, column), table.columnSpan(row, column));
    };
    SetSortKeys(2, {"d", "a", "e", "b", "c"});
    table.setSpan(1, 0, 1, 2);
    table.setSpan(3, 0, 2, 1);
    // Rows 1, 3, 4 become 0, 1, 2.
    table.sortColumn(2, true, false);
    EXPECT_EQ(table.item(0, 0)->text(), QStringLiteral("1.0"));
    EXPECT_EQ(block(0, 0), std::pair(1, 2));
    EXPECT_EQ(block(1, 0), std::pair(2, 1));
    EXPECT_EQ(block(3, 0), std::pair(1, 1));
    EXPECT_EQ(block(4, 0), std::pair(1, 1));
    // Descending, the two-row block's rows come apart: 1 and 2 become 3 and 2.
    table.sortColumn(2, false, false);
    EXPECT_EQ(table.item(4, 0)->text(), QStringLiteral("1.0"));
    EXPECT_EQ(block(4, 0), std::pair(1, 2));
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(block(row, 0), std::pair(1, 1)) << row;
    }

    table.setSpan(2, 2, 2, 1);
    table.swapRows(4, 0, false);
    EXPECT_EQ(block(0, 0), std::pair(1, 2));
    EXPECT_EQ(block(4, 0), std::pair(1, 1));
    EXPECT_EQ(block(2, 2), std::pair(2, 1));
    table.swapRows(3, 1, false);
    EXPECT_EQ(block(2, 2), std::pair(1, 1));
    EXPECT_EQ(block(3, 2), std::pair(1, 1));
    EXPECT_EQ(block(0, 0), std::pair(1, 2));
    table.swapRows(0, 0, false);
    EXPECT_EQ(block(0, 0), std::pair(1, 2));
}

// Qt takes a block that runs past the last row; a sort read the places of
// the rows it names below the table.
TEST_F(MV_TableTest, ABlockPastTheLastRowGoesWithItsRowInASort)
{
    table.setSpan(4, 0, 3, 1);
    table.sortColumn(2, false, false);
    EXPECT_EQ(table.item(0, 0)->text(), QStringLiteral("4.0"));
    EXPECT_EQ(table.rowSpan(0, 0), 3);
    EXPECT_EQ(table.rowSpan(4, 0), 1);
}

// The rows below the table that a block past the last row takes along
// become rows of the table where a sort moves it up, rows another block
// may cover after the sort: Qt's view keeps both blocks over those cells,
// and the next removal or insertion of a row crashed it. The block that
// would cover another's cells ends, as a block whose rows the sort parts.
TEST_F(MV_TableTest, ABlockPastTheLastRowCoversNoOtherBlockAfterASort)
{
    SetSortKeys(2, {"d", "b", "c", "e", "a"});
    table.setSpan(1, 0, 2, 1);
    table.setSpan(4, 0, 3, 1);
    // Rows 4, 1, 2 become 0, 1, 2.
    table.sortColumn(2, true, false);
    ASSERT_EQ(table.item(0, 0)->text(), QStringLiteral("4.0"));
    EXPECT_EQ(table.rowSpan(0, 0), 1);
    EXPECT_EQ(table.rowSpan(1, 0), 2);
    table.insertRow(1);
    while (table.rowCount() > 0) {
        table.removeRow(0);
    }
}

// Names and header labels reach the same rows, whatever swaps and sorts
// moved them.
TEST_F(MV_TableTest, NameAndLabelLookUpsAgreeAfterRandomMoves)
{
    QRandomGenerator random(63);
    for (int step = 0; step < 40; ++step) {
        if (random.bounded(2) == 0) {
            table.swapRows(random.bounded(5), random.bounded(5), false);
        } else {
            for (int row = 0; row < 5; ++row) {
                table.item(row, 2)->setText(QString::number(random.bounded(1000)));
            }
            table.sortColumn(2, random.bounded(2) == 0, true);
        }
        for (int row = 0; row < 5; ++row) {
            const QString name = QStringLiteral("r%1").arg(row);
            ASSERT_EQ(MV_TableRowIndex(table, name, false),
                      MV_TableRowIndex(table, QStringLiteral("Row %1").arg(row), true))
                << "step " << step;
            ASSERT_EQ(MV_TableRowNameAt(table, MV_TableRowIndex(table, name, false)), name);
        }
    }
}

// A removal renumbers nothing, so the configurations of the rows below it
// carry the number of the row under theirs: a sort that gave each row the
// label and the hidden state of the configuration carrying its old number
// showed the rows below the removal under their neighbours' labels, and
// hid a row the user left shown while showing the one the user hid. The
// labels and hidden rows go with their items, as without a removal.
TEST_F(MV_TableTest, ASortAfterARemovalLeavesLabelsAndHiddenRowsWithTheirItems)
{
    table.hideRow(2);
    table.removeRow(0);
    for (const bool ascending : {false, true}) {
        SCOPED_TRACE(ascending);
        table.sortColumn(0, ascending, true);
        for (int row = 0; row < table.rowCount(); ++row) {
            const QString origin = table.item(row, 0)->text().left(1);
            EXPECT_EQ(MV_TableRowLabel(table, row), QStringLiteral("Row ") + origin) << row;
            EXPECT_EQ(table.isRowHidden(row), origin == QLatin1String("2")) << row;
        }
    }
}

TEST_F(MV_TableTest, RemovingARowRenumbersNothing)
{
    table.removeRow(2);
    EXPECT_EQ(table.RowConfigs().size(), 4);
    EXPECT_EQ(MV_PropertyPos(Row(2)), 3);
    EXPECT_EQ(MV_TableRowByPos(table, 2), nullptr);
    EXPECT_EQ(MV_TableRowLabels(table), (QStringList{"Row 0", "Row 1", "Row 3", "Row 4"}));
    table.removeColumn(0);
    EXPECT_EQ(table.ColumnConfigs().size(), 2);
    EXPECT_EQ(MV_PropertyPos(Column(0)), 1);
}

// After a removal the configuration of the last row or column carries a
// place past the table's end: a move onto it, asked for or made by an arrow
// stepping over a span, is no move, and the current cell stays where it was.
TEST_F(MV_TableTest, AMovePastTheEndAfterARemovalKeepsTheCurrentCell)
{
    table.removeRow(1);
    table.removeColumn(0);
    const struct
    {
        MV_Table::Cell from;
        MV_Table::Cell to;
    } cases[] = {
        {{3, 1}, {4, 1}},
        {{2, 1}, {2, 2}},
    };
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE(testing::Message() << to.row << ", " << to.column);
        table.setCurrentCell(from.row, from.column);
        ASSERT_EQ(Current(), from);
        table.setCurrentCell(to.row, to.column);
        EXPECT_EQ(Current(), from);
        EXPECT_EQ(table.LastValidCell(), from);
    }
    table.setSpan(2, 1, 2, 1);
    table.setCurrentCell(2, 1);
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(Current(), (MV_Table::Cell{2, 1}));
}

// A moved column can put the anchor of a span between two columns of the
// span; with the anchor's column hidden, entering the span looks for a shown
// column from the anchor, lands on the span's other side and is sent back to
// the anchor again.
TEST_F(MV_TableTest, ASpanWhoseHiddenAnchorLiesBetweenItsColumnsIsEnteredOnce)
{
    table.horizontalHeader()->moveSection(0, 1);
    table.setSpan(0, 0, 1, 3);
    table.hideColumn(1);
    table.setCurrentCell(1, 2);
    ASSERT_EQ(Current(), (MV_Table::Cell{1, 2}));
    table.setCurrentCell(0, 2);
    EXPECT_EQ(Current().row, 0);
    EXPECT_TRUE(MV_TableCurrentCellValid(table, Current().row, Current().column));
}

// After the user moves a column, "pos", show and hide, widths and labels
// follow the places the user sees.
TEST_F(MV_TableTest, AMovedColumnKeepsFollowingWhatTheUserSees)
{
    table.horizontalHeader()->moveSection(0, 2);
    EXPECT_EQ(MV_TableColumnLabels(table), (QStringList{"Col 1", "Col 2", "Col 0"}));
    EXPECT_EQ(MV_PropertyPos(Column(0)), 2);
    EXPECT_EQ(MV_PropertyPos(Column(1)), 0);
    EXPECT_EQ(MV_TableColumnIndex(table, QStringLiteral("c0"), false), 2);
    EXPECT_EQ(MV_TableColumnIndex(table, QStringLiteral("Col 0"), true), 2);
    EXPECT_EQ(table.ColumnMenu()->actions().last()->text(), QStringLiteral("Col 0"));
    table.hideColumn(2);
    EXPECT_TRUE(table.isColumnHidden(0));
    EXPECT_FALSE(MV_PropertyShow(Column(0)));
    table.showColumn(2);
    table.setColumnWidth(0, 140);
    EXPECT_EQ(MV_PropertyWidth(Column(0)), 140);
    const QPoint point(table.horizontalHeader()->sectionViewportPosition(0) + 3, 3);
    EXPECT_EQ(MV_TableColumnAt(table, point), &Column(0));
    table.setCurrentCell(1, 2);
    EXPECT_EQ(table.currentColumn(), 0);
    EXPECT_EQ(Current(), (MV_Table::Cell{1, 2}));
}

TEST_F(MV_TableTest, SelectionOfConfiguredCells)
{
    EXPECT_FALSE(MV_TableIsCellSelected(table, 0, 0, true));
    table.hideRow(1);
    MV_SelectConfiguredCells(table, false);
    EXPECT_TRUE(MV_TableIsCellSelected(table, 0, 2, false));
    EXPECT_FALSE(MV_TableIsCellSelected(table, 1, 0, false));
    MV_SelectConfiguredCells(table, true);
    EXPECT_TRUE(MV_TableIsCellSelected(table, 4, 2, false));
    EXPECT_TRUE(MV_TableIsCellSelected(table, 1, 1, false));
    ASSERT_EQ(table.selectedRanges().size(), 1);
    EXPECT_EQ(table.selectedRanges().first().bottomRow(), 4);
    EXPECT_EQ(table.selectedRanges().first().rightColumn(), 2);
    table.setCurrentCell(3, 1);
    table.clearSelection();
    table.setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 0), true);
    EXPECT_TRUE(MV_TableIsCellSelected(table, 3, 1, true));
    EXPECT_FALSE(MV_TableIsCellSelected(table, 3, 1, false));
}

TEST_F(MV_TableTest, RowsAndColumnsByNameAndPlace)
{
    MV_TableEnableRows(table, {QStringLiteral("r1")}, false);
    EXPECT_FALSE(table.item(1, 2)->flags().testFlag(Qt::ItemIsEnabled));
    EXPECT_TRUE(table.item(0, 2)->flags().testFlag(Qt::ItemIsEnabled));
    MV_TableEnableRows(table, {QStringLiteral("r1")}, true);
    EXPECT_TRUE(table.item(1, 2)->flags().testFlag(Qt::ItemIsEnabled));
    MV_TableAddRow(table, new MV_TableRowConfig("extra", QStringLiteral("Extra")));
    MV_TableAddRow(table, nullptr);
    EXPECT_EQ(table.rowCount(), 6);
    EXPECT_EQ(MV_TableRowIndex(table, QStringLiteral("extra"), false), 5);
    MV_TableAddColumnByName(table, QStringLiteral("c9"));
    EXPECT_EQ(MV_TableColumnLabel(table, 3), QStringLiteral("c9"));
    EXPECT_EQ(table.ColumnMenu()->actions().size(), 4);
    EXPECT_EQ(MV_TableColumnByText(table, QStringLiteral("Col 1"), true), &Column(1));
    EXPECT_EQ(MV_TableColumnByText(table, QStringLiteral("c1"), false), &Column(1));
    EXPECT_EQ(MV_TableColumnByText(table, QStringLiteral("c1"), true), nullptr);
    EXPECT_EQ(MV_TableRowByName(table, QStringLiteral("r3")), &Row(3));
    EXPECT_EQ(MV_TableRowIndex(table, QStringLiteral("none"), true), -1);
    MV_SetPropertyText(Row(0), QStringLiteral("First"));
    MV_TableRefreshRowLabels(table);
    EXPECT_EQ(MV_TableRowLabel(table, 0), QStringLiteral("First"));
    const QPoint point(5, table.verticalHeader()->sectionViewportPosition(2) + 3);
    EXPECT_EQ(MV_TableRowAt(table, point), &Row(2));
}

// A column whose width is still unknown takes the width the header gives
// it; replacing the columns keeps the current row.
TEST_F(MV_TableTest, ReplacedColumnsArePlacedByTheirConfigurations)
{
    table.setCurrentCell(3, 2);
    QList<MV_TableColumnConfig*> columns = ColumnConfigs(2);
    MV_SetPropertyWidth(*columns.at(0), 55);
    MV_SetPropertyShow(*columns.at(1), false);
    MV_SetPropertyPos(*columns.at(0), 1);
    MV_SetPropertyPos(*columns.at(1), 0);
    MV_TableSetColumnConfigs(table, &columns);
    MV_TableSetColumnConfigs(table, nullptr);
    EXPECT_EQ(table.columnCount(), 2);
    EXPECT_EQ(MV_TableColumnLabels(table), (QStringList{"Col 1", "Col 0"}));
    EXPECT_EQ(table.columnWidth(1), 55);
    EXPECT_TRUE(table.isColumnHidden(0));
    EXPECT_EQ(Current(), (MV_Table::Cell{3, 1}));

    auto* unknown = new MV_TableColumnConfig("u", Z_Property(Z_String("bare")));
    unknown->AddProperty("width", static_cast<int32_t>(-1));
    QList<MV_TableColumnConfig*> one{unknown};
    MV_TableSetColumnConfigs(table, &one);
    EXPECT_EQ(MV_PropertyWidth(*unknown), table.columnWidth(0));
    EXPECT_GT(MV_PropertyWidth(*unknown), 0);
}

// Each column's width goes into its own configuration: placed under the
// label its place had, it would go into the configuration of that label.
TEST_F(MV_TableTest, ReplacedColumnsKeepEachTheirWidth)
{
    QList<MV_TableColumnConfig*> columns = ColumnConfigs(3);
    const QList<int> widths{55, 80, 65};
    const QList<int> places{1, 2, 0};
    for (int index = 0; index < 3; ++index) {
        MV_SetPropertyWidth(*columns.at(index), widths.at(index));
        MV_SetPropertyPos(*columns.at(index), places.at(index));
    }
    MV_TableSetColumnConfigs(table, &columns);
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(MV_PropertyWidth(Column(index)), widths.at(index)) << index;
        EXPECT_EQ(table.columnWidth(places.at(index)), widths.at(index)) << index;
        EXPECT_EQ(MV_TableColumnLabel(table, places.at(index)), MV_PropertyLabel(Column(index)));
    }
}

// Removing a column renumbers nothing, so the last configuration may carry
// the number of columns as its place: its menu item hides, shows and
// explains its column like any other.
TEST_F(MV_TableTest, TheMenuItemOfTheLastColumnWorksAfterARemoval)
{
    table.removeColumn(1);
    ASSERT_EQ(MV_PropertyPos(Column(1)), table.columnCount());
    QAction* last = table.ColumnMenu()->actions().at(1);
    ASSERT_EQ(last->text(), QStringLiteral("Col 2"));
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        last->trigger();
        EXPECT_EQ(last->isChecked(), shown);
        EXPECT_EQ(table.isColumnHidden(1), !shown);
        EXPECT_EQ(MV_PropertyShow(Column(1)), shown);
        EXPECT_FALSE(table.isColumnHidden(0));
    }
    MV_Table::columnTooltips = true;
    last->hover();
    EXPECT_EQ(table.ColumnMenu()->toolTip(), QStringLiteral("<b>c2</b><br>"));
    MV_Table::columnTooltips = false;
}

// A column added after a removal takes the number of columns as its place,
// which the configuration after the removed one still carries: two menu
// items share that number, and each hides, shows and explains its own
// column, not the first one's.
TEST_F(MV_TableTest, MenuItemsSharingAPlaceEachWorkTheirColumn)
{
    const ModelCheck check(table.model());
    table.removeColumn(0);
    MV_TableAddColumnByName(table, QStringLiteral("c9"));
    ASSERT_EQ(MV_TableColumnLabels(table), (QStringList{"Col 1", "Col 2", "c9"}));
    const QList<QAction*> actions = table.ColumnMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    ASSERT_EQ(actions.at(1)->data(), actions.at(2)->data());
    struct Case
    {
        int item;
        int column;
        const char* tooltip;
    };
    for (const Case& test : {Case{2, 2, "<b>c9</b><br>"}, Case{1, 1, "<b>c2</b><br>"}}) {
        QAction* action = actions.at(test.item);
        SCOPED_TRACE(action->text().toStdString());
        for (const bool shown : {false, true}) {
            SCOPED_TRACE(shown);
            action->trigger();
            EXPECT_EQ(action->isChecked(), shown);
            for (int column = 0; column < 3; ++column) {
                EXPECT_EQ(table.isColumnHidden(column), column == test.column && !shown) << column;
            }
            EXPECT_EQ(MV_PropertyShow(*MV_TableColumnByText(table, action->text(), true)), shown);
        }
        MV_Table::columnTooltips = true;
        action->hover();
        EXPECT_EQ(table.ColumnMenu()->toolTip(), QString::fromLatin1(test.tooltip));
        MV_Table::columnTooltips = false;
    }
    EXPECT_EQ(check.Faults(), "");
}

// Removals renumber nothing: after one, a column's place need not be its
// header section, and a column added takes a place an existing one still
// carries. The header's tooltip explains the column under the mouse all the
// same, not the first configuration of that number, nor none.
TEST_F(MV_TableTest, HeaderTooltipsExplainTheirOwnColumnAfterARemoval)
{
    MV_Table::columnTooltips = true;
    table.removeColumn(1);
    MV_TableAddColumnByName(table, QStringLiteral("c9"));
    ASSERT_EQ(MV_TableColumnLabels(table), (QStringList{"Col 0", "Col 2", "c9"}));
    ASSERT_EQ(MV_PropertyPos(Column(1)), MV_PropertyPos(Column(2)));
    QWidget* header = table.horizontalHeader()->viewport();
    struct Case
    {
        int section;
        const char* tooltip;
    };
    for (const Case& test : {Case{1, "<b>c2</b><br>"}, Case{2, "<b>c9</b><br>"}, Case{0, "<b>c0</b><br>"}}) {
        SCOPED_TRACE(test.section);
        table.horizontalHeader()->setToolTip(QString());
        SendMouse(header, QEvent::MouseMove,
                  {table.horizontalHeader()->sectionViewportPosition(test.section) + 5, 5}, Qt::NoButton,
                  Qt::NoButton);
        EXPECT_EQ(table.horizontalHeader()->toolTip(), QString::fromLatin1(test.tooltip));
        const MV_TableColumnConfig* config =
            MV_TableColumnAt(table, {table.horizontalHeader()->sectionViewportPosition(test.section) + 5, 5});
        EXPECT_EQ(config != nullptr ? MV_PropertyLabel(*config) : QString(),
                  MV_TableColumnLabel(table, test.section));
    }
    MV_Table::columnTooltips = false;
}

// A row or column added after a removal takes a number that the
// configuration of the last one still carries, as removals renumber nothing.
// Hiding, showing and removing that place act on the configuration whose
// label the place shows: the row or column the user sees there.
TEST_F(MV_TableTest, APlaceTwoConfigurationsCarryIsTheOneItsHeaderShows)
{
    const auto labels = [](const auto& configs) {
        QStringList found;
        for (const MV_TableHeaderConfig* config : configs) {
            found.append(MV_PropertyLabel(*config));
        }
        return found;
    };
    table.removeRow(0);
    MV_TableAddRow(table, new MV_TableRowConfig(Z_String("r9"), QStringLiteral("Row 9")));
    ASSERT_EQ(MV_PropertyPos(Row(3)), MV_PropertyPos(Row(4)));
    table.hideRow(4);
    EXPECT_TRUE(table.isRowHidden(4));
    EXPECT_FALSE(table.isRowHidden(3));
    EXPECT_EQ(MV_PropertyShow(Row(3)), true);
    EXPECT_EQ(MV_PropertyShow(Row(4)), false);
    table.showRow(4);
    EXPECT_EQ(MV_PropertyShow(Row(4)), true);
    table.removeRow(4);
    EXPECT_EQ(MV_TableRowLabels(table), (QStringList{"Row 1", "Row 2", "Row 3", "Row 4"}));
    EXPECT_EQ(labels(table.RowConfigs()), MV_TableRowLabels(table));

    table.removeColumn(1);
    MV_TableAddColumnByName(table, QStringLiteral("c9"));
    ASSERT_EQ(MV_PropertyPos(Column(1)), MV_PropertyPos(Column(2)));
    table.removeColumn(2);
    EXPECT_EQ(MV_TableColumnLabels(table), (QStringList{"Col 0", "Col 2"}));
    EXPECT_EQ(labels(table.ColumnConfigs()), MV_TableColumnLabels(table));
    QStringList items;
    for (const QAction* action : table.ColumnMenu()->actions()) {
        items.append(action->text());
    }
    EXPECT_EQ(items, MV_TableColumnLabels(table));
}

// Qt's model tester watches the shown table through the table's own changes:
// rows and columns added, sorted, swapped, moved and removed at both ends,
// and all of them replaced.
TEST_F(MV_TableTest, ItsModelPassesQtsModelTester)
{
    const ModelCheck check(table.model());
    MV_TableAddRow(table, new MV_TableRowConfig("extra", QStringLiteral("Extra")));
    MV_TableAddColumnByName(table, QStringLiteral("c9"));
    table.setItem(5, 3, new QTableWidgetItem(QStringLiteral("5.3")));
    table.sortColumn(3, false, true);
    table.swapRows(0, 5, false);
    table.horizontalHeader()->moveSection(0, 3);
    table.setCurrentCell(2, 1);
    table.removeRow(0);
    table.removeRow(table.rowCount() - 1);
    table.removeColumn(0);
    table.removeColumn(table.columnCount() - 1);
    QCoreApplication::processEvents();
    const QList<MV_TableRowConfig*> rows = RowConfigs(2);
    MV_TableSetRowConfigs(table, &rows);
    const QList<MV_TableColumnConfig*> columns = ColumnConfigs(4);
    MV_TableSetColumnConfigs(table, &columns);
    MV_TableSetRowConfigs(table, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(check.Faults(), "");
}
