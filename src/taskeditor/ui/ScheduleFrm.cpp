/*
 * Edits one schedule through controls backed by state_, a TScheduleEditor that holds the values
 * while the dialog is open. Showing the dialog resets state_ from the inputs and fromState fills
 * the controls; on OK toState reads them back and Confirm decides whether the dialog may close
 * with a code. The lists of times and events take another path: editTimes opens a
 * TScheduleTimeForm, and ApplyTimeForControls writes the result straight into state_ and its
 * label. The index in cbScheduleType also selects the page in typePages, so captions and pages
 * have to keep the same order.
 */
#include "taskeditor/ui/ScheduleFrm.h"

#include "foundation/display/ScheduleDisplay.h"
#include "foundation/text/Translate.h"
#include "taskeditor/TimeEntry.h"
#include "taskeditor/ui/ScheduleTimeFrm.h"
#include "ui/ControlHelpers.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

QString changeCaption() { return Tr(QStringLiteral("[928] Изменить .. ")); }

// Plain text keeps characters such as < in a list from being read as markup. The name may be empty
// when the caller sets it later, as the constructor does for lblList2 and lblList4.
QLabel *newListLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

// The cast is unchecked: it relies on makeMonthPage having given the combo box a
// QStandardItemModel.
QStandardItemModel *numDaysModel(const QComboBox *combo) { return static_cast<QStandardItemModel *>(combo->model()); }

} // namespace

// Builds and connects the controls; their values arrive later, in FormShow. The page builders use
// tabs and typePages as parents, so both must exist before the body runs.
TScheduleForm::TScheduleForm(QWidget *parent)
    : TScheduleDialog(parent), tabs(new QTabWidget(this)), cbScheduleType(new QComboBox(this)),
      typePages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("TScheduleForm"));
    tabs->setObjectName(QStringLiteral("tabs"));
    cbScheduleType->setObjectName(QStringLiteral("cbScheduleType"));
    cbScheduleType->addItems(TScheduleEditor::ScheduleTypeTexts());

    // Index 0 gets a blank page, followed by once, days, weeks and months, so index 2 brings up
    // the every-N-days page. A page inserted in between would shift the later ones away from their
    // types.
    typePages->addWidget(new QWidget(typePages));
    typePages->addWidget(makeOncePage());
    typePages->addWidget(makeCountPage(seNDays, TScheduleEditor::kMaxEvery, Tr(QStringLiteral("[9211]дн.")), btnTimes2, lblList2));
    typePages->addWidget(makeWeekPage());
    typePages->addWidget(makeMonthPage());
    // makeCountPage builds both the day and the month page without knowing their names, so these
    // are set once both pages have filled the pointers.
    seNDays->setObjectName(QStringLiteral("seNDays"));
    seNMonths->setObjectName(QStringLiteral("seNMonths"));
    btnTimes2->setObjectName(QStringLiteral("btnTimes2"));
    btnTimes4->setObjectName(QStringLiteral("btnTimes4"));
    lblList2->setObjectName(QStringLiteral("lblList2"));
    lblList4->setObjectName(QStringLiteral("lblList4"));

    auto *timeTab = new QWidget(tabs);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(Tr(QStringLiteral("[9214]Выполнять:")), timeTab));
    typeRow->addWidget(cbScheduleType, 1);
    auto *timeLayout = new QVBoxLayout(timeTab);
    timeLayout->addLayout(typeRow);
    timeLayout->addWidget(typePages, 1);
    timeLayout->addWidget(makeExpiredBox());
    tabs->addTab(timeTab, Tr(QStringLiteral("[51]По времени")));
    tabs->addTab(makeEventTab(), Tr(QStringLiteral("[942]По событию (триггеру)")));

    // Connected after addItems, which already selects the first entry: typeChanged uses gbExpired,
    // which is not set until makeExpiredBox has run.
    connect(cbScheduleType, &QComboBox::currentIndexChanged, this, &TScheduleForm::typeChanged);
    connect(rbExpiredRun, &QRadioButton::toggled, this, [this](bool on) {
        lblPause->setVisible(on);
        sePause->setVisible(on);
    });
    connect(btnTimes2, &QPushButton::clicked, this, [this] { editTimes(stEveryNDays, 0); });
    connect(btnTimes4, &QPushButton::clicked, this, [this] { editTimes(stEveryNMonths, 0); });
    connect(btnEvents, &QPushButton::clicked, this, [this] { editTimes(stNone, 0); });
    // A click on one of these two labels opens its list, like the button beside it; see
    // eventFilter.
    lblList2->installEventFilter(this);
    lblList4->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addLayout(buttonRow());
    setMinimumWidth(MyScale(560, this));
    translate();
}

QWidget *TScheduleForm::makeOncePage()
{
    auto *page = new QWidget(typePages);
    dtpDay = new QDateEdit(page);
    dtpDay->setObjectName(QStringLiteral("dtpDay"));
    dtpDay->setCalendarPopup(true);
    dtpTime = NewTimePicker(page, QStringLiteral("dtpTime"));
    auto *layout = new QGridLayout(page);
    layout->addWidget(new QLabel(Tr(QStringLiteral("[9216]Дата:")), page), 0, 0);
    layout->addWidget(dtpDay, 0, 1);
    layout->addWidget(new QLabel(Tr(QStringLiteral("[327]Время")), page), 1, 0);
    layout->addWidget(dtpTime, 1, 1);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(2, 1);
    return page;
}

// A page with "every N <unit>" and a list of times.
QWidget *TScheduleForm::makeCountPage(QSpinBox *&count, int maximum, const QString &unit, QPushButton *&button,
                                      QLabel *&list)
{
    // count, button and list refer to the caller's member pointers: the controls made here become
    // seNDays, btnTimes2 and lblList2 for one page, and seNMonths, btnTimes4 and lblList4 for the
    // other.
    auto *page = new QWidget(typePages);
    count = new QSpinBox(page);
    count->setRange(1, maximum);
    auto *layout = new QGridLayout(page);
    layout->addWidget(new QLabel(Tr(QStringLiteral("[9210]Каждые")), page), 0, 0);
    layout->addWidget(count, 0, 1);
    layout->addWidget(new QLabel(unit, page), 0, 2);
    button = new QPushButton(changeCaption(), page);
    list = newListLabel(page, QString());
    // Row 1 is left free, because makeMonthPage puts the days of the month there.
    layout->addWidget(new QLabel(Tr(QStringLiteral("[327]Время")), page), 2, 0);
    layout->addWidget(button, 2, 1);
    layout->addWidget(list, 2, 2, 1, 2);
    layout->setColumnStretch(3, 1);
    layout->setRowStretch(3, 1);
    return page;
}

// Array indexes run from 0 to 6, while captions, object names and editTimes count weekdays from 1
// to 7: index 2 is chk3 and opens the list of weekday 3.
QWidget *TScheduleForm::makeWeekPage()
{
    auto *page = new QWidget(typePages);
    seNWeeks = new QSpinBox(page);
    seNWeeks->setObjectName(QStringLiteral("seNWeeks"));
    seNWeeks->setRange(1, TScheduleEditor::kMaxEvery);
    auto *layout = new QGridLayout(page);
    layout->addWidget(new QLabel(Tr(QStringLiteral("[9210]Каждые")), page), 0, 0);
    layout->addWidget(seNWeeks, 0, 1);
    layout->addWidget(new QLabel(Tr(QStringLiteral("[9212]нед.")), page), 0, 2);
    for (int day = 0; day < 7; ++day) {
        const QString n = QString::number(day + 1);
        chk[day] = new QCheckBox(TScheduleEditor::WeekdayCaption(day + 1), page);
        chk[day]->setObjectName(QStringLiteral("chk") + n);
        lblWeekTime[day] = new QLabel(Tr(QStringLiteral("[327]Время")), page);
        btnWeekTime[day] = new QPushButton(changeCaption(), page);
        btnWeekTime[day]->setObjectName(QStringLiteral("btnWeekTime") + n);
        lblWeekList[day] = newListLabel(page, QStringLiteral("lblWeekList") + n);
        // Row 0 holds the week count, so the weekdays fill rows 1 to 7 and row 8 takes the spare
        // height.
        layout->addWidget(chk[day], day + 1, 0);
        layout->addWidget(lblWeekTime[day], day + 1, 1);
        layout->addWidget(btnWeekTime[day], day + 1, 2);
        layout->addWidget(lblWeekList[day], day + 1, 3);
        // day is captured by value, since the loop variable is gone by the time the box is
        // toggled.
        connect(chk[day], &QCheckBox::toggled, this, [this, day](bool on) {
            SetWeekControls(on, lblWeekTime[day], btnWeekTime[day], lblWeekList[day]);
        });
        connect(btnWeekTime[day], &QPushButton::clicked, this, [this, day] { editTimes(stEveryNWeeks, day + 1); });
    }
    layout->setColumnStretch(3, 1);
    layout->setRowStretch(8, 1);
    return page;
}

QWidget *TScheduleForm::makeMonthPage()
{
    QWidget *page = makeCountPage(seNMonths, TScheduleEditor::kMaxMonths, Tr(QStringLiteral("[9213]мес.")), btnTimes4,
                                  lblList4);
    // The days of the month: a drop-down list with a check box per entry
    // that stays open while entries are ticked; the box shows the ticked ones.
    cbNumDays = new QComboBox(page);
    cbNumDays->setObjectName(QStringLiteral("cbNumDays"));
    auto *model = new QStandardItemModel(cbNumDays);
    for (int entry = 0; entry < TScheduleEditor::kMonthEntries; ++entry) {
        auto *item = new QStandardItem(TScheduleEditor::MonthDayCaption(entry));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        model->appendRow(item);
    }
    cbNumDays->setModel(model);
    // An editable combo box can show text that is not one of its entries, which numDaysToText
    // needs for the joined captions; read-only keeps the user from typing into it.
    cbNumDays->setEditable(true);
    cbNumDays->lineEdit()->setReadOnly(true);
    // Qt runs the filter installed last first, so eventFilter gets the mouse release before the
    // combo box can close its list on it.
    cbNumDays->view()->viewport()->installEventFilter(this);
    auto *layout = static_cast<QGridLayout *>(page->layout());
    layout->addWidget(new QLabel(Tr(QStringLiteral("[9217]Дни месяца:")), page), 1, 0);
    layout->addWidget(cbNumDays, 1, 1, 1, 3);
    return page;
}

QWidget *TScheduleForm::makeEventTab()
{
    auto *tab = new QWidget(tabs);
    btnEvents = new QPushButton(changeCaption(), tab);
    btnEvents->setObjectName(QStringLiteral("btnEvents"));
    lblEventList = newListLabel(tab, QStringLiteral("lblEventList"));
    auto *layout = new QGridLayout(tab);
    layout->addWidget(new QLabel(Tr(QStringLiteral("[946]События")), tab), 0, 0);
    layout->addWidget(btnEvents, 0, 1);
    layout->addWidget(lblEventList, 0, 2);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);
    return tab;
}

// The radio buttons exclude one another because they share gbExpired as parent. Title and
// explanation are filled from state_ in FormShow.
QWidget *TScheduleForm::makeExpiredBox()
{
    gbExpired = new QGroupBox(this);
    gbExpired->setObjectName(QStringLiteral("gbExpired"));
    lblExpired = new QLabel(gbExpired);
    lblExpired->setWordWrap(true);
    rbExpiredNothing = new QRadioButton(Tr(QStringLiteral("[33]Ничего не делать")) + QStringLiteral(" (")
                                            + Tr(QStringLiteral("[79]Пропустить")).toLower() + QLatin1Char(')'),
                                        gbExpired);
    rbExpiredNothing->setObjectName(QStringLiteral("rbExpiredNothing"));
    rbExpiredRun = new QRadioButton(Tr(QStringLiteral("[989]Выполнять немедленно")), gbExpired);
    rbExpiredRun->setObjectName(QStringLiteral("rbExpiredRun"));
    rbExpiredOffer = new QRadioButton(Tr(QStringLiteral("[990]Предлагать действия (выполнить, пропустить, отложить)")),
                                      gbExpired);
    rbExpiredOffer->setObjectName(QStringLiteral("rbExpiredOffer"));
    lblPause = new QLabel(Tr(QStringLiteral("[9215]Пауза перед запуском (сек.):")), gbExpired);
    sePause = new QSpinBox(gbExpired);
    sePause->setObjectName(QStringLiteral("sePause"));
    sePause->setRange(TScheduleEditor::kMinPause, TScheduleEditor::kMaxPause);
    auto *run = new QHBoxLayout;
    run->addWidget(rbExpiredRun);
    run->addWidget(lblPause);
    run->addWidget(sePause);
    run->addStretch(1);
    auto *layout = new QVBoxLayout(gbExpired);
    layout->addWidget(lblExpired);
    layout->addWidget(rbExpiredNothing);
    layout->addLayout(run);
    layout->addWidget(rbExpiredOffer);
    return gbExpired;
}

// A spontaneous show event comes from the window system, for example when a minimised window is
// restored. Loading the inputs again at that point would discard the user's edits.
void TScheduleForm::showEvent(QShowEvent *event)
{
    TScheduleDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Starts from a new TScheduleEditor so that nothing of an earlier showing remains. The inputs must
// be in place before state_.FormShow, and fromState has to follow it to show the result.
void TScheduleForm::FormShow()
{
    state_ = TScheduleEditor();
    state_.RaspisCode_in = RaspisCode_in;
    state_.TaskType_in = TaskType_in;
    state_.IsSmall = IsSmall;
    state_.RaspisCode_full = RaspisCode_full;
    state_.FormShow(NowDT());
    // Cleared up front, so after Cancel the output is empty rather than the code of an earlier
    // run.
    RaspisCode_out.clear();
    gbExpired->setTitle(state_.ExpiredCaption());
    lblExpired->setText(state_.ExpiredExplanation());
    fromState();
    tabs->setCurrentIndex(state_.EventTabFirst ? 1 : 0);
}

// Widget signals such as toggled fire on a change of value, not on every set. Whatever depends on
// them is therefore also updated directly here, or it could keep the look of the previous showing.
void TScheduleForm::fromState()
{
    dtpDay->setDate(state_.OnceDay);
    // Minutes since midnight are split into hour and minute: 570 gives 570 / 60 = 9 and 570 % 60 =
    // 30, so 09:30.
    dtpTime->setTime(QTime(state_.OnceMinutes / 60, state_.OnceMinutes % 60));
    seNDays->setValue(state_.NDays);
    seNWeeks->setValue(state_.NWeeks);
    seNMonths->setValue(state_.NMonths);
    for (int day = 0; day < 7; ++day) {
        chk[day]->setChecked(state_.Weekdays[day]);
        SetWeekControls(state_.Weekdays[day], lblWeekTime[day], btnWeekTime[day], lblWeekList[day]);
        showList(lblWeekList[day], state_.TimeJArrayWeek[day]);
    }
    for (int entry = 0; entry < TScheduleEditor::kMonthEntries; ++entry)
        numDaysModel(cbNumDays)->item(entry)->setCheckState(state_.MonthDays[entry] ? Qt::Checked : Qt::Unchecked);
    numDaysToText();
    showList(lblList2, state_.type2_TimeJArray);
    showList(lblList4, state_.type4_TimeJArray);
    showList(lblEventList, state_.EventJArray);
    // ExpiredAction indexes this array directly, so it must be 0, 1 or 2 and the order here has to
    // match its values.
    QRadioButton *const expired[] = {rbExpiredNothing, rbExpiredRun, rbExpiredOffer};
    expired[state_.ExpiredAction]->setChecked(true);
    sePause->setValue(state_.PauseBeforeRunExpired);
    lblPause->setVisible(rbExpiredRun->isChecked());
    sePause->setVisible(rbExpiredRun->isChecked());
    cbScheduleType->setCurrentIndex(state_.ScheduleType);
    // Covers the case where the index was already the loaded one and no signal came: page and
    // expired box still have to follow.
    typeChanged();
}

// Copies the values of every page, not just the visible one. The lists are not read because
// ApplyTimeForControls has already stored them.
void TScheduleForm::toState()
{
    state_.ScheduleType = cbScheduleType->currentIndex();
    state_.OnceDay = dtpDay->date();
    // The reverse of fromState: 09:30 becomes 9 * 60 + 30 = 570, and seconds are dropped.
    state_.OnceMinutes = dtpTime->time().hour() * 60 + dtpTime->time().minute();
    state_.NDays = seNDays->value();
    state_.NWeeks = seNWeeks->value();
    state_.NMonths = seNMonths->value();
    for (int day = 0; day < 7; ++day)
        state_.Weekdays[day] = chk[day]->isChecked();
    for (int entry = 0; entry < TScheduleEditor::kMonthEntries; ++entry)
        state_.MonthDays[entry] = numDaysModel(cbNumDays)->item(entry)->checkState() == Qt::Checked;
    state_.ExpiredAction = rbExpiredRun->isChecked() ? eaRunAtOnce : rbExpiredOffer->isChecked() ? eaOffer : eaNothing;
    state_.PauseBeforeRunExpired = sePause->value();
}

void TScheduleForm::typeChanged()
{
    state_.ScheduleType = cbScheduleType->currentIndex();
    // currentIndex is -1 when nothing is selected; qMax turns that into the blank page 0.
    // ExpiredBoxShown is asked after the new type is stored, so that it answers for that type.
    typePages->setCurrentIndex(qMax(0, state_.ScheduleType));
    gbExpired->setVisible(state_.ExpiredBoxShown());
}

// Rebuilds the text from the check marks in entry order: ticking entry 4 and then entry 0 still
// puts entry 0 first. No signal leads here, so code that changes a check mark has to call this
// afterwards.
void TScheduleForm::numDaysToText()
{
    QStringList ticked;
    for (int entry = 0; entry < TScheduleEditor::kMonthEntries; ++entry)
        if (numDaysModel(cbNumDays)->item(entry)->checkState() == Qt::Checked)
            ticked << TScheduleEditor::MonthDayCaption(entry);
    cbNumDays->setEditText(ticked.join(QStringLiteral(", ")));
}

void TScheduleForm::showList(QLabel *label, const QString &list)
{
    label->setText(GetTimeString_Display(ParseScheduleItems(list)));
    // Navy while a list is set, the window-text colour while empty.
    label->setStyleSheet(list.isEmpty() ? QString() : QStringLiteral("color: navy"));
}

// Changes the look alone. The weekday's list stays in state_ and in the label, so unticking and
// ticking the box brings the same text back.
void TScheduleForm::SetWeekControls(bool enabled, QLabel *timeLabel, QPushButton *button, QLabel *listLabel)
{
    timeLabel->setEnabled(enabled);
    button->setEnabled(enabled);
    listLabel->setVisible(enabled);
}

void TScheduleForm::ApplyTimeForControls(int type, const QString &weekdays, bool isTime, const QString &list)
{
    state_.ApplyTimeForControls(type, weekdays, isTime, list);
    // Events are tested first because their single list does not depend on type.
    if (!isTime) {
        showList(lblEventList, state_.EventJArray);
    } else if (type == stEveryNDays) {
        showList(lblList2, state_.type2_TimeJArray);
    } else if (type == stEveryNMonths) {
        showList(lblList4, state_.type4_TimeJArray);
    } else if (type == stEveryNWeeks) {
        // weekdays can name several days, as after applying to the whole week, so all seven labels
        // are refreshed.
        for (int day = 0; day < 7; ++day) {
            showList(lblWeekList[day], state_.TimeJArrayWeek[day]);
            SetWeekControls(chk[day]->isChecked(), lblWeekTime[day], btnWeekTime[day], lblWeekList[day]);
        }
    }
}

// An accepted dialog with an empty list still returns true, which lets the caller clear a list. On
// Cancel newList and applyToAll are left untouched.
bool TScheduleForm::SelectTime(const QString &list, bool isTime, bool weekdayMode, QString &newList, bool &applyToAll)
{
    // The boxes are otherwise copied to state_ on OK; the questions to state_ below need their
    // present ticks.
    for (int day = 0; day < 7; ++day)
        state_.Weekdays[day] = chk[day]->isChecked();
    TScheduleTimeForm form(this);
    form.IsTime_in = isTime;
    form.JArray_in = list;
    const bool hidden = !weekdayMode || state_.ApplyToAllHidden();
    form.chkApplyToAll->setVisible(!hidden);
    // A hidden box is also unticked, so applyToAll comes back false outside the weekly type.
    form.chkApplyToAll->setChecked(!hidden && state_.ApplyToAllTickedFirst());
    if (form.exec() != QDialog::Accepted)
        return false;
    newList = form.JArray_out;
    applyToAll = form.chkApplyToAll->isChecked();
    return true;
}

// Edits a type's list (the events for stNone; weekday 1-7 for the weekly type).
void TScheduleForm::editTimes(int type, int weekday)
{
    const bool isTime = type != stNone;
    // The last branch is the weekly type and the one place where weekday is used as an index:
    // weekday 3 reads element 2. Other callers pass 0, which must not get there.
    const QString current = !isTime                    ? state_.EventJArray
                            : type == stEveryNDays     ? state_.type2_TimeJArray
                            : type == stEveryNMonths   ? state_.type4_TimeJArray
                                                       : state_.TimeJArrayWeek[weekday - 1];
    QString list;
    bool applyToAll = false;
    if (!SelectTime(current, isTime, type == stEveryNWeeks, list, applyToAll))
        return;
    // For the weekly type this passes either all seven weekdays or the edited one, such as "3".
    ApplyTimeForControls(type, applyToAll ? QStringLiteral("1,2,3,4,5,6,7") : QString::number(weekday), isTime, list);
}

bool TScheduleForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == lblList2 || watched == lblList4) {
            editTimes(watched == lblList2 ? stEveryNDays : stEveryNMonths, 0);
            return true;
        }
        // The event position is relative to the viewport, as indexAt expects. A click below the
        // last entry gives an invalid index, hence a null item, and changes nothing.
        if (watched == cbNumDays->view()->viewport()) {
            // Ticking an entry keeps the list open.
            const QModelIndex at = cbNumDays->view()->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            if (QStandardItem *item = numDaysModel(cbNumDays)->itemFromIndex(at)) {
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                numDaysToText();
            }
            // Consuming the release is what keeps the popup open, even when no entry was hit.
            return true;
        }
    }
    return TScheduleDialog::eventFilter(watched, event);
}

// If Confirm refuses, the dialog stays open on the time tab with the user's input intact. The
// output is set before accept, so it is ready when exec returns.
void TScheduleForm::okClicked()
{
    toState();
    if (!state_.Confirm(NowDT())) {
        tabs->setCurrentIndex(0);
        return;
    }
    RaspisCode_out = state_.RaspisCode_out;
    accept();
}
