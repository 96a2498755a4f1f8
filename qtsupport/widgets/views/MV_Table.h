#pragma once

#include <QList>
#include <QPersistentModelIndex>
#include <QTableWidget>

class MV_TableColumnConfig;
class MV_TableRowConfig;
class QMenu;

// A table whose rows and columns are described by header configurations:
// the table owns one per row and per column, writes the user's changes of
// width, height, position and visibility back into them, offers a
// Show/Hide menu of the columns on the column header, shows the column
// tooltips and keeps the current cell on shown rows and columns. A
// configuration belongs to the row or column whose number is its "pos".
//
// Column numbers are the places the user sees: after the user moves a
// column the table's own operations follow the moved sections. The
// operations below (with -1 for all rows or columns) are the ones to call:
// QTableWidget's of the same names are not virtual.
class MV_Table : public QTableWidget
{
    Q_OBJECT

public:
    struct Cell
    {
        int row;
        int column;
        bool operator==(const Cell&) const = default;
    };

    explicit MV_Table(QWidget* parent = nullptr, const char* name = nullptr);
    ~MV_Table() override;

    // Column tooltips on for the process; off until the GUI client library
    // sets it from its options.
    static bool columnTooltips;

    void SetColumnPopupMenu(bool on);
    QMenu* ColumnMenu() const { return m_columnMenu; }
    virtual bool ShowInColumnMenu(const MV_TableColumnConfig* config) const;

    QList<MV_TableRowConfig*>& RowConfigs() { return m_rowConfigs; }
    QList<MV_TableColumnConfig*>& ColumnConfigs() { return m_columnConfigs; }
    const QList<MV_TableRowConfig*>& RowConfigs() const { return m_rowConfigs; }
    const QList<MV_TableColumnConfig*>& ColumnConfigs() const { return m_columnConfigs; }
    // (-1, -1) when none, or when its row or column was removed.
    Cell LastValidCell() const;
    bool ShowNamesInTooltips() const { return m_showNamesInTooltips; }

    // The left margin is the width of the row header.
    int LeftMargin() const;
    // The logical index of the column shown at a place, and back.
    int LogicalColumn(int column) const;
    int ShownColumn(int logical) const;
    // The current column as shown.
    int CurrentShownColumn() const;
    // The anchor of the span that covers a cell; the cell itself when none.
    Cell SpanAnchor(int row, int column) const;

    virtual void swapRows(int row1, int row2, bool swapHeader);
    virtual void sortColumn(int column, bool ascending, bool wholeRows);
    virtual void removeRow(int row);
    virtual void removeColumn(int column);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    virtual void adjustColumn(int col);
    virtual void hideRow(int row = -1);
    virtual void hideColumn(int col = -1);
    virtual void showRow(int row = -1);
    virtual void showColumn(int col = -1);
    virtual void setCurrentCell(int row, int col);

protected slots:
    virtual void columnWidthChanged(int col);
    virtual void rowHeightChanged(int row);
    void slot_showHideColumn(int item);
    void slot_popupMenuColumnTooltip(int item);

private slots:
    void slot_columnPositionChanged(int section, int fromIndex, int toIndex);
    void slot_currentChanged(int row, int col);
    void slot_selectionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A merged block of cells by its anchor, in logical columns.
    struct Span
    {
        int row;
        int column;
        int rows;
        int columns;
    };

    QList<Span> Spans() const;
    void SetRowShown(int row, bool shown);
    void SetColumnShown(int col, bool shown);
    // Into the configuration of the column's label.
    void StoreColumnWidth(int col, int width);
    QAction* MenuAction(int id) const;
    bool IsPastTheColumns(int item) const;
    // The menu items of the label, or all of them for none, checked or not.
    void CheckMenuItems(const QString* label, bool shown);
    void HorizontalHeaderEvent(QEvent* event);
    void VerticalHeaderEvent(QEvent* event);
    void SetTableCursor(Qt::CursorShape shape);

    QList<MV_TableRowConfig*> m_rowConfigs;
    QList<MV_TableColumnConfig*> m_columnConfigs;
    // Held by the model: a sort or a moved column takes the cell along, and
    // a row number kept would name the row sorted into its place.
    QPersistentModelIndex m_lastValidCell;
    QMenu* m_columnMenu = nullptr;
    // The menu item whose activation or highlight is being handled.
    QAction* m_activeAction = nullptr;
    bool m_showNamesInTooltips = false;
    // Set while the current cell is being sent to a span's anchor or back to
    // the last valid cell: the cell that move lands on is not sent on again.
    bool m_redirecting = false;
};
