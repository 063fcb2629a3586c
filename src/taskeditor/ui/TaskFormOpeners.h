#pragma once
#include <QString>
#include <functional>
#include <optional>

#include "foundation/stored/StoredTexts.h"

class QWidget;

// The dialogs the task editor opens for its source list, each behind one
// replaceable function so that tests answer them and later windows plug
// theirs in. An empty function, or an empty result, is Cancel.
struct TRemoteSourceChoice {
    QString Connection;       // "@" + id + ";" the browser ended on
    TMassSourceData Objects;  // the ticked objects whose parent is not ticked
};
struct TRemoteSourceCall {
    int Kind = 0;
    QString SelectedConnection;
    bool IsConnectionEditable = false;
};
struct TRemotePropertiesCall {
    int Kind = 0;
    TSourceData SD;
    bool IsPathSelectable = true;
    QString Connection;
};
struct TRemotePropertiesResult {
    TSourceData SD;
    QString NewConnection;
};

// ---- destinations
// The local folder dialog of a destination: its caption and preset folder.
struct TDestinationFolderCall {
    QString Caption;
    TStoragePath Preset;
};
// The remote folder browser of a destination (folders only, connection editable).
struct TRemoteFolderCall {
    int Kind = 0;
    QString SelectedConnection;
    QString PathManual; // the manual path box's preset
};
struct TRemoteFolderChoice {
    int Kind = 0;       // the browser's kind
    QString Path;       // the manual path when ticked, else the focused folder's
    QString Connection; // "@" + id + ";" the browser ended on
};
std::optional<TStoragePath> OpenDestinationFolderDialog(QWidget *parent, const TDestinationFolderCall &call);
std::optional<TRemoteFolderChoice> OpenRemoteFolderBrowser(QWidget *parent, const TRemoteFolderCall &call);

struct TTaskFormOpeners {
    // The local chooser (files shown, support checked) with its title.
    std::function<std::optional<TMassSourceData>(QWidget *parent, const QString &title)> ChooseLocalSources;
    std::function<std::optional<TRemoteSourceChoice>(QWidget *parent, const TRemoteSourceCall &call)> ChooseRemoteSources;
    // The properties of one local object (path editable and selectable).
    std::function<std::optional<TSourceData>(QWidget *parent, const TSourceData &sd)> LocalProperties;
    std::function<std::optional<TRemotePropertiesResult>(QWidget *parent, const TRemotePropertiesCall &call)>
        RemoteProperties;
    // Destinations.
    std::function<std::optional<TStoragePath>(QWidget *parent, const TDestinationFolderCall &call)>
        ChooseDestinationFolder = OpenDestinationFolderDialog;
    std::function<std::optional<TRemoteFolderChoice>(QWidget *parent, const TRemoteFolderCall &call)>
        ChooseRemoteFolder = OpenRemoteFolderBrowser;
};

// The program's openers; tests swap in their own and put these back.
TTaskFormOpeners &TaskFormOpeners();
