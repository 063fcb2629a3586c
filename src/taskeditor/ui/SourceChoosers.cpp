/*
 * Opens a modal picker for local or remote sources, fills it from a request struct and copies the
 * accepted choice into the caller's list. Both Choose...Sources calls clear that list, then use a
 * replacement chooser if one is set, or else the built-in dialog. ChooseLocalFolder goes through
 * the same local route, so a replacement serves it too. The replacements are shared by the whole
 * process and stay in force until set again.
 */
#include "taskeditor/ui/SourceChoosers.h"

#include "remote/ui/NetBrowseFrm.h"
#include "taskeditor/ui/BrowseFrm.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

namespace {

LocalSourceChooser &localChooser()
{
    // Built on first call, so a setter may run during another unit's static initialisation; the
    // returned reference lets the setter assign in place.
    static LocalSourceChooser chooser;
    return chooser;
}

RemoteSourceChooser &remoteChooser()
{
    static RemoteSourceChooser chooser;
    return chooser;
}

bool browseLocal(QWidget *parent, const TLocalChooserRequest &request, TMassSourceData &picked)
{
    TBrowseForm form(parent);
    form.selectedPath_in = request.selectedPath_in;
    form.RootFolder_in = request.RootFolder_in;
    form.isShowFiles_in = request.isShowFiles_in;
    form.CheckSupport_in = request.CheckSupport_in;
    form.AccessParam_in = request.AccessParam_in;
    form.lblTitle->setText(request.Title);
    if (!request.RootFolder_in.isEmpty()) {
        // Exclusions: the root is fixed, shown above the tree; no page buttons, no path box.
        form.pnlPathLocal->show();
        form.pnlPathNetwork->show();
        form.edRootPathLocal->setText(request.RootFolder_in);
        form.edRootPathNetwork->setText(request.RootFolder_in);
        form.pnlButtons->hide();
        form.pnlTop->hide();
    }
    form.Init();
    if (form.exec() != QDialog::Accepted)
        return false;
    picked = form.SourceDataMass_out;
    return true;
}

bool browseRemote(QWidget *parent, const TRemoteChooserRequest &request, TMassSourceData &picked)
{
    TNetBrowseForm form(parent);
    form.DataType_in = request.DataType_in;
    form.ReferrerFrom_in = quint8(request.ReferrerFrom_in);
    form.SelectedConnection = request.SelectedConnection;
    form.rootFolder_in = request.rootFolder_in;
    form.rootType = quint8(request.rootType);
    form.IsShowFiles_in = request.IsShowFiles_in;
    form.IsConnectionEditable_in = request.IsConnectionEditable_in;
    form.SetCheckBoxes(request.CheckBoxes);
    // An empty title keeps the dialog's own caption, whereas browseLocal sets whatever the request
    // holds.
    if (!request.Title.isEmpty())
        form.lblTitle->setText(request.Title);
    if (form.exec() != QDialog::Accepted)
        return false;
    // With check boxes the answer is the checked set; otherwise it is the focused object. OK with
    // nothing focused still returns true with an empty list, so callers must test both.
    if (request.CheckBoxes) {
        picked = form.CheckedObjects();
        return true;
    }
    TSourceData focused;
    if (form.FocusedObject(focused))
        picked << focused;
    return true;
}

} // namespace

bool ChooseLocalSources(QWidget *parent, const TLocalChooserRequest &request, TMassSourceData &picked)
{
    picked.clear();
    if (localChooser())
        return localChooser()(parent, request, picked);
    return browseLocal(parent, request, picked);
}

bool ChooseRemoteSources(QWidget *parent, const TRemoteChooserRequest &request, TMassSourceData &picked)
{
    picked.clear();
    if (remoteChooser())
        return remoteChooser()(parent, request, picked);
    return browseRemote(parent, request, picked);
}

QString ChooseLocalFolder(QWidget *parent, const QString &title, const QString &start)
{
    TLocalChooserRequest request;
    request.Title = title;
    request.selectedPath_in = start;
    TMassSourceData picked;
    // first() needs a non-empty list, so OK without a choice is treated like Cancel.
    if (!ChooseLocalSources(parent, request, picked) || picked.isEmpty())
        return QString();
    return picked.first().FullPath;
}

void SetLocalSourceChooser(LocalSourceChooser chooser) { localChooser() = std::move(chooser); }
void SetRemoteSourceChooser(RemoteSourceChooser chooser) { remoteChooser() = std::move(chooser); }
