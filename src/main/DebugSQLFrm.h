#pragma once
#include <QAbstractTableModel>
#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TSQLiteConnection;
class TSQLiteQuery;

// Unit types of the console: a grid column and the index it ends at.
struct TColumnInfo {
    int Column = 0;
    int EndIndex = 0;
};
using TColumnArray = QList<TColumnInfo>;

// The rows of the console's last query, shown by the grid: NULL cells
// empty, BLOB cells "(BLOB)", rows with an even record number shaded.
class TConsoleModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetDataset(TSQLiteQuery *dataset);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void CellChanged(int row, int column);

private:
    TSQLiteQuery *dataset_ = nullptr;
};

// The dataset of the last statement of the console that returned rows.
std::unique_ptr<TSQLiteQuery> &ConsoleDataset();

// The SQL console: runs any statement on the catalogue connection cn,
// shows the rows in the grid, shows a value (also a compressed text) and
// stores a changed value.
class TDebugSQLForm : public QDialog {
    Q_OBJECT
public:
    explicit TDebugSQLForm(QWidget *parent = nullptr);
    ~TDebugSQLForm() override;

    TSQLiteConnection *cn = nullptr;

    QComboBox *cbTables;
    QPlainTextEdit *MemoDDL;
    QPushButton *btnExecute;
    QPlainTextEdit *memSQL;
    QTableView *grid;
    TConsoleModel *ds;
    QLabel *lblCount;
    QPlainTextEdit *memValue;
    QPushButton *btnUncompress;
    QPushButton *btnUpdate;

    void ExecuteSQL();
    void Query(const QString &sql);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void cbTablesCloseUp();
    void gridCellClick();
    void btnUncompressClick();
    void btnUpdateClick();
    void SizeColumns();
    // The cell whose compressed text memValue holds (row, column); -1 none.
    int uncompressedRow_ = -1;
    int uncompressedColumn_ = -1;
};
