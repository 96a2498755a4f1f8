#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class MV_Table;
class MV_TableColumnConfig;
class MV_TableRowConfig;
class QPoint;

// The operations of an MV_Table on its header configurations. Column
// numbers are places as shown; the table takes every configuration given.

void MV_TableRebuildColumnMenu(MV_Table& table);
// All rows replaced; every new row ends hidden. A null list leaves none.
// Either list may be the table's own, to apply its configurations again.
void MV_TableSetRowConfigs(MV_Table& table, const QList<MV_TableRowConfig*>* configs);
void MV_TableAddRow(MV_Table& table, MV_TableRowConfig* config);
void MV_TableRefreshRowLabels(MV_Table& table);
void MV_TableShowRows(MV_Table& table, const QStringList& names);
void MV_TableHideRows(MV_Table& table, const QStringList& names);
void MV_TableEnableRows(MV_Table& table, const QStringList& names, bool enabled);
// All columns replaced; a null list changes nothing.
void MV_TableSetColumnConfigs(MV_Table& table, const QList<MV_TableColumnConfig*>* configs);
void MV_TableApplyColumn(MV_Table& table, int index, MV_TableColumnConfig& config);
void MV_TableAddColumn(MV_Table& table, MV_TableColumnConfig* config);
void MV_TableAddColumnByName(MV_Table& table, const QString& name);
void MV_TableSetColumnShown(MV_Table& table, int pos, bool shown);
MV_TableRowConfig* MV_TableRowByPos(const MV_Table& table, int pos);
MV_TableColumnConfig* MV_TableColumnByPos(const MV_Table& table, int pos);
// Points of the header's viewport.
MV_TableRowConfig* MV_TableRowAt(const MV_Table& table, const QPoint& point);
MV_TableColumnConfig* MV_TableColumnAt(const MV_Table& table, const QPoint& point);
MV_TableRowConfig* MV_TableRowByName(const MV_Table& table, const QString& name);
MV_TableColumnConfig* MV_TableColumnByText(const MV_Table& table, const QString& text, bool byLabel);
int MV_TableRowIndex(const MV_Table& table, const QString& text, bool byHeader);
int MV_TableColumnIndex(const MV_Table& table, const QString& text, bool byHeader);
QString MV_TableRowNameAt(const MV_Table& table, int pos);
QStringList MV_TableRowLabels(const MV_Table& table);
QStringList MV_TableColumnLabels(const MV_Table& table);
QStringList MV_TableRowNames(const MV_Table& table);
bool MV_TableCurrentCellValid(const MV_Table& table, int row, int column);
void MV_TableGoToFirstValidCell(MV_Table& table);
void MV_TableGoToFirstRow(MV_Table& table);
void MV_TableGoToLastRow(MV_Table& table);
// All: every cell; otherwise every row whose configuration is shown.
void MV_SelectConfiguredCells(MV_Table& table, bool all);
// Per selection range: no selection, no selected cell.
bool MV_TableIsCellSelected(const MV_Table& table, int row, int column, bool includeCurrent);
QString MV_TableRowLabel(const MV_Table& table, int section);
QString MV_TableColumnLabel(const MV_Table& table, int section);
// Header labels, written: a section without a header item gets one.
void MV_TableSetRowLabel(MV_Table& table, int section, const QString& label);
void MV_TableSetColumnLabel(MV_Table& table, int section, const QString& label);
