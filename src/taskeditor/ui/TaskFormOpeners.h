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

struct TTaskFormOpeners {
    // The local chooser (files shown, support checked) with its title.
    std::function<std::optional<TMassSourceData>(QWidget *parent, const QString &title)> ChooseLocalSources;
    std::function<std::optional<TRemoteSourceChoice>(QWidget *parent, const TRemoteSourceCall &call)> ChooseRemoteSources;
    // The properties of one local object (path editable and selectable).
    std::function<std::optional<TSourceData>(QWidget *parent, const TSourceData &sd)> LocalProperties;
    std::function<std::optional<TRemotePropertiesResult>(QWidget *parent, const TRemotePropertiesCall &call)>
        RemoteProperties;
};

// The program's openers; tests swap in their own and put these back.
TTaskFormOpeners &TaskFormOpeners();
