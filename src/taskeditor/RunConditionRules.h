#pragma once
#include <QString>

// The run conditions page without its widgets: what its choosers put into
// the page. (Each condition box simply enables the controls of its row.)

// The chooser of the object's "..." button: a file dialog for a file, a
// folder dialog for a folder, each with its title.
struct TConditionPathDialog {
    bool Folder = true;
    QString Title;
};
// objectType: 1 folder, 2 file (as stored).
TConditionPathDialog ConditionPathDialog(int objectType);

// The path after the chooser: a chosen file always; a chosen folder only
// when not blank; else the current path stays.
QString ConditionPathAfterChoice(const QString &current, const QString &chosen, bool folder);

// The running-program condition compares the name of a program file: the
// chosen file's name without its folder (either separator).
QString ProcessNameOfFile(const QString &path);
