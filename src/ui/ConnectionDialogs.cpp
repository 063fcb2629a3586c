/*
 * Keeps a table from connection kind to dialog opener and opens dialogs through it.
 */
#include "ui/ConnectionDialogs.h"

#include "foundation/stored/StoredTexts.h"
#include "ui/SMTPSettingsFrm.h"

#include <QHash>
#include <QLabel>

namespace {

std::optional<QString> openSmtpDialog(const ConnectionDialogCall &call)
{
    TSMTPSettingsForm form(call.parent);
    form.Connection_in = call.reference;
    form.lblNote->setText(call.note);
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.Connection_out;
}

QHash<int, ConnectionDialogOpener> &connectionOpeners()
{
    // Built on the first call, so a registration made early in program start already finds the
    // table with its SMTP entry.
    static QHash<int, ConnectionDialogOpener> openers{{ckSMTP, openSmtpDialog}};
    return openers;
}

} // namespace

ConnectionDialogOpener RegisterConnectionDialog(int kind, ConnectionDialogOpener opener)
{
    // For an unknown kind value() gives an empty function; registering that again later removes
    // the entry, which restores the earlier state.
    ConnectionDialogOpener previous = connectionOpeners().value(kind);
    if (opener)
        connectionOpeners().insert(kind, std::move(opener));
    else
        connectionOpeners().remove(kind);
    return previous;
}

bool HasConnectionDialog(int kind) { return connectionOpeners().contains(kind); }

std::optional<QString> OpenConnectionDialog(const ConnectionDialogCall &call)
{
    // The opener is copied, so it stays valid if the table changes while its dialog is open.
    const ConnectionDialogOpener opener = connectionOpeners().value(call.kind);
    if (!opener)
        return std::nullopt;
    return opener(call);
}
