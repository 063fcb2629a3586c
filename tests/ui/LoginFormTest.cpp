// The password prompt: OK and Escape, the control question with its count
// of wrong answers, and the keyboard label.
#include "support/FakeTranslation.h"
#include "support/ModalDriver.h"
#include "support/QtPrinters.h"
#include "support/TestShots.h"
#include "ui/LoginForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Answers the control question with the next of the answers and records
// every other box.
class LoginFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageBoxHandler([this](const BoxRequest &r) {
            BoxAnswer a;
            if (r.kind == BoxKind::Input) {
                questions << r.prompt;
                // The result is chosen before takeFirst() shortens the list. With nothing queued
                // the question is answered by Cancel and an empty text, so a test queues one entry
                // in typed for each question it wants answered.
                a.result = typed.isEmpty() ? kBoxResultCancel : kBoxResultOk;
                a.inputText = typed.isEmpty() ? QString() : typed.takeFirst();
            } else {
                boxes << r.text;
                a.result = kBoxResultOk;
            }
            return a;
        });
    }
    // The handler captures the fixture, so it has to be gone before the fixture is destroyed.
    void TearDown() override { SetMessageBoxHandler(nullptr); }

    // The question, the answer and the layout source are set before show(), so the form opens with
    // the link already in its final state. A failed wait ends this helper only, not the test that
    // called it.
    void showForm(TLoginForm &form)
    {
        form.question_in = QStringLiteral("Name of the first pet?");
        form.answer_in = QStringLiteral("Rex the Dog");
        // A fixed layout keeps the label independent of the keyboard of the machine that runs the
        // test.
        form.keyboardLang = [] { return QStringLiteral("ENG"); };
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    const FakeTranslation russian{QStringLiteral("ru")};
    QStringList typed, questions, boxes;
};

} // namespace

TEST_F(LoginFormTest, OkGivesOneWithThePasswordEscapeGivesTwo)
{
    // The step is registered before RunLoginForm, because the form closes only through what the
    // step does to it.
    WhenModalShown<TLoginForm>([](TLoginForm *f) {
        EXPECT_EQ(QApplication::focusWidget(), f->edPassword);
        EXPECT_EQ(f->edPassword->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(f->lblForg->isEnabled());  // no control question
        QTest::keyClicks(f->edPassword, QStringLiteral("s3cret"));
        EXPECT_EQ(f->edPassword->displayText(), QStringLiteral("******"));
        SaveTestShot(f, QStringLiteral("TLoginForm"));
        QTest::mouseClick(f->btnOK, Qt::LeftButton);
    });
    BoxRequest login;
    login.kind = BoxKind::Login;
    BoxAnswer a = RunLoginForm(login);
    EXPECT_EQ(a.result, kBoxResultOk);
    EXPECT_EQ(a.inputText, QStringLiteral("s3cret"));
    EXPECT_FALSE(a.answeredQuestion);

    WhenModalShown<TLoginForm>([](TLoginForm *f) { QTest::keyClick(f, Qt::Key_Escape); });
    a = RunLoginForm(login);
    EXPECT_EQ(a.result, kBoxResultCancel);
}

TEST_F(LoginFormTest, RightControlAnswerClosesWithOkAndNoMessage)
{
    TLoginForm form;
    showForm(form);
    EXPECT_TRUE(form.lblForg->isEnabled());
    // Outer spaces and letter case do not count: " rex THE dog " matches "Rex the Dog".
    typed << QStringLiteral(" rex THE dog ");
    QTest::mouseClick(form.lblForg, Qt::LeftButton);
    EXPECT_EQ(questions, QStringList{QStringLiteral("Name of the first pet?")});
    EXPECT_TRUE(boxes.isEmpty());
    // QArez tells a form closed by the right control answer from one closed by OK with a password,
    // as both give kBoxResultOk.
    EXPECT_TRUE(form.QArez);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), kBoxResultOk);
}

TEST_F(LoginFormTest, WrongAnswersKeepTheFormOpenAndThreeDisableTheLink)
{
    TLoginForm form;
    showForm(form);
    // Two answers serve three clicks. The first takes "Tom", the second "Max", and the third finds
    // the list empty and is answered by Cancel.
    typed << QStringLiteral("Tom") << QStringLiteral("Max");
    form.lblForgClick();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.QArez);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Ответ неверный!")});
    EXPECT_EQ(form.WrongAnswers, 1);
    // An empty answer or Cancel counts nothing.
    form.lblForgClick();
    EXPECT_EQ(form.WrongAnswers, 2);
    // Cancel leaves the count at 2, so the link stays enabled below the limit of three.
    form.lblForgClick();
    EXPECT_EQ(form.WrongAnswers, 2);
    EXPECT_TRUE(form.lblForg->isEnabled());
    form.close();

    // The count goes on through the next showing of the same login.
    const BoxAnswer a = [&] {
        WhenModalShown<TLoginForm>([this](TLoginForm *f) {
            // Queued just before the click, since the question is asked and answered inside
            // lblForgClick().
            typed << QStringLiteral("Bob");
            f->lblForgClick();
            // The count of 2 handed in by the request plus "Bob" makes 3, which turns the link
            // off.
            EXPECT_FALSE(f->lblForg->isEnabled());
            typed << QStringLiteral("Rex the dog");
            f->lblForgClick();  // the link is off: no question asked
            EXPECT_TRUE(f->isVisible());
            // The step has to close the form itself, as no answer did.
            f->reject();
        });
        BoxRequest r;
        r.kind = BoxKind::Login;
        r.question = QStringLiteral("Name of the first pet?");
        // The request carries a comparison instead of the answer, where showForm() sets answer_in
        // directly.
        r.checkAnswer = [](const QString &answer) { return ControlAnswerMatches(answer, QStringLiteral("rex the dog")); };
        r.wrongAnswers = 2;
        return RunLoginForm(r);
    }();
    EXPECT_EQ(a.result, kBoxResultCancel);
    EXPECT_EQ(a.wrongAnswers, 3);
    EXPECT_FALSE(a.answeredQuestion);
    // Tom, Max, the cancelled question and Bob make four; the click on the disabled link added
    // none.
    EXPECT_EQ(questions.size(), 4);
}

TEST_F(LoginFormTest, KeyboardLabelIsRedForOtherLanguages)
{
    EXPECT_EQ(KeyboardLabelText(QStringLiteral("ENG")), QStringLiteral("[ENG]"));
    // An unknown layout gives an empty label and no warning, which is a different case from
    // another language.
    EXPECT_EQ(KeyboardLabelText(QString()), QString());
    EXPECT_FALSE(KeyboardLabelWarns(QStringLiteral("ENG")));
    EXPECT_TRUE(KeyboardLabelWarns(QStringLiteral("РУС")));
    EXPECT_FALSE(KeyboardLabelWarns(QString()));

    TLoginForm form;
    showForm(form);
    QString lang = QStringLiteral("РУС");
    // The lambda reads lang by reference, so a later change of the variable is what the next
    // reading of the layout returns.
    form.keyboardLang = [&] { return lang; };
    // A layout switch reads the layout again 300 ms later.
    QTest::keyPress(form.edPassword, Qt::Key_Shift, Qt::ControlModifier);
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 300);
    // The label changes only when the 300 ms timer fires, so the test waits for the text, for at
    // most 2000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.LabelLang->text() == QStringLiteral("[РУС]"); }, 2000));
    EXPECT_EQ(form.LabelLang->palette().color(QPalette::WindowText), QColor(Qt::red));
    SaveTestShot(&form, QStringLiteral("TLoginForm_layout"));
    lang.clear();
    // Caps Lock leads to a new reading too; the emptied lang then has to clear the label.
    QTest::keyClick(form.edPassword, Qt::Key_CapsLock);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.LabelLang->text().isEmpty(); }, 2000));
}
