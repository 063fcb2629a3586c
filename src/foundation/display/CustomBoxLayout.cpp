/*
 * Chooses the buttons of a message box and computes where its parts go. LayoutCustomBox first
 * measures how far the group box and label stay from the form's edges as built, then settles the
 * form's size step by step, and only then places the rectangles. Growing the form stretches both
 * boxes unless the same amount is added to their bottom gaps, which is how room opens below them.
 */
#include "foundation/display/CustomBoxLayout.h"

#include "foundation/text/Translate.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// The room a text needs beyond its measured size.
constexpr int kBoxTextSlack = 5;
// How much taller the form gets when the group box is lower than its icon.
constexpr int kBoxIconGrowth = 15;
constexpr int kBoxCheckBoxRoom = 30;
constexpr int kBoxCheckBoxGap = 6;
// A check box caption wider than the group box less this widens the form.
constexpr int kBoxCheckCaptionInset = 20;
constexpr int kBoxCheckCaptionExtra = 70;
constexpr int kBoxEditExtraWidth = 4;
constexpr int kBoxEyeButtonGap = 6;

// The distances of a rectangle's right and bottom edges to the form's.
struct EdgeGaps {
    int right = 0, bottom = 0;
};

EdgeGaps gapsOf(const QRect &r, const QSize &form)
{
    return {form.width() - (r.x() + r.width()), form.height() - (r.y() + r.height())};
}

// A rectangle whose right and bottom edges follow the form's.
QRect following(const QRect &r, const EdgeGaps &gaps, const QSize &form)
{
    // Left and top stay fixed while width and height absorb the form's change: x 10 with a right
    // gap of 10 is 280 wide in a form of 300 and 380 wide in one of 400.
    return QRect(r.x(), r.y(), form.width() - r.x() - gaps.right, form.height() - r.y() - gaps.bottom);
}

}  // namespace

CustomBoxButtons CustomBoxButtonSet(int buttons)
{
    const CustomBoxButton ok{QStringLiteral("[810]ОК"), 1};
    switch (buttons) {
    case 0:
    case 1:
    case 2:
    case 5:
        return {{ok}, 600};
    case 3:
        return {{{QStringLiteral("[719]Да"), 6}, {QStringLiteral("[722]Нет"), 7}}, 600};
    case 4:
        return {{ok, {QStringLiteral("[13]Отмена"), kCustomBoxClosedResult}}, 450};
    default:
        return {{{QStringLiteral("OK"), 1}}, 600};
    }
}

QString CustomBoxButtonCaption(const CustomBoxButton &button, const QString &lang)
{
    // Without an engine only the leading number is cut off, so "[719]Да" becomes "Да".
    if (TranslationEngine())
        return Tr(button.text, lang);
    static const QRegularExpression number(QStringLiteral("^\\[\\d+\\]"));
    return QString(button.text).remove(number);
}

int CustomBoxTextWidth(int naturalTextWidth, int maxTextWidth)
{
    return std::min(naturalTextWidth, maxTextWidth);
}

CustomBoxLayout LayoutCustomBox(const CustomBoxShape &shape, const CustomBoxContent &content)
{
    // Taken from the form as built; the later steps change the bottom gaps but never measure them
    // again.
    EdgeGaps groupGaps = gapsOf(shape.groupBox, shape.form);
    EdgeGaps labelGaps = gapsOf(shape.label, shape.form);

    CustomBoxLayout out;
    // Form size less label size is the margin around the text. A form 400 wide with a label of 300
    // and a text of 200 becomes 200 + 400 - 300 + 5 = 305 wide.
    out.form = QSize(content.text.width() + shape.form.width() - shape.label.width() + kBoxTextSlack,
                     content.text.height() + shape.form.height() - shape.label.height() + kBoxTextSlack);
    // Only the height matters here, so the test can run before the width is final.
    if (following(shape.groupBox, groupGaps, out.form).height() < shape.iconHeight + 2 * shape.iconTop)
        out.form.rheight() += kBoxIconGrowth;
    // The minimum comes before the check box step, which compares its caption with the group box
    // of the widened form.
    out.form.setWidth(std::max(out.form.width(), kCustomBoxMinWidth));

    if (content.checkBox) {
        // The room goes below the group box, which keeps its height.
        out.form.rheight() += kBoxCheckBoxRoom;
        // The gaps grow by as much as the form did, so both boxes keep their heights and the new
        // room lies under the group box.
        groupGaps.bottom += kBoxCheckBoxRoom;
        labelGaps.bottom += kBoxCheckBoxRoom;
        // A caption of 300 with the group box at x 10 makes the form 300 + 20 + 70 = 390 wide,
        // once it exceeds the group box width less 20.
        const int groupWidth = following(shape.groupBox, groupGaps, out.form).width();
        if (content.checkBoxCaptionWidth > groupWidth - kBoxCheckCaptionInset)
            out.form.setWidth(content.checkBoxCaptionWidth + 2 * shape.groupBox.x() + kBoxCheckCaptionExtra);
    }
    if (content.edit) {
        // The group box grows by the edit, the text label keeps its height.
        out.form.rheight() += shape.editHeight;
        // The group gap is left alone, so the group box takes the extra height and the edit fits
        // inside it under the label.
        labelGaps.bottom += shape.editHeight;
    }

    // The form's size must be final from here on, since every rectangle below depends on it.
    out.groupBox = following(shape.groupBox, groupGaps, out.form);
    out.label = following(shape.label, labelGaps, out.form);
    if (content.checkBox)
        out.checkBox = QRect(out.groupBox.x(), out.groupBox.y() + out.groupBox.height() + kBoxCheckBoxGap,
                             out.groupBox.width(), shape.checkBoxHeight);
    if (content.edit) {
        // With a label 300 wide and an eye button of 24, the edit gets 304 - 30 = 274; the button
        // starts 6 further on and ends where the edit alone would have ended.
        int width = out.label.width() + kBoxEditExtraWidth;
        if (content.eyeButton)
            width -= shape.eyeButtonWidth + kBoxEyeButtonGap;
        out.edit = QRect(out.label.x(), out.label.y() + out.label.height(), width, shape.editHeight);
        if (content.eyeButton)
            out.eyeButton = QRect(out.edit.x() + out.edit.width() + kBoxEyeButtonGap, out.edit.y(),
                                  shape.eyeButtonWidth, shape.editHeight);
    }

    const int groupRight = out.groupBox.x() + out.groupBox.width();
    // Keeps the distance from the button's top to the form's bottom: top 160 in a form 200 high
    // becomes 210 in one of 250. Both buttons use the top of btn1.
    const int buttonTop = out.form.height() - (shape.form.height() - shape.btn1.y());
    if (content.twoButtons) {
        // The second button is placed first, at the right edge, and the first is set to its left
        // with the spacing of the form as built.
        const int spacing = shape.btn2.x() - (shape.btn1.x() + shape.btn1.width());
        out.btn2 = QRect(groupRight - shape.btn2.width(), buttonTop, shape.btn2.width(), shape.btn2.height());
        out.btn1 = QRect(out.btn2.x() - spacing - shape.btn1.width(), buttonTop, shape.btn1.width(),
                         shape.btn1.height());
    } else {
        out.btn1 = QRect(groupRight - shape.btn1.width(), buttonTop, shape.btn1.width(), shape.btn1.height());
    }
    return out;
}
