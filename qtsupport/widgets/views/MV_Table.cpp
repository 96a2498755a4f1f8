#include "MV_Table.h"

#include "MV_TableColumnConfig.h"
#include "MV_TableFunctions.h"
#include "MV_TableRowConfig.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QRect>
#include <QScopedValueRollback>
#include <QSet>
#include <QToolTip>

#include <algorithm>
#include <exception>
#include <utility>

bool MV_Table::columnTooltips = false;

namespace {

constexpr int AdjustedExtraWidth = 15;
constexpr int MinimumLeftMargin = 20;
constexpr int MaximumLeftMargin = 300;
constexpr int SplitZone = 5;
const QColor rowHeaderColour(176, 233, 187);

// A row and a column that a key press should go to, searched from a cell in
// one direction: the first whose configuration is shown; none when the
// search reaches a number without a configuration or leaves the table (a
// removal renumbers nothing, so the last configuration may carry a number
// past the end, where Qt would take the current cell away).
template <typename Find> int ShownFrom(int start, int step, int count, Find find)
{
    for (int index = start;; index += step) {
        const MV_TableHeaderConfig* config = index >= 0 && index < count ? find(index) : nullptr;
        if (config == nullptr) {
            return -1;
        }
        if (MV_PropertyShow(*config)) {
            return index;
        }
    }
}

} // namespace

MV_Table::MV_Table(QWidget* parent, const char* name) : QTableWidget(0, 0, parent)
{
    if (name != nullptr) {
        setObjectName(QString::fromLatin1(name));
    }
    QPalette palette = verticalHeader()->palette();
    palette.setColor(QPalette::All, QPalette::Button, rowHeaderColour);
    verticalHeader()->setPalette(palette);
    SetColumnPopupMenu(true);
    // Mouse events of a header reach its viewport.
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->viewport()->setMouseTracking(true);
        header->viewport()->installEventFilter(this);
    }
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &MV_Table::slot_columnPositionChanged);
    // A section hidden or shown again passes through the size 0: no size of
    // its own to keep.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int from, int to) {
        if (from != 0 && to != 0) {
            columnWidthChanged(ShownColumn(logical));
        }
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this, [this](int row, int from, int to) {
        if (from != 0 && to != 0) {
            rowHeightChanged(row);
        }
    });
    connect(this, &QTableWidget::currentCellChanged, this,
            [this](int row, int logical, int, int) { slot_currentChanged(row, ShownColumn(logical)); });
    connect(this, &QTableWidget::itemSelectionChanged, this, &MV_Table::slot_selectionChanged);
}

MV_Table::~MV_Table()
{
    delete m_columnMenu;
    qDeleteAll(m_rowConfigs);
    qDeleteAll(m_columnConfigs);
}

QSize MV_Table::sizeHint() const
{
    return {600, 200};
}

QSize MV_Table::minimumSizeHint() const
{
    return {50, 30};
}

int MV_Table::LeftMargin() const
{
    return verticalHeader()->width();
}

int MV_Table::LogicalColumn(int column) const
{
    return horizontalHeader()->logicalIndex(column);
}

int MV_Table::ShownColumn(int logical) const
{
    return horizontalHeader()->visualIndex(logical);
}

MV_Table::Cell MV_Table::LastValidCell() const
{
    if (!m_lastValidCell.isValid()) {
        return {-1, -1};
    }
    return {m_lastValidCell.row(), ShownColumn(m_lastValidCell.column())};
}

int MV_Table::CurrentShownColumn() const
{
    return currentColumn() < 0 ? -1 : ShownColumn(currentColumn());
}

// Qt answers the size of the span that covers a cell for each of its
// cells; in row order the first cell of a span is its anchor.
MV_Table::Cell MV_Table::SpanAnchor(int row, int column) const
{
    const int logical = LogicalColumn(column);
    QSet<std::pair<int, int>> covered;
    for (int anchorRow = 0; anchorRow <= row; ++anchorRow) {
        for (int anchorColumn = 0; anchorColumn < columnCount(); ++anchorColumn) {
            const int rows = rowSpan(anchorRow, anchorColumn);
            const int columns = columnSpan(anchorRow, anchorColumn);
            if ((rows == 1 && columns == 1) || covered.contains({anchorRow, anchorColumn})) {
                continue;
            }
            if (row < anchorRow + rows && logical >= anchorColumn && logical < anchorColumn + columns) {
                return {anchorRow, ShownColumn(anchorColumn)};
            }
            for (int spanRow = anchorRow; spanRow < anchorRow + rows; ++spanRow) {
                for (int spanColumn = anchorColumn; spanColumn < anchorColumn + columns; ++spanColumn) {
                    covered.insert({spanRow, spanColumn});
                }
            }
        }
    }
    return {row, column};
}

QList<MV_Table::Span> MV_Table::Spans() const
{
    QList<Span> spans;
    QSet<std::pair<int, int>> covered;
    for (int row = 0; row < rowCount(); ++row) {
        for (int column = 0; column < columnCount(); ++column) {
            const int rows = rowSpan(row, column);
            const int columns = columnSpan(row, column);
            if ((rows == 1 && columns == 1) || covered.contains({row, column})) {
                continue;
            }
            spans.append({row, column, rows, columns});
            for (int spanRow = row; spanRow < row + rows; ++spanRow) {
                for (int spanColumn = column; spanColumn < column + columns; ++spanColumn) {
                    covered.insert({spanRow, spanColumn});
                }
            }
        }
    }
    return spans;
}

void MV_Table::SetColumnPopupMenu(bool on)
{
    if (!on) {
        delete m_columnMenu;
        m_columnMenu = nullptr;
        return;
    }
    if (m_columnMenu != nullptr) {
        return;
    }
    m_columnMenu = new QMenu(tr("Show/Hide"), this);
    m_columnMenu->setObjectName(QStringLiteral("m_popupMenuP"));
    connect(m_columnMenu, &QMenu::triggered, this, [this](QAction* action) {
        const QScopedValueRollback<QAction*> active(m_activeAction, action);
        slot_showHideColumn(action->data().toInt());
    });
    connect(m_columnMenu, &QMenu::hovered, this, [this](QAction* action) {
        const QScopedValueRollback<QAction*> active(m_activeAction, action);
        slot_popupMenuColumnTooltip(action->data().toInt());
    });
}

bool MV_Table::ShowInColumnMenu(const MV_TableColumnConfig*) const
{
    return true;
}

void MV_Table::adjustColumn(int col)
{
    const int first = col == -1 ? 0 : col;
    const int last = col == -1 ? columnCount() - 1 : col;
    for (int column = first; column <= last; ++column) {
        const int logical = LogicalColumn(column);
        // Qt fits a hidden column to 0 and answers 0 for its header's size,
        // the least width the section may take included: the column is
        // shown while Qt fits it, so that it shows again at the width a
        // shown one is given, which its configuration carries.
        const bool hidden = isColumnHidden(logical);
        if (hidden) {
            setColumnHidden(logical, false);
        }
        resizeColumnToContents(logical);
        setColumnWidth(logical, columnWidth(logical) + AdjustedExtraWidth);
        if (hidden) {
            const int width = columnWidth(logical);
            setColumnHidden(logical, true);
            StoreColumnWidth(column, width);
        }
    }
}

void MV_Table::SetRowShown(int row, bool shown)
{
    if (row == -1) {
        for (int index = 0; index < rowCount(); ++index) {
            setRowHidden(index, !shown);
        }
        for (MV_TableRowConfig* config : std::as_const(m_rowConfigs)) {
            MV_SetPropertyShow(*config, shown);
        }
        return;
    }
    setRowHidden(row, !shown);
    if (MV_TableRowConfig* config = MV_TableRowByPos(*this, row); config != nullptr) {
        MV_SetPropertyShow(*config, shown);
    }
}

// A column's flag goes to the configuration of its label.
void MV_Table::SetColumnShown(int col, bool shown)
{
    if (col == -1) {
        for (int index = 0; index < columnCount(); ++index) {
            setColumnHidden(index, !shown);
        }
        for (MV_TableColumnConfig* config : std::as_const(m_columnConfigs)) {
            MV_SetPropertyShow(*config, shown);
        }
        CheckMenuItems(nullptr, shown);
        return;
    }
    setColumnHidden(LogicalColumn(col), !shown);
    if (MV_TableColumnConfig* config = MV_TableColumnByText(*this, MV_TableColumnLabel(*this, col), true);
        config != nullptr) {
        MV_SetPropertyShow(*config, shown);
        const QString label = MV_PropertyLabel(*config);
        CheckMenuItems(&label, shown);
    }
}

// The menu is built only now and then, and a torn-off one stays up: its
// items follow every show and hide, not only the user's through it.
void MV_Table::CheckMenuItems(const QString* label, bool shown)
{
    if (m_columnMenu == nullptr) {
        return;
    }
    const QList<QAction*> actions = m_columnMenu->actions();
    for (QAction* action : actions) {
        if (label == nullptr || action->text() == *label) {
            action->setChecked(shown);
        }
    }
}

void MV_Table::hideRow(int row)
{
    SetRowShown(row, false);
}

void MV_Table::showRow(int row)
{
    SetRowShown(row, true);
}

void MV_Table::hideColumn(int col)
{
    SetColumnShown(col, false);
}

void MV_Table::showColumn(int col)
{
    SetColumnShown(col, true);
}

void MV_Table::setCurrentCell(int row, int col)
{
    if (row == currentRow() && col == CurrentShownColumn()) {
        return;
    }
    const int foundRow = ShownFrom(row, row > currentRow() ? 1 : -1, rowCount(),
                                   [this](int index) { return MV_TableRowByPos(*this, index); });
    if (foundRow < 0) {
        return;
    }
    const int foundColumn = ShownFrom(col, col > CurrentShownColumn() ? 1 : -1, columnCount(),
                                      [this](int index) { return MV_TableColumnByPos(*this, index); });
    if (foundColumn < 0) {
        return;
    }
    clearSelection();
    QTableWidget::setCurrentCell(foundRow, LogicalColumn(foundColumn));
}

void MV_Table::columnWidthChanged(int col)
{
    StoreColumnWidth(col, columnWidth(LogicalColumn(col)));
}

void MV_Table::StoreColumnWidth(int col, int width)
{
    if (m_columnConfigs.isEmpty()) {
        return;
    }
    if (MV_TableColumnConfig* config = MV_TableColumnByText(*this, MV_TableColumnLabel(*this, col), true);
        config != nullptr) {
        MV_SetPropertyWidth(*config, width);
    }
}

void MV_Table::rowHeightChanged(int row)
{
    if (m_rowConfigs.isEmpty()) {
        return;
    }
    const QString label = MV_TableRowLabel(*this, row);
    for (MV_TableRowConfig* config : std::as_const(m_rowConfigs)) {
        if (MV_PropertyLabel(*config) == label) {
            MV_SetPropertyHeight(*config, rowHeight(row));
            return;
        }
    }
}

// Removals renumber nothing, so a column added after one takes a place that
// a configuration still carries, and two items share the id: the item the
// user acts on answers for its id, not the first item that carries it.
QAction* MV_Table::MenuAction(int id) const
{
    if (m_columnMenu == nullptr) {
        return nullptr;
    }
    const QList<QAction*> actions = m_columnMenu->actions();
    if (m_activeAction != nullptr && actions.contains(m_activeAction) &&
        m_activeAction->data().toInt() == id) {
        return m_activeAction;
    }
    const auto found = std::find_if(actions.cbegin(), actions.cend(),
                                    [id](const QAction* action) { return action->data().toInt() == id; });
    return found != actions.cend() ? *found : nullptr;
}

// The number of columns is no column's item, unless a removal before left a
// configuration there: removals renumber nothing.
bool MV_Table::IsPastTheColumns(int item) const
{
    return item == columnCount() && MV_TableColumnByPos(*this, item) == nullptr;
}

void MV_Table::slot_showHideColumn(int item)
{
    if (m_columnConfigs.isEmpty() || m_columnMenu == nullptr || IsPastTheColumns(item)) {
        return;
    }
    const QAction* action = MenuAction(item);
    const bool checked = action != nullptr && action->isChecked();
    const int column = MV_TableColumnIndex(*this, action != nullptr ? action->text() : QString(), true);
    // No column carries the item's label: -1 would show or hide them all.
    if (column < 0) {
        return;
    }
    if (checked) {
        showColumn(column);
    } else {
        hideColumn(column);
    }
    MV_TableGoToFirstValidCell(*this);
}

void MV_Table::slot_popupMenuColumnTooltip(int item)
{
    if (!columnTooltips) {
        if (m_columnMenu != nullptr) {
            m_columnMenu->setToolTip(QString());
        }
        return;
    }
    if (m_columnConfigs.isEmpty() || m_columnMenu == nullptr) {
        return;
    }
    if (IsPastTheColumns(item)) {
        QToolTip::hideText();
        m_columnMenu->setToolTip(QString());
        return;
    }
    const QAction* action = MenuAction(item);
    const MV_TableColumnConfig* config =
        action != nullptr ? MV_TableColumnByText(*this, action->text(), true) : nullptr;
    if (config != nullptr) {
        m_columnMenu->setToolTip(MV_HeaderTooltip(*config, m_showNamesInTooltips));
    }
}

void MV_Table::slot_columnPositionChanged(int, int, int)
{
    if (m_columnConfigs.isEmpty()) {
        return;
    }
    const QStringList labels = MV_TableColumnLabels(*this);
    for (MV_TableColumnConfig* config : std::as_const(m_columnConfigs)) {
        MV_SetPropertyPos(*config, static_cast<int>(labels.indexOf(MV_PropertyLabel(*config))));
    }
    // The user's drag comes from the event loop, where an exception let out
    // ends the program: a menu whose sorting runs out of memory keeps its
    // order until the next move.
    try {
        MV_TableRebuildColumnMenu(*this);
    } catch (const std::exception&) {
    }
}

void MV_Table::slot_currentChanged(int row, int col)
{
    if (row < 0 || col < 0) {
        return;
    }
    // A moved column can place a span's hidden anchor between two shown
    // columns of the span: the search from the anchor lands on one of them,
    // which sent the cell to the anchor again, and the two sides took turns
    // until the stack ran out.
    if (m_redirecting) {
        if (MV_TableCurrentCellValid(*this, row, col)) {
            m_lastValidCell = model()->index(row, LogicalColumn(col));
        }
        return;
    }
    const QScopedValueRollback<bool> redirecting(m_redirecting, true);
    const Cell anchor = SpanAnchor(row, col);
    if (anchor != Cell{row, col}) {
        setCurrentCell(anchor.row, anchor.column);
    }
    if (MV_TableCurrentCellValid(*this, row, col)) {
        m_lastValidCell = model()->index(row, LogicalColumn(col));
    } else {
        const Cell last = LastValidCell();
        setCurrentCell(last.row, last.column);
    }
}

void MV_Table::slot_selectionChanged() {}

// The rows go whole, hidden state, height and merged cells with them, as
// the sort moves them: left in place, a hidden row's content would show and
// a shown one's hide, and a merged block would cover the other row's cells.
// A block over several rows cannot go along and ends.
void MV_Table::swapRows(int row1, int row2, bool)
{
    // Qt puts nothing into a row outside the table: the items and the
    // header taken from the other row would be lost.
    if (row1 < 0 || row2 < 0 || row1 >= rowCount() || row2 >= rowCount()) {
        return;
    }
    // An edit under way goes with its row, as the current cell does: the
    // editor is bound to its place, where the other row's value would
    // replace what the user typed. It opens again on the row's new place.
    // The user edits the current cell.
    QModelIndex edited;
    QVariant typed;
    if (const QModelIndex current = currentIndex();
        row1 != row2 && state() == EditingState && (current.row() == row1 || current.row() == row2)) {
        // A cell widget is no edit: the editor is the one given the focus.
        if (QWidget* editor = indexWidget(current);
            editor != nullptr && (editor == focusWidget() || editor->isAncestorOf(focusWidget()))) {
            edited = current;
            typed = editor->metaObject()->userProperty().read(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    QList<Span> moving;
    if (row1 != row2) {
        for (const Span& span : Spans()) {
            const auto covers = [&span](int row) { return row >= span.row && row < span.row + span.rows; };
            if (covers(row1) || covers(row2)) {
                setSpan(span.row, span.column, 1, 1);
                if (span.rows == 1) {
                    moving.append(span);
                }
            }
        }
    }
    MV_TableRowConfig* first = MV_TableRowByPos(*this, row1);
    MV_TableRowConfig* second = MV_TableRowByPos(*this, row2);
    // The selection of the two rows as it is before their items move.
    const bool along = row1 != row2 && (first == nullptr) == (second == nullptr);
    QItemSelection chosen;
    QItemSelection dropped;
    if (along && selectionModel() != nullptr) {
        for (int column = 0; column < columnCount(); ++column) {
            const QModelIndex at1 = model()->index(row1, column);
            const QModelIndex at2 = model()->index(row2, column);
            const bool selected1 = selectionModel()->isSelected(at1);
            const bool selected2 = selectionModel()->isSelected(at2);
            if (selected1 != selected2) {
                (selected2 ? chosen : dropped).select(at1, at1);
                (selected1 ? chosen : dropped).select(at2, at2);
            }
        }
    }
    const bool hidden1 = isRowHidden(row1);
    const bool hidden2 = isRowHidden(row2);
    // A hidden row's height reads as 0 until it is shown again.
    setRowHidden(row1, false);
    setRowHidden(row2, false);
    const int height1 = rowHeight(row1);
    const int height2 = rowHeight(row2);
    for (int column = 0; column < columnCount(); ++column) {
        QTableWidgetItem* item1 = takeItem(row1, column);
        QTableWidgetItem* item2 = takeItem(row2, column);
        setItem(row1, column, item2);
        setItem(row2, column, item1);
    }
    QTableWidgetItem* header1 = takeVerticalHeaderItem(row1);
    QTableWidgetItem* header2 = takeVerticalHeaderItem(row2);
    setVerticalHeaderItem(row1, header2);
    setVerticalHeaderItem(row2, header1);
    setRowHeight(row1, height2);
    setRowHeight(row2, height1);
    setRowHidden(row1, hidden2);
    setRowHidden(row2, hidden1);
    for (const Span& span : std::as_const(moving)) {
        setSpan(span.row == row1 ? row2 : row1, span.column, 1, span.columns);
    }
    if (first != nullptr && second != nullptr) {
        MV_SetPropertyPos(*first, row2);
        MV_SetPropertyPos(*second, row1);
    }
    // The selection, the current cell and the way back go with their row,
    // as a sort takes them along: Qt's view keeps them at their place, where
    // they would stand on the other row's data, on a hidden row when that
    // one was hidden, and the current cell would leave the selection. Where
    // only one of the rows has a configuration, it stays at its place, and
    // so do they. The last valid cell moves first: the new current cell is
    // checked against it.
    if (along) {
        if (!dropped.isEmpty()) {
            selectionModel()->select(dropped, QItemSelectionModel::Deselect);
        }
        if (!chosen.isEmpty()) {
            selectionModel()->select(chosen, QItemSelectionModel::Select);
        }
        const auto swapped = [row1, row2](int row) { return row == row1 ? row2 : row1; };
        const auto moves = [row1, row2](const QModelIndex& index) {
            return index.isValid() && (index.row() == row1 || index.row() == row2);
        };
        if (moves(m_lastValidCell)) {
            m_lastValidCell = model()->index(swapped(m_lastValidCell.row()), m_lastValidCell.column());
        }
        if (const QModelIndex current = currentIndex(); moves(current)) {
            // The view stays where it was, as for the rest of the swap.
            const bool scrolls = hasAutoScroll();
            setAutoScroll(false);
            selectionModel()->setCurrentIndex(model()->index(swapped(current.row()), current.column()),
                                              QItemSelectionModel::NoUpdate);
            setAutoScroll(scrolls);
        }
    }
    if (edited.isValid()) {
        const QModelIndex moved = model()->index(edited.row() == row1 ? row2 : row1, edited.column());
        edit(moved);
        if (QWidget* editor = indexWidget(moved); editor != nullptr) {
            editor->metaObject()->userProperty().write(editor, typed);
        }
    }
}

// Qt sorts the items, not the rows: afterwards each row's header, hidden
// state and configuration follow one of its row's items, configured row or
// not; the rows without items, which Qt keeps in their order after the
// others, take the rows left over, in order. The label and hidden state are
// the row's own, not taken from the configuration carrying its number: a
// removal renumbers nothing, so below one that is the next row's. Qt's
// view keeps merged cells in place: a
// block goes with its rows when they stay together, and ends when the sort
// parts them, as it would cover other rows' cells.
void MV_Table::sortColumn(int column, bool ascending, bool)
{
    const QList<Span> spans = Spans();
    clearSpans();
    const int rows = rowCount();
    QList<QTableWidgetItem*> witnesses(rows, nullptr);
    QList<QTableWidgetItem*> headers(rows, nullptr);
    QList<bool> hidden(rows, false);
    for (int row = 0; row < rows; ++row) {
        for (int logical = 0; logical < columnCount() && witnesses[row] == nullptr; ++logical) {
            witnesses[row] = item(row, logical);
        }
        headers[row] = takeVerticalHeaderItem(row);
        hidden[row] = isRowHidden(row);
    }
    // With Qt's sorting on, the indicator sorts the items as it is set: the
    // rows are taken as they stand before it.
    const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(LogicalColumn(column), order);
    sortItems(LogicalColumn(column), order);
    QList<int> moved(rows, -1);
    QList<bool> taken(rows, false);
    for (int row = 0; row < rows; ++row) {
        if (witnesses[row] != nullptr) {
            moved[row] = witnesses[row]->row();
            taken[moved[row]] = true;
        }
    }
    int leftOver = 0;
    for (int row = 0; row < rows; ++row) {
        if (moved[row] < 0) {
            while (taken[leftOver]) {
                ++leftOver;
            }
            moved[row] = leftOver;
            taken[leftOver] = true;
        }
        if (headers[row] != nullptr) {
            setVerticalHeaderItem(moved[row], headers[row]);
        }
    }
    for (int row = 0; row < rows; ++row) {
        setRowHidden(moved[row], hidden[row]);
    }
    // Qt takes a block that runs past the last row: the rows below the
    // table go with it as they are, and where it moves up they are rows of
    // the table, which another block may cover. Qt's view keeps two blocks
    // over one cell, and a later removal or insertion of rows crashes it:
    // the blocks inside the table are placed first, and one that would
    // cover a placed block's cells ends.
    QList<Span> ordered;
    for (const bool inside : {true, false}) {
        for (const Span& span : spans) {
            if ((span.row + span.rows <= rows) == inside) {
                ordered.append(span);
            }
        }
    }
    QList<QRect> placed;
    for (const Span& span : std::as_const(ordered)) {
        bool together = true;
        for (int offset = 1; offset < span.rows && span.row + offset < rows; ++offset) {
            together = together && moved[span.row + offset] == moved[span.row] + offset;
        }
        const QRect area(span.column, moved[span.row], span.columns, span.rows);
        const bool free = std::none_of(placed.cbegin(), placed.cend(),
                                       [&area](const QRect& other) { return other.intersects(area); });
        if (together && free) {
            setSpan(moved[span.row], span.column, span.rows, span.columns);
            placed.append(area);
        }
    }
    for (MV_TableRowConfig* config : std::as_const(m_rowConfigs)) {
        const int row = MV_PropertyPos(*config);
        if (row < 0 || row >= rows) {
            continue;
        }
        MV_SetPropertyPos(*config, moved[row]);
    }
}

void MV_Table::removeRow(int row)
{
    if (MV_TableRowConfig* config = MV_TableRowByPos(*this, row); config != nullptr) {
        m_rowConfigs.removeOne(config);
        delete config;
    }
    for (int column = 0; column < columnCount(); ++column) {
        if (rowSpan(row, column) > 1 || columnSpan(row, column) > 1) {
            setSpan(row, column, 1, 1);
        }
    }
    QTableWidget::removeRow(row);
}

void MV_Table::removeColumn(int column)
{
    if (MV_TableColumnConfig* config = MV_TableColumnByPos(*this, column); config != nullptr) {
        m_columnConfigs.removeOne(config);
        delete config;
    }
    const int logical = LogicalColumn(column);
    for (int row = 0; row < rowCount(); ++row) {
        if (rowSpan(row, logical) > 1 || columnSpan(row, logical) > 1) {
            setSpan(row, logical, 1, 1);
        }
    }
    QTableWidget::removeColumn(logical);
    // The menu would still offer the column.
    MV_TableRebuildColumnMenu(*this);
}

void MV_Table::SetTableCursor(Qt::CursorShape shape)
{
    if (cursor().shape() != shape) {
        setCursor(shape);
    }
}

void MV_Table::HorizontalHeaderEvent(QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton && m_columnMenu != nullptr && !m_columnConfigs.isEmpty()) {
            m_columnMenu->popup(horizontalHeader()->viewport()->mapToGlobal(mouse->position().toPoint()));
        }
    } else if (event->type() == QEvent::MouseMove && columnTooltips) {
        const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (const MV_TableColumnConfig* config = MV_TableColumnAt(*this, point); config != nullptr) {
            QToolTip::hideText();
            horizontalHeader()->setToolTip(MV_HeaderTooltip(*config, m_showNamesInTooltips));
        }
    } else if (event->type() == QEvent::Leave && columnTooltips) {
        QToolTip::hideText();
        horizontalHeader()->setToolTip(QString());
    }
}

void MV_Table::VerticalHeaderEvent(QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int x = mouse->position().toPoint().x();
        if (mouse->buttons() == Qt::LeftButton && cursor().shape() == Qt::SplitHCursor) {
            verticalHeader()->setFixedWidth(std::clamp(x, MinimumLeftMargin, MaximumLeftMargin));
        } else {
            SetTableCursor(x > LeftMargin() - SplitZone ? Qt::SplitHCursor : Qt::ArrowCursor);
        }
    } else if (event->type() == QEvent::Leave || event->type() == QEvent::MouseButtonRelease) {
        SetTableCursor(Qt::ArrowCursor);
    }
}

// Every header event goes on to the header.
bool MV_Table::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == horizontalHeader()->viewport()) {
        HorizontalHeaderEvent(event);
    } else if (watched == verticalHeader()->viewport()) {
        VerticalHeaderEvent(event);
    }
    return QTableWidget::eventFilter(watched, event);
}

void MV_Table::mouseReleaseEvent(QMouseEvent* event)
{
    if (!MV_TableCurrentCellValid(*this, currentRow(), CurrentShownColumn())) {
        MV_TableGoToFirstValidCell(*this);
    }
    QTableWidget::mouseReleaseEvent(event);
}

void MV_Table::keyPressEvent(QKeyEvent* event)
{
    const int row = currentRow();
    const int column = CurrentShownColumn();
    const int logical = currentColumn();
    const int rows = row >= 0 && logical >= 0 ? rowSpan(row, logical) : 1;
    const int columns = row >= 0 && logical >= 0 ? columnSpan(row, logical) : 1;
    switch (event->key()) {
    case Qt::Key_Left:
        if (columns >= 2) {
            setCurrentCell(row, column - 1);
            return;
        }
        break;
    case Qt::Key_Up:
        if (rows >= 2) {
            setCurrentCell(row - 1, column);
            return;
        }
        break;
    case Qt::Key_Right:
        if (columns >= 2) {
            setCurrentCell(row, column + columns);
            return;
        }
        break;
    case Qt::Key_Down:
        if (rows >= 2) {
            setCurrentCell(row + rows, column);
            return;
        }
        break;
    case Qt::Key_PageUp:
        QTableWidget::keyPressEvent(event);
        if (currentRow() == row) {
            MV_TableGoToFirstRow(*this);
        }
        return;
    case Qt::Key_Home:
        MV_TableGoToFirstRow(*this);
        return;
    case Qt::Key_PageDown:
        QTableWidget::keyPressEvent(event);
        if (currentRow() == row) {
            MV_TableGoToLastRow(*this);
        }
        return;
    case Qt::Key_End:
        MV_TableGoToLastRow(*this);
        return;
    default:
        break;
    }
    QTableWidget::keyPressEvent(event);
}
