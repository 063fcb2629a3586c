/*
 * Supplies what schedule dialogs share: the OK and Cancel buttons, time pickers, translation and
 * help on F1. The constructor creates the buttons but lays out nothing, so the code building a
 * dialog has to place buttonRow() itself and call translate() once its controls exist.
 */
#include "taskeditor/ui/ScheduleDialog.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/Translate.h"
#include "ui/ControlHelpers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimeEdit>

TScheduleDialog::TScheduleDialog(QWidget *parent)
    : QDialog(parent), btnOK(new QPushButton(Tr(QStringLiteral("[810]OK")), this)),
      btnCancel(new QPushButton(Tr(QStringLiteral("[13]Отмена")), this))
{
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK->setDefault(true);
    // OK does not accept the dialog by itself; that is left to okClicked.
    connect(btnOK, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QTimeEdit *TScheduleDialog::NewTimePicker(QWidget *parent, const QString &name)
{
    auto *edit = new QTimeEdit(parent);
    edit->setObjectName(name);
    const QString format = LGetTimeFormat_forControls();
    // An empty system format falls back to 24 hours, such as 17:05.
    edit->setDisplayFormat(format.isEmpty() ? QStringLiteral("HH:mm") : format);
    return edit;
}

QHBoxLayout *TScheduleDialog::buttonRow()
{
    // The row has no parent yet; the layout it is added to takes ownership.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnOK);
    row->addWidget(btnCancel);
    return row;
}

void TScheduleDialog::translate()
{
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
}

void TScheduleDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        RunHelp(HelpPageAddress(QStringLiteral("[189]")));
        // F1 ends here; other keys go on to QDialog, which handles Esc and Enter.
        return;
    }
    QDialog::keyPressEvent(event);
}
