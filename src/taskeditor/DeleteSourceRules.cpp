/*
 * Works out which source-deletion controls are enabled, ticked or to be unticked. The conditions
 * form a chain: backup type and sources allow the option, its tick opens the mode, and a chosen
 * mode unlocks the sub-options.
 */
#include "taskeditor/DeleteSourceRules.h"

#include "foundation/files/PathText.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/Translate.h"

namespace {

constexpr int kSourcePanelWithGroup = 291;
constexpr int kSourcePanelWithoutGroup = 178;

// The last part of a source path: "C:\Data\Docs\" gives "Docs", "/www/site" gives "site".
QString lastSourcePart(const QString &path, bool remote)
{
    return remote ? ExtractFileNameNET(DeleteSleshNET(path)) : ExtractFileName(DeleteSlesh(path));
}

} // namespace

TDeleteSourceView DeleteSourceView(const TDeleteSourceInput &in)
{
    TDeleteSourceView v;
    const bool hasSources = !in.sourcePaths.isEmpty();
    v.optionEnabled = (in.fullBackup || in.synchronises) && hasSources;
    // A tick in the input counts only while the option is allowed, so everything below closes with
    // it.
    v.optionTicked = v.optionEnabled && in.optionTicked;
    v.modeEnabled = v.optionTicked;
    v.groupVisible = v.optionTicked;
    v.panelHeight = v.groupVisible ? kSourcePanelWithGroup : kSourcePanelWithoutGroup;

    // Mode -1 keeps the sub-options disabled but does not ask to untick recycling.
    const bool modeActive = v.modeEnabled && in.mode >= 0;
    v.emptyFoldersEnabled = modeActive && in.mode == 0;
    const bool recycleKind = in.sourceKind == ckLocal || in.sourceKind == ckYandex;
    v.recycleEnabled = modeActive && recycleKind;
    v.recycleUntick = modeActive && !recycleKind;

    QStringList parts;
    // Kinds numbered from ckFTP upward are split by the remote path rule.
    for (const QString &p : in.sourcePaths)
        parts << lastSourcePart(p, in.sourceKind >= ckFTP);
    v.selfFolderCaption = Tr(QStringLiteral("[1184]Удалять папки, указанные в задании, если они остались пустые"))
                          + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    v.selfFolderEnabled = modeActive && hasSources;
    // A missing mode only disables this box; an empty source list also clears it.
    v.selfFolderUntick = !hasSources;
    return v;
}

// Both 1 and 2 become 0; any other value is returned unchanged.
int SyncDeleteAfterSourceDeletion(int syncDelete) { return syncDelete == 1 || syncDelete == 2 ? 0 : syncDelete; }
