#pragma once
#include <QString>

// The editions the updater tells apart, and what each of them means for an
// update.

// The edition tag of a main program's product name: "Meadow" gives "QKMdw",
// "Summit" "QKSmt", "Free" "QKLumen"; the words are tested in that order
// (case-sensitive substrings) and a later match wins. Empty: no edition word.
QString EditionTagOfProductName(const QString &productName);

// What an installation does for an edition tag (ShortAbbr).
struct TUpdEditionValues {
    bool StopsService = false;      // the background service is stopped first
    QString SrvNameInternal;        // when it does
    QString SrvNameDisplay;
    QString MutexName;              // the running main program holds it
    QString MainWindowClass;        // the main program's window, for "NeedClose"
};
TUpdEditionValues UpdEditionValues(const QString &shortAbbr);

// The update archive's file name for the catalogue parameter "Edition";
// empty for an edition other than "Smt" and "Mdw".
QString UpdateArchiveName(const QString &edition);

// The working folder of an edition without its own fixed folder: the key
// "WorkPath" of section "var" of GV.IniFile, relative to GV.CurPath unless it
// is a UNC path or has a drive letter; an empty value gives the user's
// application-data folder + "\" + the product name; without "qk.ini"
// GV.CurPath + "WorkingFolder\". Always ends with "\". Raises
// EAssertionFailed when GV.IniFile or GV.CurPath is not set.
QString GetWorkPath_Mdw(const QString &productName);

// A special folder by its folder number, created when missing; empty when
// it has no equivalent here. An exception leaves "GetSpecialPath: CSIDL=" +
// the number in the critical-error context and passes on.
QString GetSpecialPath(int csidl);
