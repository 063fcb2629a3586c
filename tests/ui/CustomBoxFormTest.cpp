// The program's message and input box as a form: button sets, closing,
// the check box that must be checked, the input field and the sizes.
#include "support/FakeTranslation.h"
#include "support/ModalDriver.h"
#include "support/QtPrinters.h"
#include "support/TestShots.h"
#include "ui/CustomBoxForm.h"
#include "ui/MessageBoxUi.h"
#include "foundation/display/CustomBoxLayout.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// The captions the button tests read, under the ids the form looks them up by. With fixed texts
// the tests do not depend on a real translation file.
const QMap<int, QString> kBoxEnglish = {{810, QStringLiteral("OK")},
                                        {719, QStringLiteral("Yes")},
                                        {722, QStringLiteral("No")},
                                        {13, QStringLiteral("Cancel")}};

// Fills in the fields that the layout tests have in common; the rest, such as the prompt, keep the
// defaults of BoxRequest.
BoxRequest boxRequest(const QString &text, int buttons, int icon = kBoxIconInformation)
{
    BoxRequest r;
    r.text = text;
    r.caption = QStringLiteral("Varnok Backup Summit 7.1");
    r.buttons = buttons;
    r.icon = icon;
    return r;
}

// A long paragraph of ordinary words.
QString longText()
{
    // 120 words in one line, far wider than either wrap width used below, so the text has to break
    // whatever the font.
    QStringList words;
    for (int i = 0; i < 60; ++i)
        words << QStringLiteral("backup") << QStringLiteral("copies");
    return words.join(QLatin1Char(' '));
}

// Sends the box functions such as QuestBox and MyInputBox to the real form. The handler is global,
// so it is taken out after each test; tests that call Setup on a form of their own do not go
// through it.
class CustomBoxFormTest : public ::testing::Test {
protected:
    void SetUp() override { SetMessageBoxHandler(ShowBoxForm); }
    void TearDown() override { SetMessageBoxHandler(nullptr); }
};

} // namespace

TEST_F(CustomBoxFormTest, EachButtonSetGivesItsResults)
{
    const FakeTranslation english(QStringLiteral("en"), kBoxEnglish);
    // captions and results run in parallel: entry b is the caption of button b + 1 and the result
    // its click gives.
    struct Case {
        int buttons;
        QStringList captions;
        QList<int> results;
    };
    // Set 3 is Yes and No with 6 and 7, set 4 is OK and Cancel with 1 and 2. The other sets, 0 and
    // 5 among them, show a single OK that gives 1.
    const QList<Case> cases = {
        {0, {QStringLiteral("OK")}, {1}},
        {1, {QStringLiteral("OK")}, {1}},
        {2, {QStringLiteral("OK")}, {1}},
        {3, {QStringLiteral("Yes"), QStringLiteral("No")}, {6, 7}},
        {4, {QStringLiteral("OK"), QStringLiteral("Cancel")}, {1, 2}},
        {5, {QStringLiteral("OK")}, {1}},
    };
    for (const Case &c : cases) {
        // A click closes the box, so each button needs a box of its own; set 3, for example, is
        // opened twice, once for 6 and once for 7.
        for (int b = 0; b < c.captions.size(); ++b) {
            WhenModalShown<TCustomBoxForm>([&](TCustomBoxForm *f) {
                EXPECT_EQ(f->btn1->text(), c.captions.at(0));
                // The second button exists in every set and is merely hidden where there is one
                // caption, so its text is compared only when it is in use.
                EXPECT_EQ(f->btn2->isVisible(), c.captions.size() > 1);
                if (c.captions.size() > 1)
                    EXPECT_EQ(f->btn2->text(), c.captions.at(1));
                // One picture per set is enough, as the box looks the same on the second round.
                if (b == 0)
                    SaveTestShot(f, QStringLiteral("TCustomBoxForm_buttons%1").arg(c.buttons));
                QTest::mouseClick(b == 0 ? f->btn1 : f->btn2, Qt::LeftButton);
            });
            EXPECT_EQ(CustomBox(QStringLiteral("Saved."), QString(), c.buttons, 1, kBoxIconInformation),
                      c.results.at(b))
                << "set " << c.buttons << " button " << b + 1;
        }
    }
}

TEST_F(CustomBoxFormTest, EscapeAndTheCloseButtonGiveTwo)
{
    // A Yes and No box has no Cancel button, so leaving it without an answer must give a result
    // that is neither 6 nor 7.
    WhenModalShown<TCustomBoxForm>([](TCustomBoxForm *f) { QTest::keyClick(f, Qt::Key_Escape); });
    EXPECT_EQ(QuestBox(QStringLiteral("Delete the task?")), kBoxResultCancel);
    WhenModalShown<TCustomBoxForm>([](TCustomBoxForm *f) { f->close(); });
    EXPECT_EQ(QuestBox(QStringLiteral("Delete the task?")), kBoxResultCancel);
    // The last entry of the box's own menu closes it too. The result is Cancel even here, where OK
    // is the only button, so callers can tell closing from agreeing.
    WhenModalShown<TCustomBoxForm>([](TCustomBoxForm *f) { f->pmPrompt->actions().last()->trigger(); });
    EXPECT_EQ(CustomBox(QStringLiteral("Saved."), QString(), 2, 1, kBoxIconInformation), kBoxResultCancel);
}

TEST_F(CustomBoxFormTest, BeforeTheTranslationAYesNoBoxStillOffersYesAndNo)
{
    // No translation is set up in this test, so the buttons show their built-in Russian texts
    // instead of empty captions.
    WhenModalShown<TCustomBoxForm>([](TCustomBoxForm *f) {
        EXPECT_EQ(f->btn1->text(), QStringLiteral("Да"));
        EXPECT_EQ(f->btn2->text(), QStringLiteral("Нет"));
        QTest::mouseClick(f->btn2, Qt::LeftButton);
    });
    // The result belongs to the button, not to its caption, so No is still No in another language.
    EXPECT_EQ(QuestBox(QStringLiteral("Continue?")), kBoxResultNo);
}

TEST_F(CustomBoxFormTest, DefaultButtonTakesTheFocus)
{
    WhenModalShown<TCustomBoxForm>([](TCustomBoxForm *f) {
        EXPECT_TRUE(f->btn2->isDefault());
        EXPECT_FALSE(f->btn1->isDefault());
        // Being the default button is not enough: it must hold the focus as well, because the
        // Return key is then sent to whichever widget has it.
        EXPECT_EQ(QApplication::focusWidget(), f->btn2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    // The third argument picks the default button, counted from 1, so 2 makes Return answer No.
    EXPECT_EQ(QuestBox(QStringLiteral("Continue?"), QString(), 2), kBoxResultNo);
}

TEST_F(CustomBoxFormTest, ShortTextsMakeNarrowBoxesLongOnesWrap)
{
    TCustomBoxForm shortBox;
    // Setup does the whole layout, so the sizes can be read without showing the box.
    shortBox.Setup(boxRequest(QStringLiteral("Done."), 2));
    EXPECT_EQ(shortBox.width(), kCustomBoxMinWidth);
    SaveTestShot(&shortBox, QStringLiteral("TCustomBoxForm_short"));

    // A one-line text a little wider than the minimum sizes the form to it.
    const QString line = QStringLiteral("The catalogue was saved to the backup folder on the second disk.");
    TCustomBoxForm lineBox;
    lineBox.Setup(boxRequest(line, 2));
    // Measured in the label's own font, as the width in pixels differs from one machine to
    // another.
    const int textWidth = QFontMetrics(lineBox.lblPrompt->font()).horizontalAdvance(line);
    // These two checks guard the test itself: the line must fit below the wrap width of 600 and
    // still push the form past its minimum, or the comparison below would say nothing.
    ASSERT_LT(textWidth, 600);
    ASSERT_GT(lineBox.width(), kCustomBoxMinWidth);
    // The label is as wide as the line and 5 to spare.
    EXPECT_NEAR(lineBox.lblPrompt->width(), textWidth + 5, 1);

    // The wrap width depends on the button set: up to 600 for set 2 and 450 for set 4.
    for (const auto &[buttons, wrap] : {std::pair{2, 600}, std::pair{4, 450}}) {
        TCustomBoxForm box;
        box.Setup(boxRequest(longText(), buttons));
        const QFontMetrics metrics(box.lblPrompt->font());
        // Lines break between words, so the widest line may fall short of the limit, but by less
        // than a word. If " copies" took 50 pixels, a limit of 600 would allow widths from 551 to
        // 600.
        const int word = metrics.horizontalAdvance(QStringLiteral(" copies"));
        EXPECT_EQ(box.max_text_width, wrap);
        EXPECT_LE(box.lblPrompt->width(), wrap);
        EXPECT_GT(box.lblPrompt->width(), wrap - word);
        // All of the wrapped text fits the label.
        EXPECT_GE(box.lblPrompt->height(), box.lblPrompt->heightForWidth(box.lblPrompt->width()));
        // More than four lines high, which rules out a label that kept the text on one line and
        // cut it off.
        EXPECT_GT(box.lblPrompt->height(), 4 * metrics.lineSpacing());
        SaveTestShot(&box, QStringLiteral("TCustomBoxForm_wrap%1").arg(wrap));
    }
}

TEST_F(CustomBoxFormTest, CheckRequiredKeepsOkDisabledUntilChecked)
{
    WhenModalShown<TCustomBoxForm>([](TCustomBoxForm *f) {
        EXPECT_TRUE(f->chkOption->isVisible());
        EXPECT_FALSE(f->btn1->isEnabled());
        // The box is clicked three times: on, off and on again. OK has to follow both ways, and
        // the last click leaves it enabled for the one that closes the form.
        QTest::mouseClick(f->chkOption, Qt::LeftButton);
        EXPECT_TRUE(f->btn1->isEnabled());
        QTest::mouseClick(f->chkOption, Qt::LeftButton);
        EXPECT_FALSE(f->btn1->isEnabled());
        QTest::mouseClick(f->chkOption, Qt::LeftButton);
        // The check box lies below the text, across the group box.
        EXPECT_GE(f->chkOption->y(), f->groupBox->geometry().bottom());
        SaveTestShot(f, QStringLiteral("TCustomBoxForm_check"));
        QTest::mouseClick(f->btn1, Qt::LeftButton);
    });
    // The starting values of result and checked differ from the expected ones, so the checks at
    // the end show that MyInputBox wrote them.
    QString out;
    int result = 0;
    bool checked = false;
    MyInputBox(QStringLiteral("Name of the copy:"), QStringLiteral("Copy"), QString(), out, result, true, checked,
               QStringLiteral("I have read the warning above"));
    // OK with an empty field: result 1 and an empty text.
    EXPECT_EQ(result, kBoxResultOk);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(checked);
}

TEST_F(CustomBoxFormTest, InputBoxReturnsTheTypedTextAndItsEyeUnmasks)
{
    WhenModalShown<TCustomBoxForm>([](TCustomBoxForm *f) {
        EXPECT_FALSE(f->Img->isVisible());
        // The field has the focus from the start, so the user can type without clicking it first.
        EXPECT_EQ(QApplication::focusWidget(), f->edText);
        EXPECT_EQ(f->edText->text(), QStringLiteral("old"));
        EXPECT_EQ(f->edText->echoMode(), QLineEdit::Password);
        ASSERT_TRUE(f->btnShowPwd->isVisible());
        // The eye sits beside the field, which starts under the text.
        EXPECT_EQ(f->edText->x(), f->lblPrompt->x());
        EXPECT_GT(f->btnShowPwd->x(), f->edText->geometry().right());
        EXPECT_EQ(f->lblPrompt->text(), QStringLiteral("Password:"));
        QTest::mouseClick(f->btnShowPwd, Qt::LeftButton);
        EXPECT_EQ(f->edText->echoMode(), QLineEdit::Normal);
        // Unmasking puts the cursor behind the text, at 3 for "old", ready for more typing.
        EXPECT_EQ(f->edText->cursorPosition(), 3);
        // Without the selection the new text would be added to the old one and give "oldn3w pass".
        f->edText->selectAll();
        QTest::keyClicks(f->edText, QStringLiteral("n3w pass"));
        SaveTestShot(f, QStringLiteral("TCustomBoxForm_input"));
        // Return in the field counts as OK, so the typed text is handed back with result 1.
        QTest::keyClick(f->edText, Qt::Key_Return);
    });
    QString out;
    int result = 0;
    bool checked = false;
    // The last argument asks for a masked field with the eye button; the "old" passed in is the
    // text the field starts with.
    MyInputBox(QStringLiteral("Password:"), QStringLiteral("Share"), QStringLiteral("old"), out, result, false, checked,
               QString(), true);
    EXPECT_EQ(result, kBoxResultOk);
    EXPECT_EQ(out, QStringLiteral("n3w pass"));
}

TEST_F(CustomBoxFormTest, TextAndPromptShareTheLabel)
{
    TCustomBoxForm box;
    // Text and prompt are both given here. The form has one label for them, so they are joined
    // with an empty line between.
    BoxRequest r = boxRequest(QStringLiteral("The share needs a login."), 4, kBoxIconShield);
    r.prompt = QStringLiteral("User:");
    box.Setup(r);
    EXPECT_EQ(box.lblPrompt->text(), QStringLiteral("The share needs a login.\n\nUser:"));
    // The box has not been shown yet, so isVisible() would be false for every child. isVisibleTo
    // tells whether the child would appear together with the box.
    EXPECT_TRUE(box.Img->isVisibleTo(&box));
    EXPECT_FALSE(box.Img->pixmap().isNull());
    EXPECT_FALSE(box.btnShowPwd->isVisibleTo(&box));
    SaveTestShot(&box, QStringLiteral("TCustomBoxForm_shield"));
}
