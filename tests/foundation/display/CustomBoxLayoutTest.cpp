// The buttons of the program's message box and the fitting of its form.
#include "foundation/display/CustomBoxLayout.h"
#include "support/FakeTranslation.h"
#include "support/QtPrinters.h"
#include "support/TextLiterals.h"

#include <gtest/gtest.h>

TEST(CustomBox, ButtonSets)
{
    struct Case {
        int set;
        QStringList texts;
        QList<int> results;
        int maxTextWidth;
    } cases[] = {
        {0, {u8("[810]ОК")}, {1}, 600},
        {2, {u8("[810]ОК")}, {1}, 600},
        {5, {u8("[810]ОК")}, {1}, 600},
        {3, {u8("[719]Да"), u8("[722]Нет")}, {6, 7}, 600},
        {4, {u8("[810]ОК"), u8("[13]Отмена")}, {1, 2}, 450},
        {9, {QStringLiteral("OK")}, {1}, 600},
    };
    for (const Case &c : cases) {
        const CustomBoxButtons b = CustomBoxButtonSet(c.set);
        QStringList texts;
        QList<int> results;
        for (const CustomBoxButton &button : b.buttons) {
            texts << button.text;
            results << button.result;
        }
        EXPECT_EQ(texts, c.texts) << c.set;
        EXPECT_EQ(results, c.results) << c.set;
        EXPECT_EQ(b.maxTextWidth, c.maxTextWidth) << c.set;
    }
    EXPECT_EQ(CustomBoxTextWidth(100, 600), 100);
    EXPECT_EQ(CustomBoxTextWidth(900, 600), 600);
    EXPECT_EQ(CustomBoxTextWidth(900, 450), 450);
}

TEST(CustomBox, AYesNoBoxOffersYesAndNoWithOrWithoutTheEngine)
{
    const CustomBoxButtons yesNo = CustomBoxButtonSet(3);
    ASSERT_EQ(yesNo.buttons.size(), 2);
    EXPECT_EQ(CustomBoxButtonCaption(yesNo.buttons[0], QString()), u8("Да"));
    EXPECT_EQ(CustomBoxButtonCaption(yesNo.buttons[1], QString()), u8("Нет"));
    EXPECT_EQ(CustomBoxButtonCaption(CustomBoxButtonSet(9).buttons[0], QString()), QStringLiteral("OK"));

    FakeTranslation english(QStringLiteral("en"), {{719, QStringLiteral("Yes")}, {722, QStringLiteral("No")}});
    EXPECT_EQ(CustomBoxButtonCaption(yesNo.buttons[0], QStringLiteral("en")), QStringLiteral("Yes"));
    EXPECT_EQ(CustomBoxButtonCaption(yesNo.buttons[1], QStringLiteral("en")), QStringLiteral("No"));
}

namespace {

// A form 400 × 200: the group box 8 from the left, top and right and 42 from
// the bottom; the label 60 from the left, 20 from the right and 120 from the
// bottom; buttons 75 × 25, 10 apart, 35 above the bottom.
CustomBoxShape boxShape()
{
    CustomBoxShape s;
    s.form = QSize(400, 200);
    s.groupBox = QRect(8, 8, 384, 150);
    s.label = QRect(60, 20, 320, 60);
    s.iconHeight = 32;
    s.iconTop = 16;
    s.btn1 = QRect(230, 165, 75, 25);
    s.btn2 = QRect(315, 165, 75, 25);
    s.checkBoxHeight = 17;
    s.editHeight = 21;
    s.eyeButtonWidth = 24;
    return s;
}

}  // namespace

TEST(CustomBox, AOneLineTextMakesANarrowBoxAtLeast300Wide)
{
    CustomBoxContent content;
    content.text = QSize(100, 15);
    const CustomBoxLayout l = LayoutCustomBox(boxShape(), content);
    EXPECT_EQ(l.form, QSize(300, 160));
    EXPECT_EQ(l.groupBox, QRect(8, 8, 284, 110));
    EXPECT_EQ(l.label, QRect(60, 20, 220, 20));
    EXPECT_EQ(l.btn1, QRect(217, 125, 75, 25));
    EXPECT_TRUE(l.checkBox.isNull());
    EXPECT_TRUE(l.edit.isNull());

    // A group box lower than the icon with its margins: 15 higher.
    CustomBoxShape tall = boxShape();
    tall.iconHeight = 60;
    tall.iconTop = 30;
    EXPECT_EQ(LayoutCustomBox(tall, content).form, QSize(300, 175));
}

TEST(CustomBox, CheckBoxEditAndTwoButtons)
{
    CustomBoxContent content;
    content.text = QSize(600, 45);
    content.twoButtons = true;
    content.checkBox = true;
    content.checkBoxCaptionWidth = 700;
    content.edit = true;
    content.eyeButton = true;
    const CustomBoxLayout l = LayoutCustomBox(boxShape(), content);
    // The caption wider than the group box less 20 widens the form to 700 + 2 × 8 + 70.
    EXPECT_EQ(l.form, QSize(786, 241));
    EXPECT_EQ(l.groupBox, QRect(8, 8, 770, 161));
    EXPECT_EQ(l.label, QRect(60, 20, 706, 50));
    EXPECT_EQ(l.checkBox, QRect(8, 175, 770, 17));
    EXPECT_EQ(l.edit, QRect(60, 70, 706 + 4 - 24 - 6, 21));
    EXPECT_EQ(l.btn2, QRect(703, 206, 75, 25));
    EXPECT_EQ(l.btn1, QRect(618, 206, 75, 25));

    // A caption that fits leaves the width to the text; without the eye the
    // edit is 4 wider than the label.
    content.checkBoxCaptionWidth = 100;
    content.eyeButton = false;
    const CustomBoxLayout fits = LayoutCustomBox(boxShape(), content);
    EXPECT_EQ(fits.form.width(), 685);
    EXPECT_EQ(fits.edit.width(), fits.label.width() + 4);
}
