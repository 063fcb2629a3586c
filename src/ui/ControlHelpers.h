#pragma once
#include "foundation/display/Scaling.h"

#include <QString>
#include <functional>

class QAction;
class QObject;

class QComboBox;
class QIcon;
class QLineEdit;
class QAbstractButton;
class QWidget;

// Scales a size written for 96 DPI for a form. Qt widget sizes are device
// independent (Qt scales them to the screen itself), so a form counts as 96 DPI.
int MyScale(int value, const QWidget *form);

// Focuses the control when it and all its parents are visible and enabled.
// Returns false for no control, a hidden or disabled one, or a failure
// (traced as "  SetFocusQK exception1/2, c.Name=...").
bool SetFocusQK(QWidget *control);

// The help key: opens a help page (a translated message's address) in the
// default browser.
void RunHelp(const QString &address);

// Combo boxes whose items carry a value text besides the shown text.
void AddItemStringObj_InCombo(QComboBox *combo, const QString &text, const QString &value);
// The value of the item; empty for an index out of range (a negative one is
// a programming error).
QString GetStringObj_InCombo(const QComboBox *combo, int index);
// Selects the first item with the value, without the combo's change
// signals; nothing when none matches or it is selected already.
void SelectItem_InCombo(QComboBox *combo, const QString &value);
// Drops the values of all items.
void FreeStringObj_InCombo(QComboBox *combo);
// Widens the drop-down list to the widest item (+ 15) when the combo is narrower.
void SetComboboxDropdownWidth(QComboBox *combo);

// Masks a password field's text with "*" (the style's own mask character
// otherwise) and starts it masked.
void MaskWithAsterisks(QLineEdit *edit);

// The eye button of a password field: a masked text is shown plainly and
// the button shows the open eye; a plain one is masked again with the
// closed eye. Then the field is focused with the caret after the text.
void ShowPwdClick(QLineEdit *edit, QAbstractButton *eyeButton, const QIcon &openEye, const QIcon &closedEye);

// An action named as the window's code names it ("actRun", "ItemTrayOpen").
// Its trigger runs command (when given), whose errors go to the global
// exception handler. The parent owns it; a menu given as the parent also
// shows it.
QAction *NamedAction(QObject *parent, const char *name, const QString &caption, std::function<void()> command = {});
