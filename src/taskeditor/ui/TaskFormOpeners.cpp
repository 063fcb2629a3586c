/*
 * Provides the four source dialogs of the task editor as plain functions and keeps them in one
 * table shared by the whole program. Each function copies its arguments into a form's input
 * fields, runs the form modally and returns its output, or nullopt unless it was accepted. The
 * task window looks up the table entry at each click, so a replaced entry is used from the next
 * click on.
 */
#include "taskeditor/ui/TaskFormOpeners.h"

#include "remote/ui/NetBrowseFrm.h"
#include "taskeditor/ui/NetObjectPropertiesFrm.h"
#include "taskeditor/ui/ObjectPropertiesFrm.h"
#include "taskeditor/ui/SourceChoosers.h"

namespace {

std::optional<TMassSourceData> taskChooseLocalSources(QWidget *parent, const QString &title)
{
    TLocalChooserRequest request;
    request.Title = title;
    request.isShowFiles_in = true;
    request.CheckSupport_in = true;
    TMassSourceData picked;
    if (!ChooseLocalSources(parent, request, picked))
        return std::nullopt;
    return picked;
}

// The remote browser is opened here rather than through ChooseRemoteSources:
// the task needs the connection the browser ended on, which may differ from
// the one preselected while the connection box is editable.
std::optional<TRemoteSourceChoice> taskChooseRemoteSources(QWidget *parent, const TRemoteSourceCall &call)
{
    TNetBrowseForm form(parent);
    form.DataType_in = quint8(call.Kind);
    form.SelectedConnection = call.SelectedConnection;
    form.rootType = otFolder;
    form.IsShowFiles_in = true;
    form.IsConnectionEditable_in = call.IsConnectionEditable;
    form.ReferrerFrom_in = 1;
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return TRemoteSourceChoice{form.SelectedConnection, form.CheckedObjects()};
}

std::optional<TSourceData> taskLocalProperties(QWidget *parent, const TSourceData &sd)
{
    TObjectPropertiesForm form(parent);
    form.isPathEditable_in = true;
    form.isPathSelectable_in = true;
    form.SD_in = sd;
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.SD_out;
}

// Returns the edited object together with the form's connection, so the caller can apply both in
// one step.
std::optional<TRemotePropertiesResult> taskRemoteProperties(QWidget *parent, const TRemotePropertiesCall &call)
{
    TNetObjectPropertiesForm form(parent);
    form.DataType_in = quint8(call.Kind);
    form.SD_in = call.SD;
    form.IsPathEditable_in = true;
    form.IsPathSelectable_in = call.IsPathSelectable;
    form.Connection_in = call.Connection;
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return TRemotePropertiesResult{form.SD_out, form.newConnection_out};
}

} // namespace

// Hands out a reference to one static table, built on the first call, so an entry assigned through
// it stays replaced until it is assigned again.
TTaskFormOpeners &TaskFormOpeners()
{
    // The initialisers go by position and must follow the member order of the struct. The two
    // destination members are not listed and keep their default functions.
    static TTaskFormOpeners openers{taskChooseLocalSources, taskChooseRemoteSources, taskLocalProperties,
                                    taskRemoteProperties};
    return openers;
}
