#include "MVP_ListMessageBox.h"
#include "MV_Label.h"
#include "MV_ModulesVersionsDialog.h"
#include "MV_ModulesVersionsWidget.h"
#include "MV_SelectionTree.h"
#include "MV_SelectionTreeItem.h"
#include "MV_StatusBar.h"
#include "MV_Table.h"
#include "MV_TableColumnConfig.h"
#include "MV_TableFunctions.h"
#include "MV_TableRowConfig.h"
#include "MV_X11Test.h"

#include <QImage>
#include <QMenu>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

int CountPixels(const QImage& image, const QRect& area, const QColor& colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += image.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

} // namespace

// An error line paints the message yellow on red; a status text brings the
// normal colours back.
TEST_F(MV_X11Test, ErrorEmphasisIsYellowOnRed)
{
    MV_StatusBar bar;
    bar.resize(640, 30);
    bar.slot_log(QStringLiteral("E\t[d t]\tConnection lost\tServer"));
    Screenshot(bar, QStringLiteral("status-bar-error"));
    const QImage error = bar.MessageLabel()->grab().toImage();
    const QRect whole = error.rect();
    EXPECT_EQ(error.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_GT(CountPixels(error, whole, QColor(Qt::yellow)), 20);
    bar.slot_status(QStringLiteral("Ready"));
    const QImage normal = bar.MessageLabel()->grab().toImage();
    EXPECT_EQ(CountPixels(normal, normal.rect(), QColor(Qt::red)), 0);
    EXPECT_EQ(CountPixels(normal, normal.rect(), QColor(Qt::yellow)), 0);
}

// An item's own text colour paints its text; an item without one paints
// black.
TEST_F(MV_X11Test, TreeItemPaintsItsTextColour)
{
    MV_SelectionTree tree;
    tree.AddItems({QStringLiteral("c1:Channel 1"), QStringLiteral("c2:Channel 2")},
                  QStringLiteral("Digitizer"), {QStringLiteral("Server"), QStringLiteral("DC440")});
    tree.expandAll();
    tree.FindItem(QStringLiteral("c1"))->textColor = QColor(Qt::blue);
    tree.FindItem(QStringLiteral("c2"))->SetFlagB(true);
    tree.SetChecked({QStringLiteral("c2")}, true, false);
    tree.resize(300, 200);
    Screenshot(tree, QStringLiteral("selection-tree"));
    const QImage picture = tree.viewport()->grab().toImage();
    const QRect first = tree.visualItemRect(tree.FindItem(QStringLiteral("c1")));
    const QRect second = tree.visualItemRect(tree.FindItem(QStringLiteral("c2")));
    EXPECT_GT(CountPixels(picture, first, QColor(Qt::blue)), 10);
    EXPECT_EQ(CountPixels(picture, second, QColor(Qt::blue)), 0);
    EXPECT_GT(CountPixels(picture, second, QColor(Qt::black)), 10);
}

TEST_F(MV_X11Test, ScreenshotsOfTheWindowParts)
{
    MV_StatusBar bar;
    bar.resize(640, 30);
    bar.slot_setProgress(10, QStringLiteral("Acquiring"));
    bar.slot_progress(4);
    bar.slot_sbInfo(QStringLiteral("4 of 10"));
    Screenshot(bar, QStringLiteral("status-bar-progress"));
    EXPECT_EQ(bar.PictureLabel()->grab().size(), QSize(128, 25));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* table = new MV_Table(&window);
    layout->addWidget(table);
    QList<MV_TableRowConfig*> rows;
    for (const char* name : {"Counts", "Rate", "Dead time"}) {
        rows.append(new MV_TableRowConfig(name));
    }
    MV_TableSetRowConfigs(*table, &rows);
    MV_TableShowRows(*table, MV_TableRowNames(*table));
    QList<MV_TableColumnConfig*> columns;
    for (const char* name : {"ch1", "ch2", "ch3", "ch4"}) {
        columns.append(new MV_TableColumnConfig(name));
    }
    MV_TableSetColumnConfigs(*table, &columns);
    table->hideColumn(2);
    window.resize(600, 200);
    Screenshot(window, QStringLiteral("table"));
    table->ColumnMenu()->popup(table->mapToGlobal(QPoint(40, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(table->ColumnMenu()));
    Screenshot(*table->ColumnMenu(), QStringLiteral("table-column-menu"));
    table->ColumnMenu()->close();

    MVP_ListMessageBox box(QStringLiteral("Setup 1\nSetup 2\nSetup 3"),
                           QStringLiteral("Comments of <b>Setup 1</b>"), false);
    Screenshot(box, QStringLiteral("list-message-box"));

    MV_ModulesVersionsDialog modules({}, QStringLiteral("Stelvo"), QStringLiteral("Version: 4"),
                                     QStringLiteral("Modules"));
    modules.resize(700, 400);
    modules.Widget()->m_showAllLoadedModules->setChecked(true);
    Screenshot(modules, QStringLiteral("modules-dialog"));
}
