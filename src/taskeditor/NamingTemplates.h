#pragma once
// The naming of backup copies on the destination page, without widgets: the
// template list built from the task name, its rebuild when the page shows
// and the rule that renames the template when the name field is left.
#include <QString>
#include <QStringList>

#include "foundation/text/DateTime.h"

// Index 0 the empty template, then the 18 date templates.
const QStringList &BackupNamingTemplates();

// A name prefix taken from a stored template: characters that cannot stand
// in a file name become "_", so the proposed names always pass the checks.
QString SafeTemplatePrefix(const QString &prefix);

struct TNamingList {
    QStringList items;    // prefix + each template; item 0 without its trailing "_"
    int selected = -1;    // -1: freeText is shown
    QString freeText;
};

// Rebuilds the list from the box's text and selection before, the name
// field and, for an existing task, the name it was loaded with.
TNamingList RebuildNamingTemplates(const QString &oldText, int oldIndex, const QString &taskName, bool isNew,
                                   const QString &oldTaskName);

// Leaving the name field: a template that begins with the prefix of the
// loaded name takes the prefix of the new one; else it stays.
QString TemplateAfterNameLeft(bool synchronises, const QString &templateText, const QString &oldTaskName,
                              const QString &taskName);

// The example name of a backup copy under the template box: empty for a
// synchronising task or an empty template. archiveKind: akPlainCopy, akZip
// or ak7z; protectiveExt: the extension the copies are saved with, empty
// when that option is off.
QString BackupNameExample(bool synchronises, const QString &templateText, int archiveKind,
                          const QString &protectiveExt, TDateTime now);

// The text appended to the names of differential and incremental copies.
struct TAppendChoice {
    bool visible = false;  // a full backup hides the label and the box
    QString caption;
    QStringList items;
    int preselect = -1;    // a new task starts with the translated suffix
};
// backupType: bkFull, bkDifferential or bkIncremental.
TAppendChoice AppendToTemplateChoice(int backupType, bool isNew);

// The copy-type controls of the backup type page.
enum class TCopyType { Full, Incremental, Differential };
struct TCopyTypeControls {
    bool createIfUnchanged = false;
    bool incCount = false, incDelete = false;
    bool diffCount = false, diffDelete = false;
};
TCopyTypeControls CopyTypeControls(TCopyType type, bool secondScheduleOn);
