// The program's dialogs behind the task editor's destination openers.
#include "remote/ui/NetBrowseFrm.h"
#include "taskeditor/ui/SelectFolderFrm.h"
#include "taskeditor/ui/TaskFormOpeners.h"

#include <QLineEdit>

// Runs the local folder dialog modally, and any outcome but Accepted becomes nullopt. The inputs
// are set before exec because the dialog works from them while it is open.
std::optional<TStoragePath> OpenDestinationFolderDialog(QWidget *parent, const TDestinationFolderCall &call)
{
    TSelectFolderForm form(parent);
    form.setWindowTitle(call.Caption.trimmed());
    form.selectedPath_in = call.Preset;
    form.autoBrowse_in = false;
    form.offer_dop_in.clear();
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    TStoragePath out = form.selectedPath_out;
    // The path is marked local here, whatever type the form left in it, so callers need not check.
    out.TypePath = ckLocal;
    return out;
}

std::optional<TRemoteFolderChoice> OpenRemoteFolderBrowser(QWidget *parent, const TRemoteFolderCall &call)
{
    TNetBrowseForm form(parent);
    form.DataType_in = quint8(call.Kind);
    form.SelectedConnection = call.SelectedConnection;
    form.rootFolder_in.clear();
    form.rootType = otFolder;
    form.IsShowFiles_in = false;
    form.IsConnectionEditable_in = true;
    form.ReferrerFrom_in = 2;
    form.edPathManual->setText(call.PathManual);
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    // The kind is read back from the form after exec rather than taken from the call, so the
    // caller gets the one the form ended with.
    return TRemoteFolderChoice{form.DataType_in, form.ResultPath(), form.SelectedConnection};
}
