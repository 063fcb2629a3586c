#pragma once
#include "foundation/stored/StoredTexts.h"

#include <QString>

// The state behind the folder dialog with credentials (TSelectFolderForm):
// one local or network folder with an optional login and password for a
// UNC path. The form binds its edits to Path, Login and Password; tests
// drive it directly.
class TSelectFolderState {
public:
    // Where the form puts the focus after a refused action.
    enum class Focus { None, Path, Login };

    TStoragePath selectedPath_in;
    bool autoBrowse_in = false;
    QString offer_dop_in;
    TStoragePath selectedPath_out;

    QString Path;
    QString Login;
    QString Password;

    // The proposed path and the credentials of selectedPath_in. Reads the
    // "LastLocalStoragePath" parameter when there is nothing to show.
    void FormShow();
    // Login, password, eye button and Test are usable only for a UNC path.
    static bool CredentialsEnabled(const QString &path);
    // The folder proposed when there is none yet: "BACKUP" in the user's
    // home (the program's form of its path), "C:\BACKUP" without a home.
    static QString DefaultFolder();
    // Every "\<CONNECTED_DRIVE>" written as the placeholder "\[CONNECTED_DRIVE]".
    static QString WithConnectedDrivePlaceholder(const QString &path);
    // The path after a folder was picked: unchanged for an empty or equal
    // choice, else the choice with offer_dop_in appended.
    QString AfterBrowse(const QString &chosen) const;
    // Tests the credentials on the path's share (a test connection,
    // disconnected again); shows the result in a box. False when refused.
    bool TestConnection(Focus &focus);
    // Builds selectedPath_out; false (a warning was shown) when refused.
    bool Confirm(Focus &focus);
};
