#pragma once
#include <QString>
#include <QStringList>

#include "foundation/stored/StoredTexts.h"

// Destination sub-paths: the last path elements of a source kept under the
// destination, joined by "|" without a leading or trailing "|". The level
// is how many: 0 none, n the last n, 1000 the whole path (the drive letter,
// label or computer is an element of it).
constexpr int kWholeDestPathLevel = 1000;

// The path without its root marker: remote paths lose every ":/" (as "/")
// and their first character; local UNC paths their two leading "\", volume-
// label paths "<" and ">:" (the label becomes the first element), drive
// paths the colon (the letter becomes the first element); local results
// lose a final "\".
QString ClearSourcePath_Left(bool remote, const QString &path);

// The sub-path of a source path at a level; with withFileName the last
// element is the object's own name and is kept on top of the level (level
// 0 or less then gives the name alone).
QString Calc_DestPath(bool remote, const QString &path, bool withFileName, int level);

// The candidate sub-paths of a source (of its folder, for a file), "\" or
// "/"-joined: the last element, the last two, ... up to the whole path
// without the drive or label element (remote: with the first element). A
// regular-expression element "<...>" stays whole even when it holds a
// separator. list must be given (EAssertionFailed otherwise).
void Calc_DestPathLevels(bool remote, const QString &path, bool isFile, QStringList *list);

// The level choice of a source-object dialog: noneText, the candidates and
// fullText, with the selection carried over from what the choice showed
// before (by its text, else by its index). A path of at most one
// character, or without candidates (but a drive root "X:\", which keeps
// the two fixed items and its enabled state), disables the choice.
struct TDestPathLevelChoice {
    QStringList Items;
    bool Enabled = false;
    int ItemIndex = 0;
};
TDestPathLevelChoice Calc_DestPathLevels_SetComboBox(bool remote, const QString &path, bool isFile,
                                                     const QString &noneText, const QString &fullText,
                                                     const QStringList &currentItems, int currentIndex,
                                                     bool currentlyEnabled);

// A synchronisation task with one source folder copies it straight into
// the destination (level 0); with several, each goes into a folder named
// after its last element (level 1). Sets the level of every folder object
// (local or remote) and returns their count; files stay as they are.
int SetDestPathLevel_forSync(TMassSourceData &sources);
