/*
 * Gathers independent helpers for focus, combo boxes, password fields and actions. The combo
 * functions share one convention: an item's value text lies under Qt::UserRole. ShowPwdClick
 * toggles the masking that MaskWithAsterisks starts, and returns the focus to the field through
 * SetFocusQK.
 */
#include "ui/ControlHelpers.h"

#include "foundation/diagnostics/ExceptionHandler.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/system/Launch.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QWidget>
#include <exception>

namespace {

constexpr int kComboValueRole = Qt::UserRole;
// The room the drop-down list leaves beside its widest item.
constexpr int kDropdownExtraWidth = 15;

bool canTakeFocus(const QWidget *control)
{
    // The walk does not stop at the control's own window: for a dialog it goes on to the parent
    // window, so a hidden or disabled owner also gives false.
    for (const QWidget *w = control; w; w = w->parentWidget())
        if (!w->isVisible() || !w->isEnabled())
            return false;
    return true;
}

}  // namespace

int MyScale(int value, const QWidget *)
{
    return MyScale(value, kBaseDpi);
}

bool SetFocusQK(QWidget *control)
{
    if (!control)
        return false;
    try {
        if (!canTakeFocus(control))
            return false;
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("  SetFocusQK exception1, c.Name=%1, %2")
                     .arg(control->objectName(), QString::fromLocal8Bit(e.what())));
        return false;
    }
    try {
        control->setFocus(Qt::OtherFocusReason);
        return true;
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("  SetFocusQK exception2, c.Name=%1, %2")
                     .arg(control->objectName(), QString::fromLocal8Bit(e.what())));
        return false;
    }
}

void AddItemStringObj_InCombo(QComboBox *combo, const QString &text, const QString &value)
{
    // addItem stores its second argument under Qt::UserRole, which is kComboValueRole, so the
    // functions below find it there.
    combo->addItem(text, value);
}

QString GetStringObj_InCombo(const QComboBox *combo, int index)
{
    Q_ASSERT(index >= 0);
    return combo->itemData(index, kComboValueRole).toString();
}

void SelectItem_InCombo(QComboBox *combo, const QString &value)
{
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant data = combo->itemData(i, kComboValueRole);
        // An invalid QVariant also converts to an empty string; the validity test keeps items
        // without a value from matching an empty one.
        if (!data.isValid() || data.toString() != value)
            continue;
        if (combo->currentIndex() != i) {
            const QSignalBlocker quiet(combo);
            combo->setCurrentIndex(i);
            combo->update();
        }
        return;
    }
}

void FreeStringObj_InCombo(QComboBox *combo)
{
    for (int i = 0; i < combo->count(); ++i)
        combo->setItemData(i, QVariant(), kComboValueRole);
}

void SetComboboxDropdownWidth(QComboBox *combo)
{
    const QFontMetrics metrics(combo->font());
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
    // With a combo 120 wide and a widest item of 180 the list gets at least 195; a combo 180 or
    // wider is left alone.
    if (widest > combo->width())
        combo->view()->setMinimumWidth(widest + MyScale(kDropdownExtraWidth, combo->window()));
}

void MaskWithAsterisks(QLineEdit *edit)
{
    // 42 is the character code of the asterisk. The call replaces a style sheet set earlier on the
    // field itself.
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edit->setEchoMode(QLineEdit::Password);
}

void ShowPwdClick(QLineEdit *edit, QAbstractButton *eyeButton, const QIcon &openEye, const QIcon &closedEye)
{
    // The echo mode is the only record of the state, so whoever masks the field must also set the
    // closed eye, or icon and text disagree from then on.
    if (edit->echoMode() == QLineEdit::Password) {
        edit->setEchoMode(QLineEdit::Normal);
        eyeButton->setIcon(openEye);
    } else {
        edit->setEchoMode(QLineEdit::Password);
        eyeButton->setIcon(closedEye);
    }
    SetFocusQK(edit);
    edit->setCursorPosition(static_cast<int>(edit->text().size()));
}

void RunHelp(const QString &address) { OpenURLInBrowser(address); }

QAction *NamedAction(QObject *parent, const char *name, const QString &caption, std::function<void()> command)
{
    auto *action = new QAction(caption, parent);
    action->setObjectName(QString::fromLatin1(name));
    // Being the parent does not make a menu show the action; it has to be added as well.
    if (auto *menu = qobject_cast<QMenu *>(parent))
        menu->addAction(action);
    if (command)
        QObject::connect(action, &QAction::triggered, action,
                         [parent, command = std::move(command)] { RunGuarded(parent, command); });
    return action;
}
