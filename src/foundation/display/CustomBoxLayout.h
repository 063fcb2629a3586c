#pragma once
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

// What the program's own message box shows and how it is sized, without
// the form: the buttons of each button set and the arithmetic that fits the
// form to its text, icon, check box and input field. Sizes are pixels at
// 96 DPI.

struct CustomBoxButton {
    QString text;  // untranslated, "[n]..."
    int result = 1;
};

struct CustomBoxButtons {
    QList<CustomBoxButton> buttons;  // one or two
    int maxTextWidth = 600;          // where the text wraps
};

// The result of a box closed other than by a button.
inline constexpr int kCustomBoxClosedResult = 2;
inline constexpr int kCustomBoxMinWidth = 300;

// Button sets 0, 1, 2 and 5: OK (1); 3: Yes (6) and No (7); 4: OK (1) and
// Cancel (2), wrapping at 450. Any other set has one plain "OK" button.
// The sets hold also before the translation engine exists, so that a
// yes/no question always offers Yes and No.
CustomBoxButtons CustomBoxButtonSet(int buttons);

// The caption of a button in the language (see Tr); without a translation
// engine the built-in text without its number.
QString CustomBoxButtonCaption(const CustomBoxButton &button, const QString &lang);

// The form as built, before it is fitted. The group box follows the form's
// size on all sides, the text label follows the group box, the buttons keep
// their distance to the form's right and bottom edges. Rectangles are in
// form coordinates.
struct CustomBoxShape {
    QSize form;
    QRect groupBox;
    QRect label;           // where the text label is, after the icon was placed or left out
    int iconHeight = 0;    // 0 without an icon
    int iconTop = 0;       // the icon's top margin in the group box
    QRect btn1, btn2;
    int checkBoxHeight = 0;
    int editHeight = 0;
    int eyeButtonWidth = 0;
};

// What the box holds this time.
struct CustomBoxContent {
    QSize text;                   // the text measured at its width (see CustomBoxTextWidth)
    bool twoButtons = false;
    bool checkBox = false;
    int checkBoxCaptionWidth = 0;
    bool edit = false;
    bool eyeButton = false;
};

struct CustomBoxLayout {
    QSize form;
    QRect groupBox, label, btn1, btn2, checkBox, edit, eyeButton;
};

// The width at which the text is laid out: its own width when narrower than
// the wrap width, else the wrap width.
int CustomBoxTextWidth(int naturalTextWidth, int maxTextWidth);

// Fits the form: to the text (+ 5 beyond the label's margins), 15 higher
// when the group box is lower than the icon with its margins, at least 300
// wide; 30 higher with a check box, which sits 6 below the group box across
// its width and widens the form to its caption; higher by the edit's height
// with an input field below the text, 4 wider than the label, less the eye
// button and 6 when that is shown; the buttons end at the group box's right
// edge, two of them keeping their spacing.
CustomBoxLayout LayoutCustomBox(const CustomBoxShape &shape, const CustomBoxContent &content);
