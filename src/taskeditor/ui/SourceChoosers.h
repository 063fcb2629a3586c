#pragma once
#include "foundation/stored/StoredTexts.h"

#include <QString>
#include <functional>

class QWidget;

// The two choosers the source dialogs open: the local source chooser
// (TBrowseForm) and the remote folder browser (TNetBrowseForm). Each call
// site fills a request; a false result is Cancel. A test that drives the
// dialog around a chooser may put its own chooser in place.

struct TLocalChooserRequest {
    QString Title;
    QString RootFolder_in;   // set: exclusion mode, only the tree under this folder
    QString selectedPath_in;
    bool isShowFiles_in = false;
    bool CheckSupport_in = false;
    QString AccessParam_in;
};

struct TRemoteChooserRequest {
    QString Title;
    QString rootFolder_in;
    int rootType = 1;
    quint8 DataType_in = 0;
    QString SelectedConnection;
    bool IsShowFiles_in = false;
    bool CheckBoxes = false;
    bool IsConnectionEditable_in = false;
    int ReferrerFrom_in = 0;
};

// picked: the checked objects (or the one chosen), each with FullPath and ObjectType.
using LocalSourceChooser = std::function<bool(QWidget *, const TLocalChooserRequest &, TMassSourceData &picked)>;
using RemoteSourceChooser = std::function<bool(QWidget *, const TRemoteChooserRequest &, TMassSourceData &picked)>;

bool ChooseLocalSources(QWidget *parent, const TLocalChooserRequest &request, TMassSourceData &picked);
bool ChooseRemoteSources(QWidget *parent, const TRemoteChooserRequest &request, TMassSourceData &picked);
// One folder picked in the local chooser, which starts at `start`; both in
// the program's path form. Empty when cancelled.
QString ChooseLocalFolder(QWidget *parent, const QString &title, const QString &start);
// An empty chooser restores the program's own.
void SetLocalSourceChooser(LocalSourceChooser chooser);
void SetRemoteSourceChooser(RemoteSourceChooser chooser);
