/*
 * Connects each remote connection kind with a function that runs its settings dialog.
 * RegisterRemoteConnectionDialogs enters these functions in a table; a later call builds the form
 * on the stack, fills its inputs and passes it to runConnectionForm, which returns Connection_out
 * on OK and nullopt on any other close.
 */
#include "remote/ui/RemoteConnectionDialogs.h"

#include "foundation/stored/StoredTexts.h"
#include "remote/ui/FTPSettingsFrm.h"
#include "remote/ui/SFTPSettingsFrm.h"
#include "remote/ui/WebDAVSettingsFrm.h"
#include "remote/ui/YandexDiskSettingsFrm.h"
#include "ui/ConnectionDialogs.h"

#include <QLabel>

namespace {

// Shows a prepared dialog modally with the call's note; the stored row on OK.
template <class Form>
std::optional<QString> runConnectionForm(Form &form, const ConnectionDialogCall &call)
{
    // Must come before exec: the SFTP form decides by this text, while it is being shown, whether
    // the note panel is visible.
    form.lblNote->setText(call.note);
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.Connection_out;
}

std::optional<QString> openFTP(const ConnectionDialogCall &call)
{
    TFTPSettingsForm form(call.parent);
    form.Connection_in = call.reference;
    return runConnectionForm(form, call);
}

std::optional<QString> openSFTP(const ConnectionDialogCall &call)
{
    TSFTPSettingsForm form(call.parent);
    form.Connection_in = call.reference;
    // With a value other than trDownload and trUpload the form's transfer heading names no
    // direction.
    form.TransferType_in = trUnknown;
    return runConnectionForm(form, call);
}

// A Yandex Disk row is never edited: the dialog obtains a new token.
std::optional<QString> openYandexDisk(const ConnectionDialogCall &call)
{
    TYandexDiskSettingsForm form(call.parent);
    return runConnectionForm(form, call);
}

std::optional<QString> openWebDAV(const ConnectionDialogCall &call)
{
    TWebDAVSettingsForm form(call.parent);
    form.Connection_in = call.reference;
    form.IsCloudMail_in = call.kind == ckCloudMail;
    return runConnectionForm(form, call);
}

} // namespace

void RegisterRemoteConnectionDialogs()
{
    RegisterConnectionDialog(ckFTP, openFTP);
    RegisterConnectionDialog(ckSFTP, openSFTP);
    RegisterConnectionDialog(ckYandex, openYandexDisk);
    RegisterConnectionDialog(ckWebDAV, openWebDAV);
    // Shares openWebDAV with ckWebDAV; call.kind tells the two apart there.
    RegisterConnectionDialog(ckCloudMail, openWebDAV);
}
