/*
 * Turns plain facts about focused, checked and selected rows into the enabled commands of the
 * backups and run-log pages, and settles whether a restore needs a menu. The functions touch no
 * widget and share no state: the caller fills the input and applies the result.
 */
#include "main/BackupsCommandsRules.h"

#include "foundation/stored/CatalogueCodes.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"

namespace {
// 0-based position from which ":/" marks a remote address.
constexpr int kRemoteMarkFrom = 3;
} // namespace

bool IsRemoteDisplayPath(const QString &path)
{
    return path.indexOf(QLatin1String(":/")) >= kRemoteMarkFrom;
}

TBackupsActionsState BackupsActionsFor(const TBackupsActionsInput &in)
{
    TBackupsActionsState s;
    s.deleteBackup = in.anyChecked || in.hasFocused;
    s.note = in.hasFocused;
    s.checkLocation = in.hasRows;
    if (!in.hasFocused)
        return s;
    s.gotoLog = in.logId != -1;
    if (in.isAccessible) {
        s.backupContent = true;
        s.openFolder = !IsRemoteDisplayPath(in.fullpathSt);
    }
    return s;
}

TLogButtonsState LogButtonsFor(const TLogButtonsInput &in)
{
    TLogButtonsState s;
    s.gotoBackup = in.selectedCount == 1 && in.hasFocused && in.focusedSelected && in.focusedBackupId != -1;
    s.deleteRecord = in.selectedCount > 0 || in.hasFocused;
    s.saveRecord = s.deleteRecord;
    s.countText = QLatin1Char(' ') + Format(Tr(QStringLiteral("[127]Записей: %d")), in.topRows);
    return s;
}

TRestoreChoice RestoreChoiceFor(int backupId, int backupType, const QList<TRestoreRow> &topRows)
{
    TRestoreChoice c;
    c.viewType = backupType;
    switch (backupType) {
    case bkFull:
        // The copy's own row is skipped, as it may name itself as its full copy: for copy 5 with
        // rows 5 and 8, both based on 5, row 8 gives the type.
        for (const TRestoreRow &row : topRows)
            if (row.backupIdFull == backupId && row.id != backupId) {
                c.secondType = row.backupType;
                return c;
            }
        c.viewAtOnce = true;
        return c;
    case bkDifferential:
    case bkIncremental:
        c.secondType = backupType;
        return c;
    case bkSync:
    default:
        c.viewAtOnce = true;
        return c;
    }
}
