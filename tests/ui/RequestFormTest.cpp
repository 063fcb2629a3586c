// The three-way question: its results, its texts and what the caller may change.
#include "support/FakeTranslation.h"
#include "support/ModalDriver.h"
#include "support/QtPrinters.h"
#include "support/TestShots.h"
#include "ui/MessageBoxUi.h"
#include "ui/ControlHelpers.h"
#include "ui/RequestForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Sends RequestBox to the real form through ShowBoxForm, and in other tests builds TRequestForm
// directly to look at its texts and height. In the first way a step registered with WhenModalShown
// acts on the open form and the result comes back in a BoxAnswer. In the second, Setup applies a
// BoxRequest, which starts from RequestBoxDefaults and changes only what the case is about.
class RequestFormTest : public ::testing::Test {
protected:
    void SetUp() override { SetMessageBoxHandler(ShowBoxForm); }
    void TearDown() override { SetMessageBoxHandler(nullptr); }
};

} // namespace

TEST_F(RequestFormTest, ButtonsGiveOneAndTwoEscapeLeavesThree)
{
    // Three different ways of leaving without a choice, the close button, Escape and close(), have
    // to give the same result.
    const QList<std::pair<std::function<void(TRequestForm *)>, int>> cases = {
        {[](TRequestForm *f) { QTest::mouseClick(f->btn1, Qt::LeftButton); }, kRequestFirst},
        {[](TRequestForm *f) { QTest::mouseClick(f->btn2, Qt::LeftButton); }, kRequestSecond},
        {[](TRequestForm *f) { QTest::mouseClick(f->btnClose, Qt::LeftButton); }, kRequestCancelled},
        {[](TRequestForm *f) { QTest::keyClick(f, Qt::Key_Escape); }, kRequestCancelled},
        {[](TRequestForm *f) { f->close(); }, kRequestCancelled},
    };
    for (const auto &[act, result] : cases) {
        WhenModalShown<TRequestForm>([act](TRequestForm *f) {
            // The result is already "cancelled" when the form opens, so leaving without a choice
            // needs no code of its own.
            EXPECT_EQ(f->result_selected_out, kRequestCancelled);
            // The box is ticked in each case, because its state has to come back even when the
            // question is cancelled.
            QTest::mouseClick(f->chkRememberOnClose, Qt::LeftButton);
            act(f);
        });
        const BoxAnswer a = RequestBox(RequestBoxDefaults());
        EXPECT_EQ(a.result, result);
        EXPECT_TRUE(a.checkState);
    }
}

TEST_F(RequestFormTest, OwnTextsAndWhatTheCallerChanges)
{
    const FakeTranslation russian(QStringLiteral("ru"));
    TRequestForm plain;
    // The two spaces between the words are part of the expected text.
    EXPECT_TRUE(plain.lblText->text().contains(QStringLiteral("она  должна")));
    EXPECT_EQ(plain.windowTitle(), QStringLiteral("Выход"));
    EXPECT_EQ(plain.btn1->text(), QStringLiteral("Закрыть"));
    EXPECT_TRUE(plain.btn1->isDefault());
    // The form is not shown here, so isVisible() would be false for both images; isVisibleTo()
    // tells what would show with the form.
    EXPECT_TRUE(plain.Img1->isVisibleTo(&plain));
    EXPECT_FALSE(plain.Img2->isVisibleTo(&plain));
    SaveTestShot(&plain, QStringLiteral("TRequestForm"));

    BoxRequest r = RequestBoxDefaults();
    r.caption = QStringLiteral("Service");
    r.text = QStringLiteral("Start the service now?");
    // An empty entry keeps the form's own text, so btn2 still reads "Свернуть" below.
    r.buttonTexts = {QStringLiteral("Start"), QString(), QString()};
    // Without a caption the check box is hidden.
    r.checkCaption.clear();
    r.swapImages = true;
    TRequestForm changed;
    changed.Setup(r);
    EXPECT_EQ(changed.windowTitle(), QStringLiteral("Service"));
    EXPECT_EQ(changed.lblText->text(), QStringLiteral("Start the service now?"));
    EXPECT_EQ(changed.btn1->text(), QStringLiteral("Start"));
    EXPECT_EQ(changed.btn2->text(), QStringLiteral("Свернуть"));
    EXPECT_FALSE(changed.chkRememberOnClose->isVisibleTo(&changed));
    EXPECT_FALSE(changed.Img1->isVisibleTo(&changed));
    EXPECT_TRUE(changed.Img2->isVisibleTo(&changed));
    EXPECT_FALSE(changed.Img2->pixmap().isNull());
    SaveTestShot(&changed, QStringLiteral("TRequestForm_service"));
}

TEST_F(RequestFormTest, AskedHeightGoesToTheTextUnlessTheTextNeedsMore)
{
    // Against the asked 230 pixels: -1 lower (the form's own), 0 equal, 1 higher.
    const struct {
        QString text;
        int height;
        int against230;
    } cases[] = {
        {QStringLiteral("Start the service now?"), 230, 0},
        {QStringLiteral("Start the service now?"), 0, -1},
        {QStringLiteral("A line of the question that wraps. ").repeated(60), 230, 1},
    };
    for (const auto &c : cases) {
        BoxRequest r = RequestBoxDefaults();
        r.text = c.text;
        r.height = c.height;
        TRequestForm f;
        f.Setup(r);
        f.show();
        QTest::qWait(10);
        // The height in a request is in unscaled pixels, so the comparison uses 230 scaled for
        // this form.
        const int asked = MyScale(230, &f);
        // An equal height may differ by one pixel through rounding. Otherwise both sides must
        // agree: 1 needs a form higher than asked, -1 one that is not.
        if (c.against230 == 0)
            EXPECT_NEAR(f.height(), asked, 1);
        else
            EXPECT_EQ(f.height() > asked, c.against230 > 0) << f.height();
        // The whole text stays readable, from the top of its room.
        EXPECT_GE(f.lblText->height(), f.lblText->heightForWidth(f.lblText->width())) << c.text.size();
        if (c.against230 == 0)
            SaveTestShot(&f, QStringLiteral("TRequestForm_height"));
    }
}
