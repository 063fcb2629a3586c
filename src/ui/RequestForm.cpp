/*
 * Asks a question with two choices and Cancel and reports the answer as a number. The constructor
 * sets up the default texts and the layout, Setup then lays a request's own values over them, and
 * RunRequestForm runs the dialog and reads the result and the check box. The result is kept in
 * result_selected_out, which each showing resets and the two choice buttons set before closing.
 */
#include "ui/RequestForm.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/text/Translate.h"
#include "ui/ControlHelpers.h"
#include "ui/ResourceImages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

constexpr int kRequestTextWidth = 420;

} // namespace

TRequestForm::TRequestForm(QWidget *parent)
    : QDialog(parent), lblText(new QLabel(this)), Img1(new QLabel(this)), Img2(new QLabel(this)),
      btn1(new QPushButton(this)), btn2(new QPushButton(this)), btnClose(new QPushButton(this)),
      chkRememberOnClose(new QCheckBox(this))
{
    setObjectName(QStringLiteral("TRequestForm"));
    lblText->setObjectName(QStringLiteral("lblText"));
    Img1->setObjectName(QStringLiteral("Img1"));
    Img2->setObjectName(QStringLiteral("Img2"));
    btn1->setObjectName(QStringLiteral("btn1"));
    btn2->setObjectName(QStringLiteral("btn2"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    chkRememberOnClose->setObjectName(QStringLiteral("chkRememberOnClose"));

    // The form's own texts are those of the request's defaults, translated there.
    const BoxRequest defaults = RequestBoxDefaults();
    setWindowTitle(defaults.caption);
    lblText->setText(defaults.text);
    lblText->setTextFormat(Qt::PlainText);
    lblText->setWordWrap(true);
    lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblText->setFixedWidth(MyScale(kRequestTextWidth, this));
    btn1->setText(defaults.buttonTexts.value(0));
    btn2->setText(defaults.buttonTexts.value(1));
    btnClose->setText(defaults.buttonTexts.value(2));
    chkRememberOnClose->setText(defaults.checkCaption);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    Img1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize, iconSize));
    LoadPNG_fromRES_to_TImage(Img2, QStringLiteral("shield32"));
    Img2->hide();
    btn1->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn1);
    buttons->addWidget(btn2);
    buttons->addWidget(btnClose);
    auto *grid = new QGridLayout(this);
    // Both pictures share one grid cell, so Setup shows exactly one of them.
    grid->addWidget(Img1, 0, 0, Qt::AlignTop);
    grid->addWidget(Img2, 0, 0, Qt::AlignTop);
    grid->addWidget(lblText, 0, 1);
    grid->addWidget(chkRememberOnClose, 1, 1);
    grid->addLayout(buttons, 2, 0, 1, 2);
    // The dialog's size follows the layout and cannot be set by hand, which is why
    // setTextRoomForHeight enlarges a row instead of resizing the form.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(btn1, &QPushButton::clicked, this, [this] {
        result_selected_out = kRequestFirst;
        done(kRequestFirst);
    });
    connect(btn2, &QPushButton::clicked, this, [this] {
        result_selected_out = kRequestSecond;
        done(kRequestSecond);
    });
    connect(btnClose, &QPushButton::clicked, this, &TRequestForm::reject);

    // Comes last, when the controls and their default texts exist.
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
}

void TRequestForm::Setup(const BoxRequest &r)
{
    if (!r.caption.isEmpty())
        setWindowTitle(Tr(r.caption).trimmed());
    if (!r.text.isEmpty())
        lblText->setText(Tr(r.text));
    QPushButton *const buttons[] = {btn1, btn2, btnClose};
    // QList::value gives an empty string past the end, so a request with fewer than three button
    // texts keeps the defaults for the rest.
    for (int i = 0; i < 3; ++i)
        if (!r.buttonTexts.value(i).isEmpty())
            buttons[i]->setText(Tr(r.buttonTexts.value(i)));
    // An empty caption hides the check box, yet checkState is still put on it and RunRequestForm
    // still returns it.
    chkRememberOnClose->setVisible(!r.checkCaption.isEmpty());
    chkRememberOnClose->setText(Tr(r.checkCaption));
    chkRememberOnClose->setChecked(r.checkState);
    Img1->setVisible(!r.swapImages);
    Img2->setVisible(r.swapImages);
    if (r.height > 0)
        setTextRoomForHeight(MyScale(r.height, this));
}

void TRequestForm::setTextRoomForHeight(int formHeight)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    // Clears the room added by an earlier call and applies the layout at once, so that height()
    // below is the form's natural height.
    grid->setRowMinimumHeight(0, 0);
    grid->activate();
    const int extra = formHeight - height();
    if (extra <= 0)
        return;
    // The missing height goes to the text's row: with a natural height of 150, a wanted 200 and a
    // row of 40, the row's minimum becomes 90. A form that is already high enough is not shrunk.
    grid->setRowMinimumHeight(0, grid->cellRect(0, 1).height() + extra);
    grid->activate();
}

void TRequestForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Starts each showing as cancelled, so a choice from an earlier one cannot be read as the new
    // answer.
    result_selected_out = kRequestCancelled;
    SetFocusQK(btn1);
}

// Cancel, Escape and the window's close button end here. The dialog code is kRequestCancelled
// instead of QDialog's own, and result_selected_out still holds the value set on showing.
void TRequestForm::reject() { done(kRequestCancelled); }

void TRequestForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        RunHelp(HelpAddress());
        return;
    }
    QDialog::keyPressEvent(event);
}

BoxAnswer RunRequestForm(const BoxRequest &request, QWidget *parent)
{
    TRequestForm form(parent);
    form.Setup(request);
    form.exec();
    BoxAnswer a;
    a.result = form.result_selected_out;
    a.checkState = form.chkRememberOnClose->isChecked();
    return a;
}
