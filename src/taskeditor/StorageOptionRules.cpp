/*
 * Works out how the destination page's controls should look from the choices made, without
 * touching any widget. Each function takes plain values and returns a new view, state or text, so
 * the caller applies the result itself.
 */
#include "taskeditor/StorageOptionRules.h"

#include "foundation/files/VersionedNames.h"
#include "foundation/stored/TaskTexts.h"
#include "foundation/text/Translate.h"

TQuotaView QuotaView(bool deleteOld, bool count, bool period, bool size, bool limitsEnabled)
{
    TQuotaView v;
    v.groupVisible = deleteOld;
    v.countEnabled = count && limitsEnabled;
    v.periodEnabled = period && limitsEnabled;
    v.sizeEnabled = size && limitsEnabled;
    return v;
}

TDiskSpaceState DiskSpaceWarningChanged(TDiskSpaceState s)
{
    s.spinEnabled = s.warningTicked && s.warningEnabled;
    // Ticking the warning brings the free-space check with it; unticking it leaves the check
    // alone.
    if (s.warningTicked)
        s.checkTicked = true;
    return s;
}

TDiskSpaceState FreeSpaceCheckChanged(TDiskSpaceState s)
{
    s.warningEnabled = s.checkTicked && s.placesReport;
    // Clearing the tick must come before spinEnabled is worked out from it. When no place reports
    // free space, the warning is disabled but keeps its tick.
    if (!s.checkTicked)
        s.warningTicked = false;
    s.spinEnabled = s.warningTicked && s.warningEnabled;
    return s;
}

TSyncReplaceView SyncReplaceView(int replaceKind)
{
    TSyncReplaceView v;
    // Other kinds keep the defaults: the low panel with no template and no example.
    if (replaceKind == srRenameByVersion) {
        v.panelHeight = 52;
        v.exampleVisible = true;
        v.isVersion = true;
    } else if (replaceKind == srRenameByDate) {
        v.panelHeight = 80;
        v.templateVisible = true;
        v.exampleVisible = true;
        v.exampleUnderTemplate = true;
    }
    return v;
}

QString SyncReplaceExample(bool synchronises, const QString &templateText, bool isVersion, TDateTime now)
{
    if (!synchronises || templateText.isEmpty())
        return QString();
    const QString sample = QStringLiteral("MyFile.xlsx");
    const QString name = isVersion ? AddFileName_VerNum(sample, 1) : AddFileName_ModifDate(sample, templateText, now);
    return Tr(QStringLiteral("[1137]Пример")) + QStringLiteral(": \"") + name + QLatin1Char('"');
}
