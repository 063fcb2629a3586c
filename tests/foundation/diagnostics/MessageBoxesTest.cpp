// The box functions: what each passes to the handler and how the answer
// comes back to the caller.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

class BoxesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedName_ = GV.AppNameVer;
        GV.AppNameVer = QStringLiteral("Varnok Backup Summit 7.1");
        SetMessageBoxHandler([this](const BoxRequest &r) {
            requests << r;
            BoxAnswer a = answer;
            a.wrongAnswers = r.wrongAnswers + answer.wrongAnswers;
            return a;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        GV.AppNameVer = savedName_;
    }
    QList<BoxRequest> requests;
    BoxAnswer answer;
    QString savedName_;
};

} // namespace

TEST_F(BoxesTest, ShortBoxesUseTheirButtonSetsAndIcons)
{
    struct Case {
        std::function<void()> call;
        BoxKind kind;
        int buttons, icon;
    };
    const QList<Case> cases = {
        {[] { InfoBox(QStringLiteral("t")); }, BoxKind::Info, 2, kBoxIconInformation},
        {[] { ErrorBox(QStringLiteral("t")); }, BoxKind::Error, 1, kBoxIconError},
        {[] { WarningBox(QStringLiteral("t")); }, BoxKind::Warning, 0, kBoxIconWarning},
        {[] { QuestBox(QStringLiteral("t")); }, BoxKind::Question, 3, kBoxIconQuestion},
    };
    for (const Case &c : cases) {
        requests.clear();
        c.call();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].kind, c.kind);
        EXPECT_EQ(requests[0].buttons, c.buttons);
        EXPECT_EQ(requests[0].icon, c.icon);
        EXPECT_EQ(requests[0].defaultButton, 1);
        // An empty caption is the program's name and version.
        EXPECT_EQ(requests[0].caption, QStringLiteral("Varnok Backup Summit 7.1"));
        EXPECT_TRUE(requests[0].prompt.isEmpty());
        EXPECT_TRUE(requests[0].checkCaption.isEmpty());
    }
}

TEST_F(BoxesTest, QuestBoxReturnsTheResultAndPassesItsDefaultButton)
{
    for (int result : {kBoxResultYes, kBoxResultNo, kBoxResultCancel}) {
        answer.result = result;
        EXPECT_EQ(QuestBox(QStringLiteral("Delete?"), QStringLiteral("Tasks"), 2), result);
    }
    EXPECT_EQ(requests.last().defaultButton, 2);
    EXPECT_EQ(requests.last().caption, QStringLiteral("Tasks"));
}

TEST_F(BoxesTest, CustomBoxCarriesEveryArgumentAndTakesTheAnswerUnlessCancelled)
{
    QString input = QStringLiteral("old");
    bool checked = false;
    answer = {kBoxResultOk, QStringLiteral("typed"), true};
    EXPECT_EQ(CustomBox(QStringLiteral("text"), QStringLiteral("cap"), 4, 2, kBoxIconShield, QStringLiteral("Name:"),
                        input, true, QStringLiteral("Remember"), true, checked),
              kBoxResultOk);
    const BoxRequest &r = requests.last();
    EXPECT_EQ(r.kind, BoxKind::Custom);
    EXPECT_EQ(r.text, QStringLiteral("text"));
    EXPECT_EQ(r.buttons, 4);
    EXPECT_EQ(r.defaultButton, 2);
    EXPECT_EQ(r.icon, kBoxIconShield);
    EXPECT_EQ(r.prompt, QStringLiteral("Name:"));
    EXPECT_EQ(r.inputText, QStringLiteral("old"));
    EXPECT_TRUE(r.password);
    EXPECT_EQ(r.checkCaption, QStringLiteral("Remember"));
    EXPECT_TRUE(r.checkRequired);
    EXPECT_FALSE(r.checkState);
    EXPECT_EQ(input, QStringLiteral("typed"));
    EXPECT_TRUE(checked);

    // Cancel leaves the caller's values alone.
    answer = {kBoxResultCancel, QStringLiteral("other"), false};
    EXPECT_EQ(CustomBox(QStringLiteral("text"), QString(), 4, 1, kBoxIconNone, QStringLiteral("Name:"), input, false,
                        QStringLiteral("Remember"), false, checked),
              kBoxResultCancel);
    EXPECT_EQ(input, QStringLiteral("typed"));
    EXPECT_TRUE(checked);
}

TEST_F(BoxesTest, InputBoxGivesTheTextOnlyForOkWithText)
{
    struct Case {
        int result;
        QString typed, out;
    };
    const QList<Case> cases = {
        {kBoxResultOk, QStringLiteral("answer"), QStringLiteral("answer")},
        {kBoxResultOk, QString(), QString()},
        {kBoxResultCancel, QStringLiteral("answer"), QString()},
    };
    for (const Case &c : cases) {
        answer = {c.result, c.typed, true};
        QString out = QStringLiteral("stale");
        int result = -1;
        bool checked = false;
        MyInputBox(QStringLiteral("Question?"), QStringLiteral("cap"), QStringLiteral("default"), out, result, true,
                   checked, QStringLiteral("I agree"));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, c.out) << c.result << " " << c.typed.toStdString();
        EXPECT_EQ(checked, c.result != kBoxResultCancel);
    }
    const BoxRequest &r = requests.last();
    EXPECT_EQ(r.kind, BoxKind::Input);
    EXPECT_EQ(r.buttons, 4);
    EXPECT_EQ(r.icon, kBoxIconNone);
    EXPECT_TRUE(r.text.isEmpty());
    EXPECT_EQ(r.inputText, QStringLiteral("default"));
    EXPECT_TRUE(r.checkRequired);
}

TEST_F(BoxesTest, WithoutHandlerEveryBoxIsDeclined)
{
    SetMessageBoxHandler(nullptr);
    EXPECT_EQ(QuestBox(QStringLiteral("Sure?")), kBoxResultNo);
    EXPECT_EQ(CustomBox(QStringLiteral("x"), QString(), 4, 1, kBoxIconNone), kBoxResultCancel);
    EXPECT_EQ(RequestBox(RequestBoxDefaults()).result, kRequestCancelled);
}

TEST_F(BoxesTest, LoginCountsOnFromTheCallersWrongAnswers)
{
    answer.result = kBoxResultOk;
    answer.wrongAnswers = 1;
    const BoxAnswer a = LoginBox(QStringLiteral("Pet?"), [](const QString &) { return false; }, 2);
    EXPECT_EQ(requests.last().kind, BoxKind::Login);
    EXPECT_EQ(requests.last().question, QStringLiteral("Pet?"));
    EXPECT_TRUE(requests.last().checkAnswer);
    EXPECT_EQ(a.wrongAnswers, 3);
}

TEST(ControlAnswer, ComparedLowerCasedWithoutBlanks)
{
    EXPECT_TRUE(ControlAnswerMatches(QStringLiteral(" Rex  the Dog"), QStringLiteral("rexthedog")));
    EXPECT_TRUE(ControlAnswerMatches(QStringLiteral("МУРКА"), QStringLiteral("мур ка")));
    EXPECT_FALSE(ControlAnswerMatches(QStringLiteral("rex"), QStringLiteral("rex1")));
}

TEST(BoxAnswers, RefusalAndConsentFollowTheButtons)
{
    BoxRequest r;
    r.buttons = 3;
    EXPECT_EQ(BoxRefusal(r), kBoxResultNo);
    EXPECT_EQ(BoxConsent(r), kBoxResultYes);
    r.buttons = 4;
    EXPECT_EQ(BoxRefusal(r), kBoxResultCancel);
    EXPECT_EQ(BoxConsent(r), kBoxResultOk);
    r.kind = BoxKind::Request;
    EXPECT_EQ(BoxRefusal(r), kRequestCancelled);
    EXPECT_EQ(BoxConsent(r), kRequestFirst);
}
