/*
 * Edits one schedule entry in a dialog that holds a page for each kind of event and shows the one
 * chosen by EvType_in. On showing, FormShow has a fresh TTimeEntry read Code_in and fills the
 * controls from it. OK goes the other way: toEntry copies the controls back, Confirm checks them
 * and builds the code, and Code_out receives it before the dialog closes. Code_out is cleared on
 * each such load, so it stays empty after Cancel.
 */
#include "taskeditor/ui/TimeFrm.h"

#include "foundation/text/Translate.h"
#include "ui/ControlHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Expects minutes of one day, 0 to 1439: 450 gives 7:30 and 1439 gives 23:59, while 1440 would
// make an invalid QTime.
QTime minutesToTime(int minutes) { return QTime(minutes / 60, minutes % 60); }
// The reverse of minutesToTime: 7:30 gives 7 * 60 + 30 = 450. Seconds are dropped.
int timeToMinutes(const QTime &t) { return t.hour() * 60 + t.minute(); }

QString pauseCaption() { return Tr(QStringLiteral("[9215]Пауза перед запуском (сек.):")); }

} // namespace

TTimeForm::TTimeForm(QWidget *parent) : TScheduleDialog(parent), pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("TTimeForm"));
    pages->setObjectName(QStringLiteral("pages"));

    // Windows start, with the warning about the service's start type.
    pcOn = makeEventPage("pcOn", Tr(QStringLiteral("[912]Только при первой загрузке системы в течение дня")),
                         Tr(QStringLiteral("[493]При каждой загрузке системы")));
    lblServiceWarning = new QLabel(pcOn.page);
    lblServiceWarning->setObjectName(QStringLiteral("lblServiceWarning"));
    lblServiceWarning->setWordWrap(true);
    lblServiceWarning->setStyleSheet(QStringLiteral("color: red"));
    // makeEventPage has already ended the layout with a stretch, so the warning lands at the
    // bottom of the page.
    static_cast<QVBoxLayout *>(pcOn.page->layout())->addWidget(lblServiceWarning);

    // A fixed time.
    auto *timePage = new QWidget(pages);
    teTime = NewTimePicker(timePage, QStringLiteral("teTime"));
    auto *timeLayout = new QFormLayout(timePage);
    timeLayout->addRow(Tr(QStringLiteral("[327]Время")), teTime);

    // Periodic, optionally inside a window of the day.
    auto *periodPage = new QWidget(pages);
    seCount = new QSpinBox(periodPage);
    seCount->setObjectName(QStringLiteral("seCount"));
    seCount->setRange(TTimeEntry::kMinCount, TTimeEntry::kMaxCount);
    cbUnit = new QComboBox(periodPage);
    cbUnit->setObjectName(QStringLiteral("cbUnit"));
    // The order matters: FormShow and toEntry take index 0 as minutes and index 1 as hours.
    cbUnit->addItems({Tr(QStringLiteral("[526]минут")), Tr(QStringLiteral("[527]часов"))});
    chkWindow = new QCheckBox(Tr(QStringLiteral("[347]в интервале")), periodPage);
    chkWindow->setObjectName(QStringLiteral("chkWindow"));
    teStart = NewTimePicker(periodPage, QStringLiteral("teStart"));
    teEnd = NewTimePicker(periodPage, QStringLiteral("teEnd"));
    auto *lblFrom = new QLabel(Tr(QStringLiteral("[9219]с")), periodPage);
    auto *lblTo = new QLabel(Tr(QStringLiteral("[9220]до")), periodPage);
    auto *periodLayout = new QGridLayout(periodPage);
    periodLayout->addWidget(new QLabel(Tr(QStringLiteral("[9210]Каждые")), periodPage), 0, 0);
    periodLayout->addWidget(seCount, 0, 1);
    periodLayout->addWidget(cbUnit, 0, 2, 1, 2);
    periodLayout->addWidget(chkWindow, 1, 0, 1, 4);
    periodLayout->addWidget(lblFrom, 2, 0);
    periodLayout->addWidget(teStart, 2, 1);
    periodLayout->addWidget(lblTo, 2, 2);
    periodLayout->addWidget(teEnd, 2, 3);
    periodLayout->setRowStretch(3, 1);
    // Runs only when the tick changes, so the first state of the pickers has to be forced in
    // FormShow.
    connect(chkWindow, &QCheckBox::toggled, this, [=, this](bool on) {
        for (QWidget *w : {static_cast<QWidget *>(lblFrom), static_cast<QWidget *>(teStart),
                           static_cast<QWidget *>(lblTo), static_cast<QWidget *>(teEnd)})
            w->setEnabled(on);
    });

    // A drive connected: its label (free text allowed) or any removable drive.
    device = makeEventPage("device", Tr(QStringLiteral("[994]Один раз в день")),
                           Tr(QStringLiteral("[995]Каждый раз при подключении устройства")));
    cbLabel = new QComboBox(device.page);
    cbLabel->setObjectName(QStringLiteral("cbLabel"));
    cbLabel->setEditable(true);
    // Typed text stays in the edit field and isn't added to the list of drives.
    cbLabel->setInsertPolicy(QComboBox::NoInsert);
    lblAnyDriveHint = new QLabel(TTimeEntry::AnyDriveHint(), device.page);
    lblAnyDriveHint->setObjectName(QStringLiteral("lblAnyDriveHint"));
    lblAnyDriveHint->setWordWrap(true);
    auto *deviceLayout = static_cast<QVBoxLayout *>(device.page->layout());
    // Inserted at 0 to 2, above the pause and the two choices that makeEventPage has put there.
    deviceLayout->insertWidget(0, new QLabel(Tr(QStringLiteral("[9218]Метка диска:")), device.page));
    deviceLayout->insertWidget(1, cbLabel);
    deviceLayout->insertWidget(2, lblAnyDriveHint);
    connect(cbLabel, &QComboBox::currentTextChanged, this,
            [this](const QString &text) { lblAnyDriveHint->setVisible(text == TTimeEntry::AnyDriveEntry()); });

    pcOff = makeEventPage("pcOff", Tr(QStringLiteral("[913]Только при первом выключении ПК в течение дня")),
                          Tr(QStringLiteral("[915]При каждом выключении ПК")));

    // This order has to match the event kinds, because FormShow picks the page by EvType_in - 1.
    pages->addWidget(pcOn.page);
    pages->addWidget(timePage);
    pages->addWidget(periodPage);
    pages->addWidget(device.page);
    pages->addWidget(pcOff.page);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(buttonRow());
    setMinimumWidth(MyScale(380, this));
    translate();
}

// Builds the part that the three event pages have in common. The caller may add its own widgets to
// the returned page's QVBoxLayout.
TTimeForm::EventPage TTimeForm::makeEventPage(const char *name, const QString &once, const QString &every)
{
    EventPage p;
    p.page = new QWidget(pages);
    p.page->setObjectName(QLatin1String(name));
    p.sePause = new QSpinBox(p.page);
    p.sePause->setObjectName(QLatin1String(name) + QStringLiteral("Pause"));
    // Only the upper limit is fixed; the lower one depends on the entry and is set in FormShow.
    p.sePause->setMaximum(TTimeEntry::kMaxPause);
    // The two buttons share a parent, so Qt makes them exclusive without a button group.
    p.rbOnce = new QRadioButton(once, p.page);
    p.rbEvery = new QRadioButton(every, p.page);
    auto *pause = new QHBoxLayout;
    pause->addWidget(new QLabel(pauseCaption(), p.page));
    pause->addWidget(p.sePause);
    pause->addStretch(1);
    auto *layout = new QVBoxLayout(p.page);
    layout->addLayout(pause);
    layout->addWidget(p.rbOnce);
    layout->addWidget(p.rbEvery);
    layout->addStretch(1);
    return p;
}

// Null for the kinds without a pause and an "only once" choice, the fixed time and the interval;
// callers test for it.
TTimeForm::EventPage *TTimeForm::eventPage()
{
    switch (EvType_in) {
    case ekPCOn:
        return &pcOn;
    case ekDeviceInserted:
        return &device;
    case ekPCOff:
        return &pcOff;
    default:
        return nullptr;
    }
}

void TTimeForm::showEvent(QShowEvent *event)
{
    TScheduleDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Loading again then would discard what the user has entered.
    if (!event->spontaneous())
        FormShow();
}

void TTimeForm::FormShow()
{
    Code_out.clear();
    // A new entry, so that nothing is carried over from an earlier showing of the same dialog.
    entry_ = TTimeEntry();
    entry_.EvType_in = EvType_in;
    entry_.Code_in = Code_in;
    entry_.FormShow();
    pages->setCurrentIndex(EvType_in - 1);
    if (EventPage *p = eventPage()) {
        // The minimum goes first because QSpinBox forces a value into the range in force at that
        // moment.
        p->sePause->setMinimum(entry_.MinPause());
        p->sePause->setValue(entry_.PauseBefore);
        (entry_.OnlyOneTime ? p->rbOnce : p->rbEvery)->setChecked(true);
    }
    switch (EvType_in) {
    case ekPCOn:
        lblServiceWarning->setText(entry_.ServiceWarning);
        lblServiceWarning->setVisible(!entry_.ServiceWarning.isEmpty());
        break;
    case ekFixedTime:
        teTime->setTime(minutesToTime(entry_.TimeMinutes));
        break;
    case ekInterval:
        seCount->setValue(entry_.Count);
        cbUnit->setCurrentIndex(entry_.UnitMinutes ? 0 : 1);
        teStart->setTime(minutesToTime(entry_.WindowStart));
        teEnd->setTime(minutesToTime(entry_.WindowEnd));
        // Setting a box to the state it already has sends no toggled signal, and the pickers would
        // keep their old enabled state.
        chkWindow->setChecked(!entry_.WindowOn); // toggled twice so that the pickers follow
        chkWindow->setChecked(entry_.WindowOn);
        break;
    case ekDeviceInserted:
        cbLabel->clear();
        cbLabel->addItems(entry_.DriveLabels);
        // In an editable box this only sets the text, so a label that isn't in the list is kept.
        cbLabel->setCurrentText(entry_.DeviceText);
        // When the label is in the list, its row is selected too, so that the list opens at it.
        if (const int at = cbLabel->findText(entry_.DeviceText); at >= 0)
            cbLabel->setCurrentIndex(at);
        // Set directly as well, because currentTextChanged isn't sent when the text stays the
        // same.
        lblAnyDriveHint->setVisible(entry_.IsAnyDrive());
        break;
    default:
        break;
    }
    // The dialog fits the one page it shows, not the largest of them.
    for (int i = 0; i < pages->count(); ++i) {
        // A stacked widget asks for the size of its largest page, but leaves out those with the
        // Ignored policy.
        const auto policy = i == pages->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        pages->widget(i)->setSizePolicy(policy, policy);
    }
    // Has the layout take in the new policies before adjustSize reads its size hint.
    layout()->activate();
    adjustSize();
}

// Reads the controls of the hidden pages too. The pause and the choice are copied only for an
// event page; for other kinds they keep what the entry loaded.
void TTimeForm::toEntry()
{
    if (EventPage *p = eventPage()) {
        entry_.PauseBefore = p->sePause->value();
        entry_.OnlyOneTime = p->rbOnce->isChecked();
    }
    entry_.TimeMinutes = timeToMinutes(teTime->time());
    entry_.Count = seCount->value();
    entry_.UnitMinutes = cbUnit->currentIndex() == 0;
    entry_.WindowOn = chkWindow->isChecked();
    entry_.WindowStart = timeToMinutes(teStart->time());
    entry_.WindowEnd = timeToMinutes(teEnd->time());
    entry_.DeviceText = cbLabel->currentText();
}

void TTimeForm::okClicked()
{
    toEntry();
    TTimeEntry::Focus focus;
    if (!entry_.Confirm(focus)) {
        // Confirm reports through focus which input it refused. The dialog stays open with the
        // cursor there, and Code_out remains empty.
        SetFocusQK(focus == TTimeEntry::Focus::WindowStart ? static_cast<QWidget *>(teStart) : cbLabel);
        return;
    }
    Code_out = entry_.Code_out;
    accept();
}
