#pragma once
#include <QString>
#include <functional>
#include <optional>

#include "taskeditor/SchedulePageRules.h"

class QWidget;

// The dialogs the option pages of the task editor open, each behind one
// replaceable function so that tests answer them. Paths are in the
// program's path form; an empty result is Cancel.
struct TTaskOptionOpeners {
    // The schedule editor; the new code on OK.
    std::function<std::optional<QString>(QWidget *parent, const TScheduleEditCall &call)> EditSchedule;
    // A file of any kind, with its title.
    std::function<QString(QWidget *parent, const QString &title)> OpenFile;
    // A folder, with its title.
    std::function<QString(QWidget *parent, const QString &title)> SelectFolder;
    // A program file for the running-program condition: executable files
    // (or all files, by the dialog's second filter).
    std::function<QString(QWidget *parent)> ChooseProgram;
    // A program file (or a desktop entry) for an external command line.
    std::function<QString(QWidget *parent)> SelectAppFile;
};

// The program's openers; tests swap in their own and put these back.
TTaskOptionOpeners &TaskOptionOpeners();
