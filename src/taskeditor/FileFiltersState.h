#pragma once
#include "foundation/stored/FileFilterTexts.h"
#include "foundation/stored/StoredTexts.h"
#include "taskeditor/MaskFrameState.h"

#include <QDate>
#include <QList>
#include <QString>

// One entry of the exclusion list: its type (1 folder, 2 file, 3 remote
// folder, 4 remote file; masks and expressions are 1), its text and the
// type shown in the list.
struct TSubfolder {
    quint8 obj_type = eoFolder;
    QString Subfolder;
    QString obj_type_st;
};

// The state behind the file filters frame (TFileFiltersFrame): the
// controls of its six pages as plain fields, read from a TFileFilters
// (Init) and written back (ControlsToFF), and the exclusion list with its
// additions. The frame binds its widgets to the fields.
class TFileFiltersState {
public:
    enum SubfoldersChoice { scAll, scNone, scExcept };
    enum Tab { tabSubfolders, tabMasks, tabDate, tabSize, tabAttr, tabOther };
    // Operators of the size, age and date conditions in the lists' order.
    static const QStringList &Operators();
    static const QStringList &SizeUnits(); // "B", "KB", "MB", "GB"
    static const QStringList &AgeUnits();  // "H", "D"

    static constexpr int kMaxSize = 99999;
    static constexpr int kMaxAge = 999;

    bool IsNET = false;
    TMaskFrameState Masks;

    SubfoldersChoice Subfolders = scAll;
    QList<TSubfolder> VTSubfolders;
    int FocusedSubfolder = -1;
    // The source path holds a mask or an expression: no sub-folder choices but all.
    bool PathHasPattern = false;

    bool AttrOn = false;
    TExcludedAttr Attr;

    bool SizeOn = false;
    int SizeOp = 0;
    QString SizeValue = QStringLiteral("100");
    int SizeUnit = 0;

    bool DateOn = false;
    bool DateModif = true;
    int DateKind = dfAge;
    int AgeOp = 0;
    int AgeValue = 7;
    int AgeUnit = 1;
    int DateOp = 0;
    QDate DateDay = QDate::currentDate();

    bool EmptyFolders = false;

    // Shows a filter; a stored exclusion whose type is no number raises QKError.
    void Init(const TFileFilters &ff);
    // Writes the controls into sd.FF and sd.FF_st. False (a warning was
    // shown and show names the page to bring up) when the input is incomplete.
    bool ControlsToFF(TSourceData &sd, Tab &show);

    QChar Separator() const { return IsNET ? QLatin1Char('/') : QLatin1Char('\\'); }
    static QString GetType_st(const QString &otnosPath, int objectType);
    // Adds one exclusion under the nesting rules, sorts the list and
    // focuses the entry added (or the one that already covers it).
    void AddToVTSubfolders(int objType, const QString &otnosPath);
    // Replaces an entry's text by an edited one (a blank or a text equal
    // but for case changes nothing). The text must pass the checks of an
    // addition (false and a warning otherwise).
    bool EditSubfolder(int index, const QString &edited);
    void DeleteSubfolders(QList<int> indices);

    // The folder of a local source ready for picking exclusions in it: a
    // share is connected first when a login is given; the folder must exist
    // and hold something. root: the folder without trailing backslash.
    // False after a box (pathCaption names the path field when it is empty).
    bool LocalExclusionRoot(const QString &path, const QString &pathCaption, const QString &login,
                            const QString &password, QString &root) const;
    // Adds objects picked under root (their paths relative to it; root itself
    // is skipped). Names that a filter cannot hold are refused in one
    // warning; the rest are added.
    void AddPickedObjects(const QString &root, const TMassSourceData &picked);
    // An exclusion mask or expression from the add dialog.
    void AddMaskExclusion(const QString &text) { AddToVTSubfolders(eoFolder, text); }
    // Takes the source path's patterns into account (see PathHasPattern).
    void SetPathPattern(bool hasPattern);

private:
    void sortSubfolders(const QString &focusText);
};
