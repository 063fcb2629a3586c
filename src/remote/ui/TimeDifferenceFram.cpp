/*
 * Shows a clock difference as a sign plus hours and minutes, and turns it back into stored text.
 * Init parses the stored text into a choice and remembers the measuring callback;
 * PackTimeDifference builds a choice from the controls again. Both a stored and a measured
 * difference reach the controls through showChoice, so visibility is settled in one place. The
 * index of cbSign doubles as the sign value throughout.
 */
#include "remote/ui/TimeDifferenceFram.h"

#include "foundation/text/LDateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimeEdit>
#include <QVBoxLayout>

TTimeDifferenceFrame::TTimeDifferenceFrame(QWidget *parent)
    : QFrame(parent), lblTimeDifferenceTip(new QLabel(this)), lblServerTime(new QLabel(this)), cbSign(new QComboBox(this)),
      lblDifference(new QLabel(this)), edTime(new QTimeEdit(this)), lblHours(new QLabel(this)),
      btnDifferenceAuto(new QPushButton(this))
{
    setObjectName(QStringLiteral("TTimeDifferenceFrame"));
    lblTimeDifferenceTip->setObjectName(QStringLiteral("lblTimeDifferenceTip"));
    lblServerTime->setObjectName(QStringLiteral("lblServerTime"));
    cbSign->setObjectName(QStringLiteral("cbSign"));
    lblDifference->setObjectName(QStringLiteral("lblDifference"));
    edTime->setObjectName(QStringLiteral("edTime"));
    lblHours->setObjectName(QStringLiteral("lblHours"));
    btnDifferenceAuto->setObjectName(QStringLiteral("btnDifferenceAuto"));

    lblTimeDifferenceTip->setWordWrap(true);
    lblServerTime->setText(Tr(QStringLiteral("[976]Время на сервере")));
    lblDifference->setText(Tr(QStringLiteral("[977]разница составляет")));
    lblHours->setText(Tr(QStringLiteral("[527]часов")));
    btnDifferenceAuto->setText(Tr(QStringLiteral("[1155]Автоматически")));
    // The order of this list matters: the item index is later cast to TDifferenceSign and compared
    // with dsSame, so a reordered list would store the wrong sign.
    for (const TDifferenceSign sign : {dsAhead, dsBehind, dsSame})
        cbSign->addItem(DifferenceSignText(sign));

    auto *sign = new QHBoxLayout;
    sign->addWidget(lblServerTime);
    sign->addWidget(cbSign);
    sign->addStretch(1);
    sign->addWidget(btnDifferenceAuto);
    auto *time = new QHBoxLayout;
    time->addWidget(lblDifference);
    time->addWidget(edTime);
    time->addWidget(lblHours);
    time->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblTimeDifferenceTip);
    layout->addLayout(sign);
    layout->addLayout(time);

    // Connected after the items are added, so filling the combo box does not run the handler.
    connect(cbSign, &QComboBox::currentIndexChanged, this, [this] { cbSignChange(); });
    connect(btnDifferenceAuto, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, hence the test.
        if (onAutoClick_)
            onAutoClick_();
    });
}

void TTimeDifferenceFrame::Init(const QString &ServerType, const QString &TimeDifference, std::function<void()> OnAutoClick)
{
    lblTimeDifferenceTip->setText(
        Format(Tr(QStringLiteral("[968]Время на %s сервере и на локальной машине может отличаться. После копирования файла "
                                 "программа скорректирует его время. Укажите разницу во времени на сервере, по сравнению "
                                 "с локальной машиной.")),
               ServerType));
    // An empty format falls back to hours and minutes, the two parts that are packed.
    const QString format = LGetTimeFormat_forControls();
    edTime->setDisplayFormat(format.isEmpty() ? QStringLiteral("HH:mm") : format);
    showChoice(TimeDifferenceChoiceOf(TimeDifference));
    onAutoClick_ = std::move(OnAutoClick);
    // Visibility is decided anew on each Init, so a button hidden by ShowMeasured returns if a
    // callback is given again.
    btnDifferenceAuto->setVisible(bool(onAutoClick_));
}

void TTimeDifferenceFrame::showChoice(const TTimeDifferenceChoice &choice)
{
    cbSign->setCurrentIndex(choice.Sign);
    edTime->setTime(QTime(choice.Hours, choice.Minutes));
    // Called directly because setCurrentIndex emits nothing when the index stays the same, as when
    // index 0 is set on a box already at 0.
    cbSignChange();
}

void TTimeDifferenceFrame::cbSignChange()
{
    // The time is only hidden for dsSame, not reset, so its hours and minutes are still there if
    // the user picks another sign.
    const bool differs = cbSign->currentIndex() != dsSame;
    edTime->setVisible(differs);
    lblDifference->setVisible(differs);
    lblHours->setVisible(differs);
}

QString TTimeDifferenceFrame::PackTimeDifference() const
{
    TTimeDifferenceChoice choice;
    // A combo box without a selection reports -1, which is bounded to 0, the first sign.
    choice.Sign = TDifferenceSign(qBound(0, cbSign->currentIndex(), 2));
    choice.Hours = edTime->time().hour();
    choice.Minutes = edTime->time().minute();
    return PackTimeDifferenceChoice(choice);
}

void TTimeDifferenceFrame::ShowMeasured(const TTimeDifferenceChoice &choice)
{
    showChoice(choice);
    btnDifferenceAuto->hide();
}

void TTimeDifferenceFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The explanation wraps: it asks for the height its lines take at this
    // width, so that the dialog grows to show all of it.
    const int height = lblTimeDifferenceTip->heightForWidth(width());
    // heightForWidth can give -1 when there is no such height. Comparing with the current minimum
    // avoids asking for a new layout when nothing changed.
    if (height > 0 && height != lblTimeDifferenceTip->minimumHeight())
        lblTimeDifferenceTip->setMinimumHeight(height);
}
