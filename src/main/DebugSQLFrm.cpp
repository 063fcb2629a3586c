/*
 * Runs typed SQL on the catalogue connection and shows, unpacks and edits the resulting cells. A
 * statement goes from ExecuteSQL through Query into the dataset held by ConsoleDataset, which the
 * grid reads through TConsoleModel. The model keeps only a raw pointer to that dataset, so it must
 * be detached before the dataset is destroyed. The value editor works on the grid's current cell,
 * and a remembered row and column tell whether its text was unpacked and must be compressed again
 * on update. The connection cn has to be set before the window is shown.
 */
#include "main/DebugSQLFrm.h"

#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "catalogue/engine/SqlConsole.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Rows with an even record number are drawn on this shade with black text.
const QColor kConsoleShade(0xF0, 0xF0, 0xF0);
// The margins of a grid cell around its text.
constexpr int kConsoleCellMargins = 8;

} // namespace

// The static pointer owns the dataset, so it outlives the window. It is returned by reference,
// which lets the code running a statement replace the dataset and FormShow release it.
std::unique_ptr<TSQLiteQuery> &ConsoleDataset()
{
    static std::unique_ptr<TSQLiteQuery> dataset;
    return dataset;
}

void TConsoleModel::SetDataset(TSQLiteQuery *dataset)
{
    // The pointer changes inside a model reset, which makes the grid drop its old indexes and ask
    // again for rows, columns and titles. Null is allowed and shows an empty grid.
    beginResetModel();
    dataset_ = dataset;
    endResetModel();
}

int TConsoleModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a cell, and cells of a table have no children, so the count is 0 there
    // as well as without a dataset.
    return parent.isValid() || !dataset_ ? 0 : dataset_->RecordCount();
}

int TConsoleModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !dataset_ ? 0 : dataset_->FieldCount();
}

QVariant TConsoleModel::data(const QModelIndex &index, int role) const
{
    if (!dataset_ || !index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Only the first line of a value is drawn in the grid; the whole value appears in memValue
        // after a click.
        return ConsoleFirstLine(ConsoleCellText(dataset_->Cell(index.row(), index.column())));
    case Qt::BackgroundRole:
        // Model rows count from 0 and records from 1: row 0 is record 1 and stays plain, row 1 is
        // record 2 and is shaded. The text colour follows the same test, because a light text of a
        // dark palette would be unreadable on the fixed light shade.
        return (index.row() + 1) % 2 == 0 ? QVariant(kConsoleShade) : QVariant();
    case Qt::ForegroundRole:
        return (index.row() + 1) % 2 == 0 ? QVariant(QColor(Qt::black)) : QVariant();
    default:
        return {};
    }
}

QVariant TConsoleModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !dataset_)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return dataset_->Fields(section).FieldName();
    // The rows get an empty title instead of the base class's running number.
    return QVariant();
}

void TConsoleModel::CellChanged(int row, int column)
{
    emit dataChanged(index(row, column), index(row, column));
}

TDebugSQLForm::TDebugSQLForm(QWidget *parent)
    : QDialog(parent), cbTables(new QComboBox(this)), MemoDDL(new QPlainTextEdit(this)),
      btnExecute(new QPushButton(this)), memSQL(new QPlainTextEdit(this)), grid(new QTableView(this)),
      ds(new TConsoleModel(this)), lblCount(new QLabel(this)), memValue(new QPlainTextEdit(this)),
      btnUncompress(new QPushButton(this)), btnUpdate(new QPushButton(this))
{
    setObjectName(QStringLiteral("TDebugSQLForm"));
    for (auto [w, name] : std::initializer_list<std::pair<QObject *, const char *>>{
             {cbTables, "cbTables"}, {MemoDDL, "MemoDDL"}, {btnExecute, "btnExecute"}, {memSQL, "memSQL"},
             {grid, "grid"}, {ds, "ds"}, {lblCount, "lblCount"}, {memValue, "memValue"},
             {btnUncompress, "btnUncompress"}, {btnUpdate, "btnUpdate"}})
        w->setObjectName(QLatin1String(name));
    // The console is not translated: its texts are its own.
    setWindowTitle(QStringLiteral("DebugSQLForm"));
    cbTables->setMaxVisibleItems(30);
    btnExecute->setText(QStringLiteral("Execute"));
    QPalette tip = memSQL->palette();
    tip.setColor(QPalette::Base, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::Text, tip.color(QPalette::ToolTipText));
    memSQL->setPalette(tip);
    grid->setModel(ds);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont bold = grid->horizontalHeader()->font();
    bold.setBold(true);
    grid->horizontalHeader()->setFont(bold);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    lblCount->setText(QStringLiteral("Records:"));
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    memValue->setFont(mono);
    memValue->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btnUncompress->setText(kConsoleUncompressCaption);
    btnUncompress->hide();
    btnUpdate->setText(QStringLiteral("UPDATE"));
    // Push buttons in a dialog are automatic defaults, so without this Enter in another field
    // could run a statement or an update.
    for (QPushButton *b : {btnExecute, btnUncompress, btnUpdate})
        b->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(cbTables);
    left->addWidget(MemoDDL);
    top->addLayout(left, 1);
    auto *sql = new QVBoxLayout;
    sql->addWidget(memSQL, 1);
    sql->addWidget(btnExecute, 0, Qt::AlignLeft);
    top->addLayout(sql, 3);
    auto *valueButtons = new QHBoxLayout;
    valueButtons->addWidget(lblCount);
    valueButtons->addStretch(1);
    valueButtons->addWidget(btnUncompress);
    valueButtons->addWidget(btnUpdate);
    // A splitter takes widgets, not layouts, so the lower half is wrapped in a widget of its own.
    auto *bottom = new QWidget(this);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addLayout(valueButtons);
    bottomLayout->addWidget(memValue, 1);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(grid);
    split->addWidget(bottom);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);

    connect(btnExecute, &QPushButton::clicked, this, [this] { ExecuteSQL(); });
    // The activated signal comes only from the user's choice, also when the same table is picked
    // again. Filling the list and resetting its index in FormShow therefore run no query.
    connect(cbTables, &QComboBox::activated, this, [this] { cbTablesCloseUp(); });
    connect(grid, &QTableView::clicked, this, [this] { gridCellClick(); });
    connect(grid, &QTableView::doubleClicked, this, [this] { memValue->setFocus(); });
    connect(btnUncompress, &QPushButton::clicked, this, [this] { btnUncompressClick(); });
    connect(btnUpdate, &QPushButton::clicked, this, [this] { btnUpdateClick(); });
    memSQL->installEventFilter(this);
}

TDebugSQLForm::~TDebugSQLForm()
{
    // The grid must not show a dataset that goes away after the window.
    ds->SetDataset(nullptr);
}

void TDebugSQLForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when the window is restored
    // from the task bar. Running FormShow then would throw away the rows on show.
    if (!event->spontaneous())
        FormShow();
}

void TDebugSQLForm::FormShow()
{
    if (QScreen *screen = this->screen()) {
        const QRect area = screen->geometry();
        resize(int(0.95 * area.width()), int(0.90 * area.height()));
        move(area.center() - rect().center());
    }
    // The model lets go of the dataset before it is destroyed; in the other order the grid could
    // read freed memory.
    ds->SetDataset(nullptr);
    ConsoleDataset().reset();
    cbTables->clear();
    std::unique_ptr<TSQLiteQuery> tables;
    try {
        if (!RunSQLite(cn, ConsoleTablesSQL(), true, tables, true, true))
            return;
    } catch (const std::exception &e) {
        ErrorBox(QString::fromUtf8(e.what()));
        return;
    }
    QStringList names;
    for (tables->First(); !tables->Eof(); tables->Next())
        names << tables->Fields(0).AsString();
    cbTables->addItems(ConsoleTables(names));
    // Nothing is preselected, so the console opens without running a statement.
    cbTables->setCurrentIndex(-1);
}

void TDebugSQLForm::cbTablesCloseUp()
{
    const QString table = cbTables->currentText();
    if (table.isEmpty())
        return;
    memSQL->setPlainText(ConsoleTableSelect(table));
    ExecuteSQL();
    MemoDDL->setPlainText(ConsoleTemplates(table).join(QLatin1Char('\n')));
    QTextCursor start = MemoDDL->textCursor();
    start.movePosition(QTextCursor::Start);
    MemoDDL->setTextCursor(start);
}

void TDebugSQLForm::ExecuteSQL()
{
    // Qt separates the lines of a selection with U+2029 instead of a line feed. It is turned back,
    // since SQL needs the real line end, for instance to close a "--" comment. Without a selection
    // the whole text runs.
    const QString selected = memSQL->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    Query(selected.isEmpty() ? memSQL->toPlainText() : selected);
}

void TDebugSQLForm::Query(const QString &sql)
{
    if (sql.trimmed().isEmpty())
        return;
    const ConsoleRunResult r = RunConsoleStatement(cn, sql, ConsoleDataset());
    if (!r.ok) {
        // The error box should not appear under a wait cursor; with no override cursor set the
        // call does nothing.
        QApplication::restoreOverrideCursor();
        ErrorBox(r.error);
        return;
    }
    // A statement that returned no rows ends here, so this method leaves the grid, the value and
    // the remembered cell alone.
    if (r.executed) {
        InfoBox(QStringLiteral("Completed!"), GV.AppNameVer);
        return;
    }
    // The remembered cell belongs to the former rows. Kept, it could match a cell of the new
    // result and make an update compress plain text.
    uncompressedRow_ = uncompressedColumn_ = -1;
    ds->SetDataset(ConsoleDataset().get());
    memValue->clear();
    btnUncompress->hide();
    lblCount->setText(QStringLiteral("Records: ") + QString::number(ConsoleDataset()->RecordCount()));
    SizeColumns();
}

void TDebugSQLForm::SizeColumns()
{
    TSQLiteQuery *dataset = ConsoleDataset().get();
    if (!dataset)
        return;
    // Painting is held back while the widths change one by one. The loop has no early return, so
    // updates are always switched on again below unless a call throws.
    grid->setUpdatesEnabled(false);
    const QFontMetrics cellFont = grid->fontMetrics();
    const QFontMetrics titleFont(grid->horizontalHeader()->font());
    for (int column = 0; column < dataset->FieldCount(); ++column) {
        // A BLOB column is not measured from its values; it takes the header's default width, cut
        // to the maximum.
        if (IsConsoleBlobColumn(*dataset, column)) {
            grid->setColumnWidth(column, std::min(grid->horizontalHeader()->defaultSectionSize(), kConsoleMaxColumnWidth));
            continue;
        }
        // The helper gets one function that reads a cell's text and one that measures it. The
        // result is then raised to the title's width plus 10 and cut to the maximum: 40 for the
        // cells and 60 for the title give 70, if the maximum allows it.
        const int width = ConsoleColumnWidth(
            dataset->Fields(column).FieldName(), dataset->RecordCount(),
            [dataset, column](int row) { return ConsoleCellText(dataset->Cell(row, column)); },
            [&](const QString &text) {
                // A cell draws its text inside margins of a few pixels.
                return text.isEmpty() ? 0 : cellFont.horizontalAdvance(text) + kConsoleCellMargins;
            });
        // The title is bold: it never needs less than its own width.
        grid->setColumnWidth(column, std::min(std::max(width, titleFont.horizontalAdvance(dataset->Fields(column).FieldName()) + 10),
                                              kConsoleMaxColumnWidth));
    }
    grid->setUpdatesEnabled(true);
}

void TDebugSQLForm::gridCellClick()
{
    TSQLiteQuery *dataset = ConsoleDataset().get();
    const QModelIndex current = grid->currentIndex();
    if (!dataset || !current.isValid())
        return;
    bool isBlob = false;
    // The call also sets isBlob, which decides whether unpacking is offered.
    memValue->setPlainText(ConsoleValueText(dataset->Cell(current.row(), current.column()), isBlob));
    btnUncompress->setVisible(isBlob);
    // The editor now holds the cell's value as read, not an unpacked text, so an earlier unpacking
    // no longer counts.
    uncompressedRow_ = uncompressedColumn_ = -1;
}

void TDebugSQLForm::btnUncompressClick()
{
    TSQLiteQuery *dataset = ConsoleDataset().get();
    const QModelIndex current = grid->currentIndex();
    if (!dataset || !current.isValid())
        return;
    QString text, error;
    if (!ConsoleUncompress(dataset->Cell(current.row(), current.column()), text, error)) {
        ErrorBox(error);
        return;
    }
    memValue->setPlainText(text);
    // Remembered only after success: a failed unpacking has returned above with the editor and the
    // remembered cell unchanged.
    uncompressedRow_ = current.row();
    uncompressedColumn_ = current.column();
    btnUncompress->hide();
}

void TDebugSQLForm::btnUpdateClick()
{
    TSQLiteQuery *dataset = ConsoleDataset().get();
    const QModelIndex current = grid->currentIndex();
    if (!dataset || !current.isValid())
        return;
    // A text unpacked from this cell goes back in the compressed form its readers expect.
    const bool compress = current.row() == uncompressedRow_ && current.column() == uncompressedColumn_;
    // After unpacking cell (2, 3), an update of (2, 3) compresses and one of (2, 4) does not. The
    // value -1 matches no valid cell. An empty result means success, and only then is the cell
    // drawn again.
    const QString error =
        UpdateConsoleValue(cn, *dataset, current.row(), current.column(), memValue->toPlainText(), compress);
    if (!error.isEmpty())
        ErrorBox(error);
    else
        ds->CellChanged(current.row(), current.column());
    grid->setFocus();
}

bool TDebugSQLForm::eventFilter(QObject *watched, QEvent *event)
{
    // The editor has the focus and receives the key before the dialog does, hence the filter.
    // Returning true keeps F5 from reaching the editor as well.
    if (watched == memSQL && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        ExecuteSQL();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TDebugSQLForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}
