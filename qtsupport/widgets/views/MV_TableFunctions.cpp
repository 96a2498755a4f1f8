#include "MV_TableFunctions.h"

#include "MV_Table.h"
#include "MV_TableColumnConfig.h"
#include "MV_TableRowConfig.h"

#include <QDialog>
#include <QHash>
#include <QHeaderView>
#include <QMenu>

#include <algorithm>
#include <map>
#include <utility>

namespace {

// Removals renumber nothing, so a row or column added after one takes the
// number the configuration of the last one still carries: of two that carry
// the number, the place is the one whose label its header shows, which the
// place's hide, show and removal must reach, not the first one listed.
template <typename Config> Config* ByPos(const QList<Config*>& configs, int pos, const QString& shownLabel)
{
    Config* first = nullptr;
    for (Config* config : configs) {
        if (MV_PropertyPos(*config) != pos) {
            continue;
        }
        if (MV_PropertyLabel(*config) == shownLabel) {
            return config;
        }
        if (first == nullptr) {
            first = config;
        }
    }
    return first;
}

// The rows of the named configurations, in ascending order; the first
// configuration of a name counts.
QList<int> RowsOf(const MV_Table& table, const QStringList& names)
{
    QHash<QString, const MV_TableRowConfig*> byName;
    for (const MV_TableRowConfig* config : table.RowConfigs()) {
        const QString name = config->Name();
        if (!byName.contains(name)) {
            byName.insert(name, config);
        }
    }
    QList<int> rows;
    for (const QString& name : names) {
        if (const MV_TableRowConfig* config = byName.value(name, nullptr); config != nullptr) {
            rows.append(MV_PropertyPos(*config));
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString HeaderText(const QTableWidgetItem* item)
{
    return item != nullptr ? item->text() : QString();
}

// The table takes the configuration for the row or column at the index.
template <typename Config>
void Take(MV_Table& table, QList<Config*>& configs, Config& config, int index,
          void (*setLabel)(MV_Table&, int, const QString&))
{
    setLabel(table, index, MV_PropertyLabel(config));
    MV_SetPropertyPos(config, index);
    configs.append(&config);
}

// A header section without an item gets one.
template <typename SetItem> void SetHeaderText(QTableWidgetItem* item, const QString& label, SetItem setItem)
{
    if (item != nullptr) {
        item->setText(label);
    } else {
        setItem(new QTableWidgetItem(label));
    }
}

// Empties the table's list; the configurations it keeps are not deleted.
template <typename Config> void DeleteAllBut(QList<Config*>& owned, const QList<Config*>& kept)
{
    for (Config* config : std::as_const(owned)) {
        if (!kept.contains(config)) {
            delete config;
        }
    }
    owned.clear();
}

int IndexOfLabel(const QStringList& labels, const QString& text)
{
    return static_cast<int>(labels.indexOf(text));
}

} // namespace

void MV_TableRebuildColumnMenu(MV_Table& table)
{
    QMenu* menu = table.ColumnMenu();
    if (menu == nullptr || table.ColumnConfigs().isEmpty()) {
        return;
    }
    // Sorted before the menu is emptied: a sorting that runs out of memory
    // leaves the menu as it was, with an item for every column.
    std::multimap<int, MV_TableColumnConfig*> byPos;
    for (MV_TableColumnConfig* config : table.ColumnConfigs()) {
        if (table.ShowInColumnMenu(config)) {
            byPos.emplace(MV_PropertyPos(*config), config);
        }
    }
    menu->clear();
    if (qobject_cast<QDialog*>(table.window()) == nullptr) {
        menu->setTearOffEnabled(true);
    }
    for (const auto& [pos, config] : byPos) {
        QAction* action = menu->addAction(MV_PropertyLabel(*config));
        action->setData(pos);
        action->setCheckable(true);
        action->setChecked(MV_PropertyShow(*config));
    }
}

void MV_TableSetRowConfigs(MV_Table& table, const QList<MV_TableRowConfig*>* configs)
{
    // The list may be the table's own (RowConfigs()), as after its
    // configurations were restored from the settings: it is taken before
    // the table's list is emptied, and what it holds is not deleted.
    const QList<MV_TableRowConfig*> given = configs != nullptr ? *configs : QList<MV_TableRowConfig*>();
    table.horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    if (table.rowCount() > 0) {
        table.showRow(-1);
    }
    table.setCurrentCell(-1, -1);
    DeleteAllBut(table.RowConfigs(), given);
    table.setRowCount(0);
    if (configs == nullptr) {
        return;
    }
    table.setRowCount(static_cast<int>(given.size()));
    for (int row = 0; row < given.size(); ++row) {
        Take(table, table.RowConfigs(), *given.at(row), row, MV_TableSetRowLabel);
    }
    table.hideRow(-1);
}

void MV_TableAddRow(MV_Table& table, MV_TableRowConfig* config)
{
    if (config == nullptr) {
        return;
    }
    const int row = table.rowCount();
    table.setRowCount(row + 1);
    Take(table, table.RowConfigs(), *config, row, MV_TableSetRowLabel);
}

void MV_TableRefreshRowLabels(MV_Table& table)
{
    for (const MV_TableRowConfig* config : table.RowConfigs()) {
        MV_TableSetRowLabel(table, MV_PropertyPos(*config), MV_PropertyLabel(*config));
    }
}

void MV_TableShowRows(MV_Table& table, const QStringList& names)
{
    for (const int row : RowsOf(table, names)) {
        table.showRow(row);
    }
}

void MV_TableHideRows(MV_Table& table, const QStringList& names)
{
    const QList<int> rows = RowsOf(table, names);
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        table.hideRow(*row);
    }
}

void MV_TableEnableRows(MV_Table& table, const QStringList& names, bool enabled)
{
    for (const QString& name : names) {
        const MV_TableRowConfig* config = MV_TableRowByName(table, name);
        if (config == nullptr) {
            continue;
        }
        const int row = MV_PropertyPos(*config);
        for (int column = 0; column < table.columnCount(); ++column) {
            if (QTableWidgetItem* item = table.item(row, column); item != nullptr) {
                item->setFlags(enabled ? item->flags() | Qt::ItemIsEnabled
                                       : item->flags() & ~Qt::ItemIsEnabled);
            }
        }
    }
}

void MV_TableSetColumnConfigs(MV_Table& table, const QList<MV_TableColumnConfig*>* configs)
{
    if (configs == nullptr) {
        return;
    }
    // The list may be the table's own, as for the row configurations.
    const QList<MV_TableColumnConfig*> given = *configs;
    const int row = table.currentRow();
    for (int column = 0; column < table.columnCount(); ++column) {
        table.setColumnHidden(column, false);
    }
    DeleteAllBut(table.ColumnConfigs(), given);
    table.ColumnConfigs() = given;
    table.setColumnCount(static_cast<int>(given.size()));
    for (int index = 0; index < given.size(); ++index) {
        MV_TableApplyColumn(table, index, *given.at(index));
    }
    MV_TableRebuildColumnMenu(table);
    table.horizontalHeader()->viewport()->update();
    table.viewport()->update();
    table.setCurrentCell(row, 0);
}

void MV_TableApplyColumn(MV_Table& table, int index, MV_TableColumnConfig& config)
{
    int pos = MV_PropertyPos(config);
    if (pos == -1) {
        pos = index;
        MV_SetPropertyPos(config, pos);
    }
    const int logical = table.LogicalColumn(pos);
    // The label first: the table stores a new width in the configuration of
    // the column's label, which would else be the label the place had.
    MV_TableSetColumnLabel(table, pos, MV_PropertyLabel(config));
    if (MV_PropertyWidth(config) == -1) {
        table.horizontalHeader()->adjustSize();
        MV_SetPropertyWidth(config, table.columnWidth(logical));
    } else {
        table.setColumnWidth(logical, MV_PropertyWidth(config));
    }
    MV_TableSetColumnShown(table, pos, MV_PropertyShow(config));
}

void MV_TableAddColumn(MV_Table& table, MV_TableColumnConfig* config)
{
    if (config == nullptr) {
        return;
    }
    const int column = table.columnCount();
    table.setColumnCount(column + 1);
    Take(table, table.ColumnConfigs(), *config, column, MV_TableSetColumnLabel);
    MV_TableRebuildColumnMenu(table);
}

void MV_TableAddColumnByName(MV_Table& table, const QString& name)
{
    MV_TableAddColumn(table, new MV_TableColumnConfig(Z_String(name.toLocal8Bit().constData())));
}

void MV_TableSetColumnShown(MV_Table& table, int pos, bool shown)
{
    if (shown) {
        table.showColumn(pos);
    } else {
        table.hideColumn(pos);
    }
}

MV_TableRowConfig* MV_TableRowByPos(const MV_Table& table, int pos)
{
    return ByPos(table.RowConfigs(), pos, MV_TableRowLabel(table, pos));
}

MV_TableColumnConfig* MV_TableColumnByPos(const MV_Table& table, int pos)
{
    return ByPos(table.ColumnConfigs(), pos, MV_TableColumnLabel(table, pos));
}

MV_TableRowConfig* MV_TableRowAt(const MV_Table& table, const QPoint& point)
{
    return MV_TableRowByPos(table, table.verticalHeader()->logicalIndexAt(point.y()));
}

// Removals renumber nothing, so after one the configuration carrying a
// column's number may be another column's, or none, while a column added
// takes a number an existing one still carries: the column under the point
// is the one its header label names, as for its show flag and width. The
// number decides among configurations of one label, and alone when none
// carries the label.
MV_TableColumnConfig* MV_TableColumnAt(const MV_Table& table, const QPoint& point)
{
    const int logical = table.horizontalHeader()->logicalIndexAt(point.x());
    if (logical < 0) {
        return nullptr;
    }
    const int column = table.ShownColumn(logical);
    const QString label = MV_TableColumnLabel(table, column);
    MV_TableColumnConfig* labelled = nullptr;
    for (MV_TableColumnConfig* config : table.ColumnConfigs()) {
        if (MV_PropertyLabel(*config) != label) {
            continue;
        }
        if (MV_PropertyPos(*config) == column) {
            return config;
        }
        if (labelled == nullptr) {
            labelled = config;
        }
    }
    return labelled != nullptr ? labelled : MV_TableColumnByPos(table, column);
}

MV_TableRowConfig* MV_TableRowByName(const MV_Table& table, const QString& name)
{
    const auto found =
        std::find_if(table.RowConfigs().cbegin(), table.RowConfigs().cend(),
                     [&name](const MV_TableRowConfig* config) { return config->Name() == name; });
    return found != table.RowConfigs().cend() ? *found : nullptr;
}

MV_TableColumnConfig* MV_TableColumnByText(const MV_Table& table, const QString& text, bool byLabel)
{
    const auto found = std::find_if(table.ColumnConfigs().cbegin(), table.ColumnConfigs().cend(),
                                    [&text, byLabel](const MV_TableColumnConfig* config) {
                                        return (byLabel ? MV_PropertyLabel(*config) : config->Name()) == text;
                                    });
    return found != table.ColumnConfigs().cend() ? *found : nullptr;
}

int MV_TableRowIndex(const MV_Table& table, const QString& text, bool byHeader)
{
    if (byHeader) {
        return IndexOfLabel(MV_TableRowLabels(table), text);
    }
    const MV_TableRowConfig* config = MV_TableRowByName(table, text);
    return config != nullptr ? MV_PropertyPos(*config) : -1;
}

int MV_TableColumnIndex(const MV_Table& table, const QString& text, bool byHeader)
{
    if (byHeader) {
        return IndexOfLabel(MV_TableColumnLabels(table), text);
    }
    const MV_TableColumnConfig* config = MV_TableColumnByText(table, text, false);
    return config != nullptr ? MV_PropertyPos(*config) : -1;
}

QString MV_TableRowNameAt(const MV_Table& table, int pos)
{
    const MV_TableRowConfig* config = MV_TableRowByPos(table, pos);
    return config != nullptr ? config->Name() : QString();
}

QStringList MV_TableRowLabels(const MV_Table& table)
{
    QStringList labels;
    for (int row = 0; row < table.rowCount(); ++row) {
        labels.append(MV_TableRowLabel(table, row));
    }
    return labels;
}

QStringList MV_TableColumnLabels(const MV_Table& table)
{
    QStringList labels;
    for (int column = 0; column < table.columnCount(); ++column) {
        labels.append(MV_TableColumnLabel(table, column));
    }
    return labels;
}

QStringList MV_TableRowNames(const MV_Table& table)
{
    QStringList names;
    for (const MV_TableRowConfig* config : table.RowConfigs()) {
        names.append(config->Name());
    }
    return names;
}

bool MV_TableCurrentCellValid(const MV_Table& table, int row, int column)
{
    const MV_TableRowConfig* rowConfig = MV_TableRowByPos(table, row);
    const MV_TableColumnConfig* columnConfig = MV_TableColumnByPos(table, column);
    return rowConfig != nullptr && columnConfig != nullptr && MV_PropertyShow(*rowConfig) &&
           MV_PropertyShow(*columnConfig);
}

void MV_TableGoToFirstValidCell(MV_Table& table)
{
    for (int column = 0; column < table.columnCount(); ++column) {
        for (int row = 0; row < table.rowCount(); ++row) {
            if (MV_TableCurrentCellValid(table, row, column)) {
                table.setCurrentCell(row, column);
                return;
            }
        }
    }
}

void MV_TableGoToFirstRow(MV_Table& table)
{
    for (int row = 0; row < table.rowCount(); ++row) {
        const MV_TableRowConfig* config = MV_TableRowByPos(table, row);
        if (config == nullptr) {
            return;
        }
        if (MV_PropertyShow(*config)) {
            table.setCurrentCell(row, table.CurrentShownColumn());
            return;
        }
    }
}

void MV_TableGoToLastRow(MV_Table& table)
{
    for (int row = table.rowCount() - 1; row >= 0; --row) {
        const MV_TableRowConfig* config = MV_TableRowByPos(table, row);
        if (config == nullptr) {
            return;
        }
        if (MV_PropertyShow(*config)) {
            table.setCurrentCell(row, table.CurrentShownColumn());
            return;
        }
    }
}

void MV_SelectConfiguredCells(MV_Table& table, bool all)
{
    table.clearSelection();
    const int lastColumn = table.columnCount() - 1;
    if (lastColumn < 0 || table.rowCount() == 0) {
        return;
    }
    if (all) {
        table.setRangeSelected(QTableWidgetSelectionRange(0, 0, table.rowCount() - 1, lastColumn), true);
        return;
    }
    for (const MV_TableRowConfig* config : table.RowConfigs()) {
        const int row = MV_PropertyPos(*config);
        if (MV_PropertyShow(*config) && row >= 0 && row < table.rowCount()) {
            table.setRangeSelected(QTableWidgetSelectionRange(row, 0, row, lastColumn), true);
        }
    }
}

bool MV_TableIsCellSelected(const MV_Table& table, int row, int column, bool includeCurrent)
{
    const int logical = table.LogicalColumn(column);
    const bool current = includeCurrent && row == table.currentRow() && column == table.CurrentShownColumn();
    for (const QTableWidgetSelectionRange& range : table.selectedRanges()) {
        if (current || (row >= range.topRow() && row <= range.bottomRow() && logical >= range.leftColumn() &&
                        logical <= range.rightColumn())) {
            return true;
        }
    }
    return false;
}

QString MV_TableRowLabel(const MV_Table& table, int section)
{
    return HeaderText(table.verticalHeaderItem(section));
}

QString MV_TableColumnLabel(const MV_Table& table, int section)
{
    return HeaderText(table.horizontalHeaderItem(table.LogicalColumn(section)));
}

void MV_TableSetRowLabel(MV_Table& table, int section, const QString& label)
{
    if (section >= 0 && section < table.rowCount()) {
        SetHeaderText(table.verticalHeaderItem(section), label, [&table, section](QTableWidgetItem* item) {
            table.setVerticalHeaderItem(section, item);
        });
    }
}

void MV_TableSetColumnLabel(MV_Table& table, int section, const QString& label)
{
    const int logical = table.LogicalColumn(section);
    if (logical >= 0) {
        SetHeaderText(table.horizontalHeaderItem(logical), label, [&table, logical](QTableWidgetItem* item) {
            table.setHorizontalHeaderItem(logical, item);
        });
    }
}
