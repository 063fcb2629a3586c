// Focusing, value-carrying combo boxes and the scaling of sizes for a form.
#include "support/QtPrinters.h"
#include "support/TestShots.h"
#include "ui/ControlHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A small form for the tests. window comes first because the initialisers of the other members use
// it as parent; the widgets belong to it through Qt's parent links and go when it is destroyed, so
// nothing here deletes them.
struct HelperForm {
    QWidget window;
    QGroupBox *panel = new QGroupBox(QStringLiteral("Panel"), &window);
    QLineEdit *edInPanel = new QLineEdit(panel);
    QLineEdit *edName = new QLineEdit(&window);
    QComboBox *cbConnection = new QComboBox(&window);

    HelperForm()
    {
        window.setObjectName(QStringLiteral("THelperForm"));
        edInPanel->setObjectName(QStringLiteral("edInPanel"));
        edName->setObjectName(QStringLiteral("edName"));
        (new QVBoxLayout(panel))->addWidget(edInPanel);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(panel);
        layout->addWidget(edName);
        layout->addWidget(cbConnection);
        // Narrow on purpose: the long item of the combo test must not fit, or the width of the
        // drop-down list would prove nothing.
        cbConnection->setFixedWidth(120);
        window.resize(260, 160);
    }
};

}  // namespace

TEST(ControlHelpers, MyScaleOfAFormIsDeviceIndependent)
{
    QWidget form;
    // A size comes back unchanged, 26 for 26, both for a form and for a null pointer.
    EXPECT_EQ(MyScale(26, &form), 26);
    EXPECT_EQ(MyScale(26, nullptr), 26);
}

TEST(ControlHelpers, SetFocusQKOnlyOnVisibleEnabledControls)
{
    HelperForm f;
    EXPECT_FALSE(SetFocusQK(nullptr));
    EXPECT_FALSE(SetFocusQK(f.edName));  // the form is not shown yet
    f.window.show();
    // A widget has the focus only while its window is active, so the window is shown and activated
    // before hasFocus() is checked.
    f.window.activateWindow();
    QApplication::setActiveWindow(&f.window);

    EXPECT_TRUE(SetFocusQK(f.edName));
    EXPECT_TRUE(f.edName->hasFocus());

    // The field itself is not hidden, but a hidden parent makes it invisible. The refused call
    // must also leave the focus on edName.
    f.panel->hide();
    EXPECT_FALSE(SetFocusQK(f.edInPanel));
    EXPECT_TRUE(f.edName->hasFocus());
    f.panel->show();
    // Disabling works the same way: the field is disabled through its panel, and becomes usable
    // again with it.
    f.panel->setEnabled(false);
    EXPECT_FALSE(SetFocusQK(f.edInPanel));
    f.panel->setEnabled(true);
    EXPECT_TRUE(SetFocusQK(f.edInPanel));
    EXPECT_TRUE(f.edInPanel->hasFocus());
}

TEST(ControlHelpers, ComboItemsCarryValues)
{
    HelperForm f;
    QComboBox *cb = f.cbConnection;
    // The text is shown and the value travels with the item. Two items share "@7;" so that the
    // search below has more than one match to choose from.
    AddItemStringObj_InCombo(cb, QStringLiteral("Home server"), QStringLiteral("@3;"));
    AddItemStringObj_InCombo(cb, QStringLiteral("Office server (a much longer name than the combo)"),
                             QStringLiteral("@7;"));
    AddItemStringObj_InCombo(cb, QStringLiteral("Office again"), QStringLiteral("@7;"));
    EXPECT_EQ(GetStringObj_InCombo(cb, 1), QStringLiteral("@7;"));
    // There are three items, so index 5 is out of range and gives an empty string.
    EXPECT_EQ(GetStringObj_InCombo(cb, 5), QString());

    // The spy is created after the items are added, because the first item put into an empty combo
    // box becomes current and would be counted.
    QSignalSpy changed(cb, &QComboBox::currentIndexChanged);
    SelectItem_InCombo(cb, QStringLiteral("@7;"));
    EXPECT_EQ(cb->currentIndex(), 1);  // the first match
    // A value that no item carries leaves the selection alone instead of clearing it.
    SelectItem_InCombo(cb, QStringLiteral("@9;"));
    EXPECT_EQ(cb->currentIndex(), 1);
    // The index did move from 0 to 1, yet no signal was sent: selecting by value must not look
    // like a choice made by the user.
    EXPECT_EQ(changed.count(), 0);

    SetComboboxDropdownWidth(cb);
    // Item 1 has the longest text. The list gets that width in the combo's own font plus 15,
    // whatever the width of the combo itself.
    const int widest = QFontMetrics(cb->font()).horizontalAdvance(cb->itemText(1));
    EXPECT_EQ(cb->view()->minimumWidth(), widest + 15);

    f.window.show();
    EXPECT_TRUE(SaveTestShot(&f.window, QStringLiteral("THelperForm")));

    // Only the values are dropped; the items stay, so the count is still 3 while the value reads
    // as empty.
    FreeStringObj_InCombo(cb);
    EXPECT_EQ(GetStringObj_InCombo(cb, 1), QString());
    EXPECT_EQ(cb->count(), 3);
}

TEST(ControlHelpers, EyeButtonTogglesMasking)
{
    HelperForm f;
    auto *eye = new QToolButton(&f.window);
    // Copies of a QIcon share one cache key and separately made icons have different ones, so
    // comparing keys tells which of the two the button holds.
    auto icon = [](Qt::GlobalColor colour) {
        QPixmap p(16, 16);
        p.fill(colour);
        return QIcon(p);
    };
    const QIcon openEye = icon(Qt::green), closedEye = icon(Qt::red);
    f.edName->setEchoMode(QLineEdit::Password);
    f.edName->setText(QStringLiteral("secret"));
    // setText leaves the cursor at the end. It is moved to the start so that position 6, the
    // length of "secret", can only come from ShowPwdClick.
    f.edName->setCursorPosition(0);
    f.window.show();
    QApplication::setActiveWindow(&f.window);

    ShowPwdClick(f.edName, eye, openEye, closedEye);
    EXPECT_EQ(f.edName->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->icon().cacheKey(), openEye.cacheKey());
    EXPECT_TRUE(f.edName->hasFocus());
    EXPECT_EQ(f.edName->cursorPosition(), 6);

    // The same call switches back, judging by the field's present echo mode: no separate state is
    // passed in.
    ShowPwdClick(f.edName, eye, openEye, closedEye);
    EXPECT_EQ(f.edName->echoMode(), QLineEdit::Password);
    EXPECT_EQ(eye->icon().cacheKey(), closedEye.cacheKey());
}
