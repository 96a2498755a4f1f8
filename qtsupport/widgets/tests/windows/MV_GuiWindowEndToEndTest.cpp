#include "MVP_OptionsWidget.h"
#include "MV_ConnectStatusSignals.h"
#include "MV_Label.h"
#include "MV_ModulesVersionsDialog.h"
#include "MV_ModulesVersionsWidget.h"
#include "MV_ProgressBar.h"
#include "MV_PropertyFile.h"
#include "MV_SelectionTree.h"
#include "MV_SelectionTreeItem.h"
#include "MV_StatusBar.h"
#include "MV_StatusCollector.h"
#include "MV_StatusEmitter.h"
#include "MV_Table.h"
#include "MV_TableColumnConfig.h"
#include "MV_TableFunctions.h"
#include "MV_TableRowConfig.h"
#include "MV_UndoRedo.h"
#include "MV_UndoRedoItem.h"
#include "MV_WidgetGeometry.h"
#include "MVP_Options.h"
#include "ModalAnswer.h"
#include "QtPrinters.h"
#include "TestFolder.h"
#include "Z_Property.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QSettings>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QStringList channels = {"ch1", "ch2", "ch3", "ch4"};
const QStringList quantities = {"counts", "rate", "dead"};

class CounterOptions : public MVP_Options
{
public:
    CounterOptions() : MVP_Options(QStringLiteral("MorvaneCounter"), QStringLiteral("MvSCl"))
    {
        AddKey(QStringLiteral("Counter/Title"), QStringLiteral("Counter"), UserScope);
        Load();
    }
};

class CounterTitlePage : public MVP_OptionsWidget
{
public:
    CounterTitlePage(MVP_Options& options, QWidget* parent) : MVP_OptionsWidget(parent), m_options(options)
    {
        AddGroupBox(QStringLiteral("Window"));
        title = new QLineEdit(this);
        AddWidget(title, 0, 0);
    }
    void LoadValues() override
    {
        title->setText(m_options.Value(QStringLiteral("Counter/Title")).toString());
    }
    void slot_apply() override { m_options.SetValue(QStringLiteral("Counter/Title"), title->text()); }
    void slot_languageChange() override {}

    QLineEdit* title;

private:
    MVP_Options& m_options;
};

// One change of a cell's text, undone and redone by the window's editor.
class CellChange : public MV_UndoRedoItem
{
public:
    CellChange(int row, int column, QString before, QString after, int state)
        : row(row), column(column), before(std::move(before)), after(std::move(after))
    {
        SetState(state);
    }
    QString TypeName() const override { return QStringLiteral("CellChange"); }

    int row;
    int column;
    QString before;
    QString after;
};

// A counter display built from the window parts: the tree picks the
// channels the table shows, a collector feeds the status bar, the editor
// keeps an undo history of its cells.
class CounterWindow : public QMainWindow
{
public:
    CounterWindow() : history(this)
    {
        setObjectName(QStringLiteral("CounterWindow"));
        bar = new MV_StatusBar(this);
        setStatusBar(bar);
        auto* splitter = new QSplitter(this);
        tree = new MV_SelectionTree(splitter);
        table = new MV_Table(splitter);
        setCentralWidget(splitter);
        QList<MV_TableRowConfig*> rows;
        for (const QString& channel : channels) {
            rows.append(new MV_TableRowConfig(Z_String(channel.toLatin1().constData())));
        }
        MV_TableSetRowConfigs(*table, &rows);
        QList<MV_TableColumnConfig*> columns = NewColumns();
        MV_TableSetColumnConfigs(*table, &columns);
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column = 0; column < table->columnCount(); ++column) {
                table->setItem(row, column, new QTableWidgetItem(QStringLiteral("0")));
            }
        }
        QStringList entries;
        for (const QString& channel : channels) {
            entries.append(channel + QStringLiteral(":Channel ") + channel.right(1));
        }
        tree->AddItems(entries, QString(), {QStringLiteral("Server"), QStringLiteral("DC440")});
        connect(tree, &MV_SelectionTree::sig_itemsChecked, table,
                [this](const QStringList& keys) { MV_TableShowRows(*table, keys); });
        connect(tree, &MV_SelectionTree::sig_itemsUnchecked, table,
                [this](const QStringList& keys) { MV_TableHideRows(*table, keys); });
    }

    static QList<MV_TableColumnConfig*> NewColumns()
    {
        QList<MV_TableColumnConfig*> columns;
        for (const QString& quantity : quantities) {
            columns.append(new MV_TableColumnConfig(Z_String(quantity.toLatin1().constData())));
        }
        return columns;
    }

    void SaveColumns(QSettings& settings) const
    {
        for (MV_TableColumnConfig* config : table->ColumnConfigs()) {
            config->SaveSettings(settings);
        }
    }

    void RestoreColumns(QSettings& settings)
    {
        QList<MV_TableColumnConfig*> columns = NewColumns();
        for (MV_TableColumnConfig* config : columns) {
            config->RestoreSettings(settings);
        }
        MV_TableSetColumnConfigs(*table, &columns);
    }

    void Edit(int row, int column, const QString& text)
    {
        history.Add(
            new CellChange(row, column, table->item(row, column)->text(), text, MV_UndoRedoItem::Active));
        table->item(row, column)->setText(text);
    }

    bool Undo() { return Turn(static_cast<CellChange*>(history.UndoItem()), true); }
    bool Redo() { return Turn(static_cast<CellChange*>(history.RedoItem()), false); }

    MV_StatusBar* bar;
    MV_SelectionTree* tree;
    MV_Table* table;
    MV_UndoRedo history;

private:
    bool Turn(const CellChange* change, bool undo)
    {
        if (change == nullptr) {
            return false;
        }
        table->item(change->row, change->column)->setText(undo ? change->before : change->after);
        const auto index = static_cast<unsigned>(history.Items().indexOf(change));
        return history.Replace(index,
                               new CellChange(change->row, change->column, change->before, change->after,
                                              undo ? MV_UndoRedoItem::Undone : MV_UndoRedoItem::Active));
    }
};

} // namespace

TEST(MV_GuiWindowEndToEndTest, ACounterWindowBuiltFromTheParts)
{
    TestFolder folder;
    auto window = std::make_unique<CounterWindow>();
    window->setGeometry(40, 50, 800, 500);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // The collector relays an acquisition's progress to the status bar.
    MV_StatusEmitter acquisition(QStringLiteral("Acquisition"));
    MV_StatusCollector collector(QStringLiteral("Counter Collector"));
    collector.AddSource(&acquisition, 1);
    MV_ConnectStatusSignals(window->bar, &collector);
    emit acquisition.sig_setProgress(4, QStringLiteral("Reading counters"));
    emit acquisition.sig_progress(2, QString());
    EXPECT_EQ(window->bar->MessageLabel()->text(), QStringLiteral("Reading counters"));
    EXPECT_EQ(window->bar->ProgressBar()->value(), 2);
    emit acquisition.sig_resetProgress();
    EXPECT_TRUE(window->bar->ProgressBar()->isHidden());

    // Tree checks show the table's rows.
    QTreeWidgetItem* digitizer = window->tree->topLevelItem(0)->child(0);
    digitizer->setCheckState(0, Qt::Checked);
    for (int row = 0; row < 4; ++row) {
        EXPECT_FALSE(window->table->isRowHidden(row)) << row;
    }
    window->tree->FindItem(QStringLiteral("ch2"))->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(window->table->isRowHidden(1));
    EXPECT_EQ(window->tree->OrderedNames(true), (QStringList{"ch1", "ch3", "ch4"}));

    // A change undone and redone by the editor's protocol.
    window->Edit(2, 1, QStringLiteral("125"));
    EXPECT_TRUE(window->Undo());
    EXPECT_EQ(window->table->item(2, 1)->text(), QStringLiteral("0"));
    EXPECT_FALSE(window->history.CanUndo());
    EXPECT_TRUE(window->Redo());
    EXPECT_EQ(window->table->item(2, 1)->text(), QStringLiteral("125"));
    EXPECT_TRUE(window->history.CanUndo());

    // Moved, hidden and resized columns go to the settings store...
    window->table->horizontalHeader()->moveSection(0, 2);
    window->table->hideColumn(0);
    window->table->setColumnWidth(window->table->LogicalColumn(1), 133);
    QSettings settings(folder.PathOf(QStringLiteral("counter.ini")), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("CounterTable"));
    window->SaveColumns(settings);

    // ...and the window's state into a property file.
    Z_Property state(Z_String("CounterState"));
    ASSERT_TRUE(MV_SaveWidgetGeometry(window.get(), state));
    const QString stateFile = folder.PathOf(QStringLiteral("counter.MvConfig"));
    ASSERT_TRUE(MV_WritePropertyFile(state, stateFile));
    const QRect geometry = window->geometry();
    window.reset();

    // A fresh window takes both back.
    auto fresh = std::make_unique<CounterWindow>();
    fresh->RestoreColumns(settings);
    EXPECT_EQ(MV_TableColumnLabels(*fresh->table), (QStringList{"rate", "dead", "counts"}));
    EXPECT_TRUE(fresh->table->isColumnHidden(fresh->table->LogicalColumn(0)));
    EXPECT_FALSE(fresh->table->isColumnHidden(fresh->table->LogicalColumn(1)));
    EXPECT_EQ(fresh->table->columnWidth(fresh->table->LogicalColumn(1)), 133);
    std::unique_ptr<Z_Property> read(MV_ReadPropertyFile(stateFile));
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(MV_RestoreWidgetGeometry(fresh.get(), *read));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh.get()));
    EXPECT_EQ(fresh->geometry(), geometry);

    // An options page applied and read again by a new page.
    CounterOptions options;
    {
        CounterTitlePage page(options, fresh.get());
        page.show();
        page.title->setText(QStringLiteral("Counter of DC440"));
        page.slot_apply();
    }
    CounterTitlePage reread(options, fresh.get());
    reread.show();
    EXPECT_EQ(reread.title->text(), QStringLiteral("Counter of DC440"));

    // The module dialog from the window.
    MV_ModulesVersionsDialog modules({}, QStringLiteral("Counter"), QStringLiteral("Version: 4"),
                                     QStringLiteral("Modules"), fresh.get(), true);
    ModalAnswer::Next([&modules](QWidget* modal) {
        EXPECT_EQ(modal, &modules);
        QTest::mouseClick(modules.Widget()->m_close, Qt::LeftButton);
    });
    EXPECT_EQ(modules.exec(), QDialog::Accepted);
}
