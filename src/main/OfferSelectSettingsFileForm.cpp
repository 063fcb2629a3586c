/*
 * Lets the user import an earlier settings file, skip the import or cancel, and reduces the answer
 * to whether start-up may go on. In the dialog, selectTid gets a path from the chooser, converts
 * it and imports the file, then accepts or rejects by the result. Skip also accepts, so an
 * accepted dialog does not prove that something was imported. The message-box path only asks: it
 * imports nothing.
 */
#include "main/OfferSelectSettingsFileForm.h"
#include "catalogue/stores/SettingsImport.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/i18n/Language.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString localeTr(const QString &text) { return Tr(text, GetLocaleLanguage(false)); }

// Shared by the button and the quoted name in the text above it, so the two match.
QString importCaption() { return localeTr(QStringLiteral("[1204]Импорт настроек ...")); }

// "Name|*.tid" as a file dialog's filter "Name (*.tid)".
QString dialogFilter(const QString &filter)
{
    // For "Name|*.tid" the bar is at 4: left(4) gives the name and mid(5) the pattern. Text
    // without a bar is returned unchanged.
    const int bar = filter.indexOf(QLatin1Char('|'));
    return bar < 0 ? filter : filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + QLatin1Char(')');
}

// Has the signature of FileChooser, as the constructor installs it as the default. Cancelling the
// dialog returns an empty string.
QString chooseWithFileDialog(QWidget *owner, const QString &title, const QString &filter)
{
    return QFileDialog::getOpenFileName(owner, title, QStringLiteral("/"), filter, nullptr, QFileDialog::ReadOnly);
}

} // namespace

TOfferSelectSettingsFileForm::TOfferSelectSettingsFileForm(QWidget *parent)
    : QDialog(parent), chooser_(chooseWithFileDialog)
{
    setObjectName(QStringLiteral("OfferSelectSettingsFileForm"));
    setWindowTitle(GV.AppName);
    lblText = new QLabel(Format(localeTr(QStringLiteral("[1202]Внимание! Если у вас есть настроенные задания в "
                                                        "предыдущей версии вы можете импортировать ... \"%s\".")),
                                importCaption()),
                         this);
    lblText->setWordWrap(true);
    btnSelectTid = new QPushButton(importCaption(), this);
    btnCancel = new QPushButton(localeTr(QStringLiteral("[13]Отмена")), this);
    btnSkip = new QPushButton(localeTr(QStringLiteral("[79]Пропустить")) + QStringLiteral(" >"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnSelectTid);
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnSkip);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblText);
    layout->addLayout(buttons);
    // Esc rejects the dialog (Cancel) as QDialog does by itself.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSkip, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSelectTid, &QPushButton::clicked, this, &TOfferSelectSettingsFileForm::selectTid);
    // Enter therefore skips the import.
    btnSkip->setDefault(true);
    resize(520, sizeHint().height());
}

void TOfferSelectSettingsFileForm::selectTid()
{
    const QString chosen = chooser_(this, localeTr(QStringLiteral("[1200]Укажите файл настроек \"VarnokBackup.tid\" от "
                                                                  "предыдущей версии")),
                                    dialogFilter(localeTr(QStringLiteral("[1201]Файл настроек|*.tid"))));
    // An abandoned choice leaves the dialog open, so the user can still choose again, skip or
    // cancel.
    if (chosen.isEmpty())
        return;
    const QString error = ImportSettingsFile(platform::FromHostPath(chosen));
    // A failed import ends the dialog as rejected after the error box, so OfferSelectSettingsFile
    // returns false; there is no second try here.
    if (!error.isEmpty()) {
        ErrorBox(error, GV.AppNameVer);
        reject();
        return;
    }
    accept();
}

bool OfferSelectSettingsFile()
{
    if (!qEnvironmentVariableIsEmpty("VARNOK_MSGBOX_LOG")) {
        BoxRequest request;
        request.kind = BoxKind::Request;
        request.caption = GV.AppName;
        // A temporary dialog, never shown, is built just to take the same wording from its label.
        request.text = TOfferSelectSettingsFileForm().lblText->text();
        request.buttonTexts = {importCaption(), localeTr(QStringLiteral("[79]Пропустить")) + QStringLiteral(" >"),
                               localeTr(QStringLiteral("[13]Отмена"))};
        // The answers are numbered in the order of buttonTexts, so the second is Skip. The import
        // answer gives false here too.
        return ShowBox(request).result == kRequestSecond;
    }
    TOfferSelectSettingsFileForm form;
    return form.exec() == QDialog::Accepted;
}
