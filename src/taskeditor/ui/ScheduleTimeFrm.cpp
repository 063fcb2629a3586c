/*
 * Edits a list of times or events that lives in list_, a TScheduleTimeList; the tree vtTime is a
 * view rebuilt from it. Adding, editing and deleting change list_ first and then call refresh,
 * which redraws the rows and ends in focusChanged. focusChanged carries the tree's current row
 * back into list_.Focused, on which the buttons, the details and the next edit depend. Tree rows
 * and list_.Items must therefore keep the same order. Showing the dialog loads the inputs, and OK
 * writes the output.
 */
#include "taskeditor/ui/ScheduleTimeFrm.h"

#include "foundation/stored/ScheduleCode.h"
#include "foundation/text/Translate.h"
#include "taskeditor/ui/TimeFrm.h"
#include "ui/ControlHelpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

TScheduleTimeForm::TScheduleTimeForm(QWidget *parent)
    : TScheduleDialog(parent), vtTime(new QTreeWidget(this)), lblEmpty(new QLabel(this)),
      listOrHint(new QStackedWidget(this)), lbDetails(new QListWidget(this)),
      btnAdd(new QPushButton(Tr(QStringLiteral("[26]Добавить")), this)),
      btnEdit(new QPushButton(Tr(QStringLiteral("[928]Изменить")), this)),
      btnDelete(new QPushButton(Tr(QStringLiteral("[23]Удалить")), this)), pmAdd(new QMenu(this)),
      chkApplyToAll(new QCheckBox(Tr(QStringLiteral("[109]Применить выбранное время для всех дней недели")), this))
{
    setObjectName(QStringLiteral("TScheduleTimeForm"));
    vtTime->setObjectName(QStringLiteral("vtTime"));
    lblEmpty->setObjectName(QStringLiteral("lblEmpty"));
    lbDetails->setObjectName(QStringLiteral("lbDetails"));
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    pmAdd->setObjectName(QStringLiteral("pmAdd"));
    chkApplyToAll->setObjectName(QStringLiteral("chkApplyToAll"));

    vtTime->setColumnCount(1);
    vtTime->setRootIsDecorated(false);
    vtTime->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vtTime->header()->setStretchLastSection(true);
    lblEmpty->setTextFormat(Qt::RichText);
    lblEmpty->setAlignment(Qt::AlignCenter);
    lblEmpty->setWordWrap(true);
    listOrHint->addWidget(vtTime);
    listOrHint->addWidget(lblEmpty);
    lbDetails->setFixedWidth(MyScale(90, this));
    lbDetails->setFocusPolicy(Qt::NoFocus);
    lbDetails->hide();
    chkApplyToAll->hide();

    // The menu holds every kind; FormShow shows those of the list's kind.
    for (int kind = ekPCOn; kind <= ekPCOff; ++kind) {
        QAction *action = pmAdd->addAction(GetImageForEvType(kind), TScheduleTimeList::KindCaption(kind));
        action->setData(kind);
        // An empty first argument asks for a new entry. The text is read when the action is
        // triggered, so the title follows the caption the menu shows at that time.
        connect(action, &QAction::triggered, this,
                [this, kind, action] { AddEditTimeEntry(QString(), kind, action->text()); });
        addActions_ << action;
    }

    connect(btnAdd, &QPushButton::clicked, this,
            [this] { pmAdd->popup(btnAdd->mapToGlobal(QPoint(0, btnAdd->height()))); });
    connect(btnEdit, &QPushButton::clicked, this, &TScheduleTimeForm::editFocused);
    connect(btnDelete, &QPushButton::clicked, this, &TScheduleTimeForm::deleteSelected);
    // A double click does not pass through btnEdit, so its disabled state gives no protection here
    // and CanEdit is asked again.
    connect(vtTime, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (list_.CanEdit())
            editFocused();
    });
    connect(vtTime, &QTreeWidget::currentItemChanged, this, &TScheduleTimeForm::focusChanged);
    // Lets eventFilter handle the Delete key while the tree has the focus.
    vtTime->installEventFilter(this);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnEdit);
    buttons->addWidget(btnDelete);
    buttons->addStretch(1);
    auto *body = new QHBoxLayout;
    body->addWidget(listOrHint, 1);
    body->addWidget(lbDetails);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(chkApplyToAll);
    layout->addLayout(buttonRow());
    resize(MyScale(520, this), MyScale(300, this));
    translate();
}

QIcon TScheduleTimeForm::GetImageForEvType(int kind) const
{
    switch (kind) {
    case ekPCOn:
        return style()->standardIcon(QStyle::SP_ComputerIcon);
    case ekFixedTime:
        return style()->standardIcon(QStyle::SP_MediaPlay);
    case ekInterval:
        return style()->standardIcon(QStyle::SP_BrowserReload);
    case ekDeviceInserted:
        return style()->standardIcon(QStyle::SP_DriveFDIcon);
    case ekPCOff:
        return style()->standardIcon(QStyle::SP_MediaStop);
    default:
        return style()->standardIcon(QStyle::SP_FileIcon);
    }
}

// value gives a null pointer for a kind outside the list instead of failing.
QAction *TScheduleTimeForm::AddAction(int kind) const { return addActions_.value(kind - 1); }

void TScheduleTimeForm::showEvent(QShowEvent *event)
{
    TScheduleDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Begins with a fresh list_ and an empty output, so a second showing keeps nothing of the first.
// The kind of list and its text must be set before list_.FormShow, on which the caption and the
// menu kinds below rely.
void TScheduleTimeForm::FormShow()
{
    JArray_out.clear();
    list_ = TScheduleTimeList();
    list_.IsTime_in = IsTime_in;
    list_.JArray_in = JArray_in;
    list_.FormShow();
    setWindowTitle(list_.Caption().trimmed());
    vtTime->setHeaderLabels({list_.Caption()});
    const QList<int> offered = list_.AddMenuKinds();
    // Menu order: the list's kinds as offered; the shutdown entry stays hidden.
    for (QAction *a : addActions_)
        pmAdd->removeAction(a);
    // removeAction does not delete an action, so the offered ones can be put back in the order
    // given: kinds 3 and 2 add elements 2 and 1 of addActions_. Kinds that are not offered stay
    // out of the menu and are hidden too.
    for (int kind : offered)
        pmAdd->addAction(addActions_[kind - 1]);
    for (QAction *a : addActions_)
        a->setVisible(offered.contains(a->data().toInt()));
    refresh();
}

void TScheduleTimeForm::refresh()
{
    // clear and setCurrentItem would otherwise emit currentItemChanged, and focusChanged would
    // overwrite list_.Focused before it is used to restore the row. The call at the end makes up
    // for the blocked signal.
    const QSignalBlocker block(vtTime);
    vtTime->clear();
    for (const TTimeCode &item : list_.Items) {
        auto *node = new QTreeWidgetItem(vtTime, {item.Caption});
        node->setIcon(0, GetImageForEvType(item.EvType));
    }
    // Focused is -1 for no row; any other value has to be a row just added from list_.Items, as
    // topLevelItem returns null beyond the end.
    if (list_.Focused >= 0) {
        vtTime->setCurrentItem(vtTime->topLevelItem(list_.Focused));
        vtTime->topLevelItem(list_.Focused)->setSelected(true);
    }
    const QString hint = list_.EmptyHint(QString(btnAdd->text()).remove(QLatin1Char('&')));
    // Escaping comes before the br tags are inserted, or they would be escaped as well and shown
    // as text. A hint of a, CR LF, b<c ends up as a<br>b&lt;c.
    lblEmpty->setText(QString(hint).replace(QLatin1String("\r\n"), QLatin1String("\n")).toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")));
    listOrHint->setCurrentWidget(list_.Items.isEmpty() ? static_cast<QWidget *>(lblEmpty) : vtTime);
    focusChanged();
}

void TScheduleTimeForm::focusChanged()
{
    QTreeWidgetItem *current = vtTime->currentItem();
    // The nodes are all top-level and in list order, so the tree index is also the index into
    // list_.Items. Sorting the tree would break this.
    list_.Focused = current ? vtTime->indexOfTopLevelItem(current) : -1;
    btnEdit->setEnabled(list_.CanEdit());
    btnDelete->setEnabled(list_.CanDelete());
    const QStringList details = list_.FocusedDetails();
    lbDetails->clear();
    lbDetails->addItems(details);
    lbDetails->setVisible(!details.isEmpty());
}

void TScheduleTimeForm::AddEditTimeEntry(const QString &existing, int kind, const QString &caption)
{
    TTimeForm entry(this);
    entry.setWindowTitle(QString(caption).remove(QLatin1Char('&')).trimmed());
    entry.EvType_in = quint8(kind);
    entry.Code_in = existing;
    if (entry.exec() != QDialog::Accepted)
        return;
    // When editFocused calls, existing refers to a string inside list_.Items, so it is tested
    // before EditFocused changes that entry. Cancel has returned above with list_ unchanged.
    if (existing.isEmpty()) {
        vtTime->clearSelection();
        list_.AddEntry(entry.Code_out);
    } else {
        list_.EditFocused(entry.Code_out);
    }
    refresh();
}

void TScheduleTimeForm::editFocused()
{
    if (!list_.CanEdit())
        return;
    const TTimeCode &item = list_.Items.at(list_.Focused);
    AddEditTimeEntry(item.JSONValue_st, item.EvType, Tr(QStringLiteral("[102]Изменить")));
}

// Reached from the button and from the Delete key; the key ignores the button's disabled state,
// which is why CanDelete is checked here.
void TScheduleTimeForm::deleteSelected()
{
    if (!list_.CanDelete())
        return;
    QList<int> rows;
    for (QTreeWidgetItem *item : vtTime->selectedItems())
        rows << vtTime->indexOfTopLevelItem(item);
    // With nothing selected the focused row is deleted. The rows are collected first and passed in
    // one call, since removing them one at a time would shift the later numbers.
    if (rows.isEmpty())
        rows << list_.Focused;
    list_.Delete(rows);
    refresh();
}

// The Delete key is consumed even when deleteSelected finds nothing it may delete.
bool TScheduleTimeForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == vtTime && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        deleteSelected();
        return true;
    }
    return TScheduleDialog::eventFilter(watched, event);
}

// After Cancel JArray_out keeps the empty value set in FormShow.
void TScheduleTimeForm::okClicked()
{
    JArray_out = list_.JArray_out();
    accept();
}
