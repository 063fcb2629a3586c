/*
 * Asks for a password and offers a control question as a second way in. Both ways end in done with
 * a box result, and QArez tells a right answer from a typed password. RunLoginForm sets the
 * question and the count of wrong answers before exec, and showEvent then decides whether the link
 * can be used. Alongside this a label shows the keyboard language, refreshed on focus, on
 * activation and shortly after a layout switch key. The form does not check the password: the
 * caller gets the text.
 */
#include "ui/LoginForm.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/i18n/Language.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/text/Translate.h"
#include "ui/ControlHelpers.h"
#include "ui/ResourceImages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The keyboard label is read again this long after a layout switch.
constexpr int kLoginLangRefreshMs = 300;
const QColor kLoginLangWarnColor(0xFF, 0x00, 0x00);

// Ctrl+Shift, Alt+Shift, Ctrl+Alt (the layout switches) and Caps Lock.
bool isLayoutSwitch(const QKeyEvent *e)
{
    if (e->key() == Qt::Key_CapsLock)
        return true;
    // The modifiers may not yet include the key of this very event, so that key is counted too:
    // Shift pressed while Ctrl is held arrives as Key_Shift with the Control flag and matches.
    const Qt::KeyboardModifiers m = e->modifiers();
    const bool ctrl = m.testFlag(Qt::ControlModifier) || e->key() == Qt::Key_Control;
    const bool shift = m.testFlag(Qt::ShiftModifier) || e->key() == Qt::Key_Shift;
    const bool alt = m.testFlag(Qt::AltModifier) || e->key() == Qt::Key_Alt;
    return (ctrl && shift) || (alt && shift) || (ctrl && alt);
}

} // namespace

// "DEU" gives "[DEU]"; an unknown language gives an empty label, not empty brackets.
QString KeyboardLabelText(const QString &lang)
{
    return lang.isEmpty() ? QString() : QLatin1Char('[') + lang + QLatin1Char(']');
}

// The comparison is exact: "ENG" and an unknown language do not warn, "DEU" does.
bool KeyboardLabelWarns(const QString &lang) { return !lang.isEmpty() && lang != QLatin1String("ENG"); }

TLoginForm::TLoginForm(QWidget *parent)
    : QDialog(parent), lblPrompt(new QLabel(this)), edPassword(new QLineEdit(this)), btnShowPwd(new QToolButton(this)),
      lblForg(new QLabel(this)), LabelLang(new QLabel(this)), btnOK(new QPushButton(this)),
      btnCancel(new QPushButton(this)), Timer1(new QTimer(this)),
      keyboardLang([] { return GetKeyboardLang(3); })
{
    setObjectName(QStringLiteral("TLoginForm"));
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    edPassword->setObjectName(QStringLiteral("edPassword"));
    btnShowPwd->setObjectName(QStringLiteral("btnShowPwd"));
    lblForg->setObjectName(QStringLiteral("lblForg"));
    LabelLang->setObjectName(QStringLiteral("LabelLang"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    Timer1->setObjectName(QStringLiteral("Timer1"));

    setWindowTitle(GV.AppNameVer);
    lblPrompt->setText(Tr(QStringLiteral("[263]Введите пароль")));
    MaskWithAsterisks(edPassword);
    eyeOpen = ResourceIcon(QStringLiteral("eye_open16"));
    eyeClosed = ResourceIcon(QStringLiteral("eye_closed16"));
    btnShowPwd->setIcon(eyeClosed);
    // A click on the eye leaves the focus, and with it the typing position, in the password field.
    btnShowPwd->setFocusPolicy(Qt::NoFocus);
    lblForg->setText(Tr(QStringLiteral("[586]Напомнить пароль")));
    lblForg->setTextFormat(Qt::PlainText);
    lblForg->setCursor(Qt::PointingHandCursor);
    QFont link = lblForg->font();
    link.setUnderline(true);
    lblForg->setFont(link);
    QPalette linkColour = lblForg->palette();
    linkColour.setColor(QPalette::WindowText, linkColour.color(QPalette::Link));
    lblForg->setPalette(linkColour);
    // A QLabel has no click signal, so eventFilter watches for the mouse release.
    lblForg->installEventFilter(this);
    btnOK->setText(Tr(QStringLiteral("[810]OK")));
    btnOK->setDefault(true);
    btnCancel->setText(Tr(QStringLiteral("[13]Отмена")));
    // Each start begins the wait anew, so a burst of key events leads to one refresh 300 ms after
    // the last.
    Timer1->setSingleShot(true);
    Timer1->setInterval(kLoginLangRefreshMs);

    auto *field = new QHBoxLayout;
    field->addWidget(edPassword, 1);
    field->addWidget(btnShowPwd);
    field->addWidget(LabelLang);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblForg);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addLayout(field);
    layout->addLayout(buttons);
    setMinimumWidth(MyScale(340, this));

    // done passes the box's own result codes to exec, where accept would give QDialog's.
    connect(btnOK, &QPushButton::clicked, this, [this] { done(kBoxResultOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(kBoxResultCancel); });
    connect(btnShowPwd, &QToolButton::clicked, this,
            [this] { ShowPwdClick(edPassword, btnShowPwd, eyeOpen, eyeClosed); });
    connect(Timer1, &QTimer::timeout, this, &TLoginForm::RefreshLabelLang);
    // The layout may have been switched while another program was active, when no key events
    // arrive here.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            RefreshLabelLang();
    });
    edPassword->installEventFilter(this);

    if (GV.Translator)
        GV.Translator->TranslateForm(this);
    RefreshLabelLang();
}

// Without a question there is nothing to ask. The limit counts wrong answers brought in by the
// request too, so reopening the form gives no new tries as long as the caller passes the count
// back.
void TLoginForm::updateLink() { lblForg->setEnabled(!question_in.isEmpty() && WrongAnswers < kLoginMaxWrongAnswers); }

void TLoginForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    QArez = false;
    // Done here and not in the constructor, because the question and the count are set between
    // construction and exec.
    updateLink();
    SetFocusQK(edPassword);
    raise();
    activateWindow();
    if (minimizeOnShow)
        minimizeOnShow->showMinimized();
}

// Esc and the window's close button end up here; QDialog's own version would return 0 instead of
// the cancel result.
void TLoginForm::reject() { done(kBoxResultCancel); }

void TLoginForm::RefreshLabelLang()
{
    const QString lang = keyboardLang ? keyboardLang() : QString();
    LabelLang->setText(KeyboardLabelText(lang));
    QPalette p = LabelLang->palette();
    // The normal colour comes from the form's palette, since the label's own may still be red from
    // the last refresh.
    p.setColor(QPalette::WindowText,
               KeyboardLabelWarns(lang) ? kLoginLangWarnColor : palette().color(QPalette::WindowText));
    LabelLang->setPalette(p);
}

void TLoginForm::lblForgClick()
{
    // The event filter sees the release even on a disabled label, so the state must be tested
    // here.
    if (!lblForg->isEnabled())
        return;
    QString answer;
    int result = kBoxResultCancel;
    bool unused = false;
    MyInputBox(question_in, Tr(QStringLiteral("[278]Контрольный вопрос")), QString(), answer, result, false, unused);
    // Cancelling or leaving the answer empty does not count as a wrong answer.
    if (result != kBoxResultOk || answer.isEmpty())
        return;
    const bool right = answerCheck ? answerCheck(answer) : CheckControlAnswer(answer, answer_in);
    if (!right) {
        ++WrongAnswers;
        // Disables the link as soon as the count reaches the limit, before the error box appears.
        updateLink();
        ErrorBox(Tr(QStringLiteral("[279]Ответ неверный!")));
        return;
    }
    // Set before the form closes, as RunLoginForm reads it right after exec. The password field
    // may well be empty in this case.
    QArez = true;
    done(kBoxResultOk);
}

void TLoginForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        RunHelp(HelpAddress());
        return;
    }
    if (isLayoutSwitch(event))
        Timer1->start();
    // The base class still has to see the key, or Enter and Esc would stop working.
    QDialog::keyPressEvent(event);
}

void TLoginForm::keyReleaseEvent(QKeyEvent *event)
{
    // Releases count as well: letting go of Shift while Ctrl is held restarts the wait, so the
    // label is read after the switch has taken effect.
    if (isLayoutSwitch(event))
        Timer1->start();
    QDialog::keyReleaseEvent(event);
}

bool TLoginForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblForg && event->type() == QEvent::MouseButtonRelease) {
        lblForgClick();
        return true;
    }
    // These events are only observed, never consumed, so the field still gets its typing and
    // focus.
    if (watched == edPassword) {
        if (event->type() == QEvent::FocusIn)
            RefreshLabelLang();
        else if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
                 && isLayoutSwitch(static_cast<QKeyEvent *>(event)))
            Timer1->start();
    }
    return QDialog::eventFilter(watched, event);
}

BoxAnswer RunLoginForm(const BoxRequest &request, QWidget *parent)
{
    TLoginForm form(parent);
    if (!request.caption.isEmpty())
        form.setWindowTitle(request.caption.trimmed());
    form.question_in = request.question;
    form.answerCheck = request.checkAnswer;
    form.WrongAnswers = request.wrongAnswers;
    BoxAnswer a;
    a.result = form.exec();
    // The text is returned after a cancel too, so the caller must look at the result first.
    a.inputText = form.edPassword->text();
    a.answeredQuestion = form.QArez;
    // Hands the raised count back, so that the caller can pass it in with the next request.
    a.wrongAnswers = form.WrongAnswers;
    return a;
}
