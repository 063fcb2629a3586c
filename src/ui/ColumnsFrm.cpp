/*
 * Lets the user reorder and tick the columns of a tree view found by its object name, so vtName_in
 * must be set before the dialog is shown. Each showing rebuilds the rows from the view's header.
 * From then on the rows hold the whole working state: their order, their check marks and the
 * column index stored under Qt::UserRole. The arrows and check marks change nothing but these
 * rows; OK turns them back into a column choice and writes it to the header.
 */
#include "ui/ColumnsFrm.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/text/Translate.h"
#include "ui/ControlHelpers.h"
#include "ui/TreeColumns.h"
#include "ui/TreeHelpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Rows neither focused nor checked are drawn in this grey.
const QColor kColumnsUncheckedColor(0x77, 0x77, 0x77);

} // namespace

QTreeView *FindMainWindowTree(const QString &name)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // A top-level window can itself be the wanted tree, and findChild would miss it because it
        // looks at descendants only.
        if (window->objectName() == name)
            if (auto *tree = qobject_cast<QTreeView *>(window))
                return tree;
        if (auto *tree = window->findChild<QTreeView *>(name))
            return tree;
    }
    return nullptr;
}

TColumnsForm::TColumnsForm(QWidget *parent)
    : QDialog(parent), lblTop(new QLabel(this)), vtColumns(new QTreeWidget(this)),
      bToolMoveUp(new QToolButton(this)), bToolMoveDown(new QToolButton(this)), btnOK(new QPushButton(this)),
      btnCancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("TColumnsForm"));
    lblTop->setObjectName(QStringLiteral("lblTop"));
    vtColumns->setObjectName(QStringLiteral("vtColumns"));
    bToolMoveUp->setObjectName(QStringLiteral("bToolMoveUp"));
    bToolMoveDown->setObjectName(QStringLiteral("bToolMoveDown"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    lblTop->setWordWrap(true);
    lblTop->setText(Tr(QStringLiteral("[1127]Для изменения порядка колонок используйте стрелки справа. Для изменения "
                                      "видимости колонок используйте галочки.")));
    SetupOneTree(vtColumns, this);
    vtColumns->setColumnCount(1);
    vtColumns->setHeaderHidden(true);
    vtColumns->setRootIsDecorated(false);
    vtColumns->setSelectionBehavior(QAbstractItemView::SelectRows);
    vtColumns->setSelectionMode(QAbstractItemView::SingleSelection);
    bToolMoveUp->setArrowType(Qt::UpArrow);
    bToolMoveDown->setArrowType(Qt::DownArrow);
    bToolMoveUp->setToolTip(Tr(QStringLiteral("[837]Переместить выше")));
    bToolMoveDown->setToolTip(Tr(QStringLiteral("[838]Переместить ниже")));
    bToolMoveUp->setEnabled(false);
    bToolMoveDown->setEnabled(false);
    btnOK->setText(Tr(QStringLiteral("[810]ОК")));
    btnOK->setDefault(true);
    btnCancel->setText(Tr(QStringLiteral("[13]Отмена")));

    auto *arrows = new QVBoxLayout;
    arrows->addWidget(bToolMoveUp);
    arrows->addWidget(bToolMoveDown);
    arrows->addStretch(1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(vtColumns, 1);
    middle->addLayout(arrows);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblTop);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(MyScale(360, this), MyScale(420, this));

    // The current row is never grey, so a change of the current item affects the colours as well
    // as the arrow buttons.
    connect(vtColumns, &QTreeWidget::currentItemChanged, this, [this] {
        UpdateButtons();
        PaintRows();
    });
    connect(vtColumns, &QTreeWidget::itemChanged, this, [this] { PaintRows(); });
    connect(bToolMoveUp, &QToolButton::clicked, this, [this] { Move(-1); });
    connect(bToolMoveDown, &QToolButton::clicked, this, [this] { Move(+1); });
    // The header is written before accept(), so a caller of exec() finds it already changed when
    // the call returns.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        ApplyToTree();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (GV.Translator)
        GV.Translator->TranslateForm(this);
}

void TColumnsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored.
    // Reloading then would throw away moves and checks not yet applied.
    if (!event->spontaneous())
        FormShow();
}

void TColumnsForm::FormShow()
{
    vtColumns->clear();
    vt_ = FindMainWindowTree(vtName_in);
    // Without a tree the list stays empty, and ApplyToTree does nothing because vt_ is null.
    if (!vt_)
        return;
    QHeaderView *header = vt_->header();
    // Captions are gathered by logical index, so entry i belongs to section i wherever that
    // section stands on screen.
    QStringList captions;
    for (int i = 0; i < header->count(); ++i)
        captions << vt_->model()->headerData(i, Qt::Horizontal).toString();
    // Each setter below would emit itemChanged and repaint all the rows; with signals blocked,
    // buttons and colours are brought up to date once after the loop.
    const QSignalBlocker block(vtColumns);
    for (const TColItem &row : ColumnChooserRows(ReadVTColumns(header), captions)) {
        auto *item = new QTreeWidgetItem(vtColumns, {row.Name});
        // The column index travels with the row, so a moved row still tells which column it stands
        // for.
        item->setData(0, Qt::UserRole, row.ix);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
    }
    UpdateButtons();
    PaintRows();
}

QList<TColItem> TColumnsForm::Rows() const
{
    QList<TColItem> rows;
    for (int i = 0; i < vtColumns->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = vtColumns->topLevelItem(i);
        rows.append({item->text(0), item->data(0, Qt::UserRole).toInt(), item->checkState(0) == Qt::Checked});
    }
    return rows;
}

void TColumnsForm::UpdateButtons()
{
    // -1 stands for no current row.
    const int focused = vtColumns->currentItem() ? vtColumns->indexOfTopLevelItem(vtColumns->currentItem()) : -1;
    bToolMoveUp->setEnabled(CanMoveColumnUp(focused, vtColumns->topLevelItemCount()));
    bToolMoveDown->setEnabled(CanMoveColumnDown(focused, vtColumns->topLevelItemCount()));
}

void TColumnsForm::Move(int delta)
{
    vtColumns->setFocus();
    QTreeWidgetItem *item = vtColumns->currentItem();
    if (!item)
        return;
    const int from = vtColumns->indexOfTopLevelItem(item);
    QList<TColItem> rows = Rows();
    const int to = MoveColumnRow(rows, from, delta);
    if (to == from)
        return;
    // Taking the current item out makes the view choose another one for a moment. Signals stay
    // blocked so that the handlers don't see this, and UpdateButtons and PaintRows are called by
    // hand.
    const QSignalBlocker block(vtColumns);
    // takeTopLevelItem hands the item over without deleting it, and `to` is its final index once
    // it is out. Moving B from 1 to 2 in A, B, C leaves A, C, and inserting at 2 gives A, C, B.
    vtColumns->takeTopLevelItem(from);
    vtColumns->insertTopLevelItem(to, item);
    vtColumns->setCurrentItem(item);
    UpdateButtons();
    PaintRows();
    vtColumns->scrollToItem(item);
}

void TColumnsForm::PaintRows()
{
    // setForeground emits itemChanged, which is connected to this method; without the blocker it
    // would call itself again.
    const QSignalBlocker block(vtColumns);
    const QColor normal = vtColumns->palette().color(QPalette::Text);
    for (int i = 0; i < vtColumns->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = vtColumns->topLevelItem(i);
        const bool grey = item != vtColumns->currentItem() && item->checkState(0) != Qt::Checked;
        item->setForeground(0, grey ? kColumnsUncheckedColor : normal);
    }
}

void TColumnsForm::ApplyToTree()
{
    if (!vt_)
        return;
    // The header is read again here, not remembered from FormShow, so the choice is applied to its
    // state at the time of OK.
    ApplyVTColumns(vt_->header(), ApplyColumnChoice(ReadVTColumns(vt_->header()), Rows()));
}
