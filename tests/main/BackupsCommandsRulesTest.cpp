// The enabling of the backup and run-log commands and the restore decision,
// on plain data.
#include "main/BackupsCommandsRules.h"

#include <gtest/gtest.h>

namespace {

// Checks three pure rule functions with tables of cases: which backup commands are enabled, which
// run-log buttons are enabled, and how a restore begins. Each test builds plain input structs,
// calls one function per row and compares the returned state, so no window, catalogue or service
// is needed. The case name is streamed into each expectation, because one loop covers a whole
// table and a bare failure would not tell which row broke.
struct BackupsActionsCase {
    const char *name;
    TBackupsActionsInput in;
    TBackupsActionsState want; // content, folder, goto log, delete, note, check
};

// Describes a list with one focused row. anyChecked keeps its default, so an enabled delete
// command in these cases comes from the focus and not from a check mark.
TBackupsActionsInput focusedRow(const char *path, bool accessible = true, int logId = 7)
{
    TBackupsActionsInput in;
    in.hasRows = true;
    in.hasFocused = true;
    in.isAccessible = accessible;
    in.logId = logId;
    in.fullpathSt = QString::fromUtf8(path);
    return in;
}

} // namespace

TEST(BackupsCommandsRules, BackupsActionsFollowTheFocusedTopRow)
{
    TBackupsActionsInput checkedOnly;
    checkedOnly.hasRows = true;
    checkedOnly.anyChecked = true;
    TBackupsActionsInput rowsOnly;
    rowsOnly.hasRows = true;
    // The expected braces follow the field order noted at the struct. An unreachable place loses
    // content and folder but keeps log, delete, note and check; a log id of -1 takes away the jump
    // to the log alone.
    const BackupsActionsCase cases[] = {
        {"empty list", {}, {}},
        {"rows, none focused", rowsOnly, {false, false, false, false, false, true}},
        {"a checked row, none focused", checkedOnly, {false, false, false, true, false, true}},
        {"local drive", focusedRow("D:\\copies\\Docs 2025-12-09"), {true, true, true, true, true, true}},
        {"drive path with a slash", focusedRow("D:/copies/Docs"), {true, true, true, true, true, true}},
        {"network share", focusedRow("\\\\server\\share\\Docs"), {true, true, true, true, true, true}},
        {"ftp address", focusedRow("ftp://ftp.example:21/copies/Docs"), {true, false, true, true, true, true}},
        {"WebDAV place", focusedRow("WebDAV (dav.example):/copies"), {true, false, true, true, true, true}},
        {"no run behind it", focusedRow("D:\\copies", true, -1), {true, true, false, true, true, true}},
        {"unreachable", focusedRow("D:\\copies", false), {false, false, true, true, true, true}},
    };
    for (const BackupsActionsCase &c : cases) {
        const TBackupsActionsState got = BackupsActionsFor(c.in);
        // Prints the flags in the order of the braces above, so a failure can be compared with its
        // row directly.
        EXPECT_EQ(got, c.want) << c.name << ": content " << got.backupContent << " folder " << got.openFolder
                               << " log " << got.gotoLog << " delete " << got.deleteBackup << " note " << got.note
                               << " check " << got.checkLocation;
    }
}

TEST(BackupsCommandsRules, LogButtonsNeedOneSelectedFocusedRowWithABackup)
{
    struct Case {
        const char *name;
        TLogButtonsInput in; // selected, focused, focused selected, backup id, rows
        bool gotoBackup, deleteAndSave;
    };
    const Case cases[] = {
        {"empty", {0, false, false, -1, 0}, false, false},
        {"one selected and focused", {1, true, true, 12, 3}, true, true},
        {"its run made no backup", {1, true, true, -1, 3}, false, true},
        {"two selected", {2, true, true, 12, 3}, false, true},
        {"selected is not the focused one", {1, true, false, 12, 3}, false, true},
        {"focused without selection", {0, true, false, 12, 3}, false, true},
        {"selected without focus", {1, false, false, -1, 3}, false, true},
    };
    for (const Case &c : cases) {
        const TLogButtonsState got = LogButtonsFor(c.in);
        EXPECT_EQ(got.gotoBackup, c.gotoBackup) << c.name;
        EXPECT_EQ(got.deleteRecord, c.deleteAndSave) << c.name;
        EXPECT_EQ(got.saveRecord, c.deleteAndSave) << c.name;
        // The count follows topRows and ignores the selection: with 3 rows and 2 of them selected
        // the text ends in 3.
        EXPECT_EQ(got.countText, QStringLiteral(" [127]Записей: %1").arg(c.in.topRows)) << c.name;
    }
}

TEST(BackupsCommandsRules, RestoreOpensTheViewAtOnceOnlyForCopiesWithoutACombination)
{
    // Full 1 with a differential (2) and an incremental (4) on it, full 3 alone, a synchronisation copy 5.
    const QList<TRestoreRow> rows = {{1, 1, 0}, {2, 2, 1}, {3, 1, 0}, {4, 3, 1}, {5, 4, 0}};
    struct Case {
        const char *name;
        int id, type;
        TRestoreChoice want;
    };
    const Case cases[] = {
        {"full with dependants: the first one's type", 1, 1, {false, 1, 2}},
        {"full without dependants", 3, 1, {true, 1, 0}},
        {"differential", 2, 2, {false, 2, 2}},
        {"incremental", 4, 3, {false, 3, 3}},
        {"synchronisation", 5, 4, {true, 4, 0}},
        {"unknown type", 6, 0, {true, 0, 0}},
    };
    for (const Case &c : cases) {
        const TRestoreChoice got = RestoreChoiceFor(c.id, c.type, rows);
        EXPECT_EQ(got, c.want) << c.name << ": " << got.viewAtOnce << " " << got.viewType << " " << got.secondType;
    }
}
