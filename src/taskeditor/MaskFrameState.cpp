/*
 * Turns a stored masks text into a choice and a list of lines, and back again. SetMasksControls
 * splits the text, and GetOutputMasks joins it again with the prefix the choice calls for. The
 * line "*.*" stands in the memo only for display, so CheckMasks has to run before GetOutputMasks,
 * as StoreGlobalMasks does.
 */
#include "taskeditor/MaskFrameState.h"

#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/stored/FileFilterTexts.h"
#include "foundation/stored/FilterDisplay.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"

namespace {
const QString kAllFilesMask = QStringLiteral("*.*");
} // namespace

QString InvalidMaskText(const QString &text)
{
    return Format(Tr(QStringLiteral("[37]Строка \"%s\" содержит недопустимые символы.")), text) + QLatin1Char('\n')
           + Tr(QStringLiteral("[1036]Маски и регулярные выражения необходимо вводить по одной в каждой строке.<br>"
                               "Регулярные выражения по краям должны иметь символы < и >"));
}

void TMaskFrameState::SetMasksControls(const QString &masks, bool isGlobalMasks)
{
    // "-:*.tmp" gives mcExcept with the list "*.tmp", "*.tmp" alone gives mcOnly, and an empty
    // text gives mcAll.
    QString list = masks;
    if (list.startsWith(QLatin1String("-:"))) {
        MaskChoice = mcExcept;
        list.remove(0, 2);
    } else {
        MaskChoice = list.isEmpty() ? mcAll : mcOnly;
    }
    // Cleared here because SetMaskMemo is skipped for mcAll, and the lines of the text shown
    // before would otherwise stay.
    Memo.clear();
    if (MaskChoice != mcAll)
        SetMaskMemo(Memo, list);
    UseGlobal = isGlobalMasks;
    if (Memo.isEmpty())
        Memo << kAllFilesMask;
}

void TMaskFrameState::ReloadFromGlobal(bool isGlobalMasks)
{
    SetMasksControls(GlobalMasks(), isGlobalMasks);
}

bool TMaskFrameState::CheckMasks()
{
    // The lines are gathered apart from Memo, so a refusal halfway through changes nothing. "
    // *.doc ", a blank line and "*.*" end as the single line "*.doc".
    QStringList kept;
    for (const QString &line : std::as_const(Memo)) {
        const QString entry = line.trimmed();
        if (entry.isEmpty() || entry == kAllFilesMask)
            continue;
        // Under mcAll the lines are kept unchecked, since GetOutputMasks returns none of them for
        // that choice.
        if (MaskChoice != mcAll && !CheckMaskEntry(entry).isEmpty()) {
            WarningBox(InvalidMaskText(entry));
            return false;
        }
        kept << entry;
    }
    Memo = kept;
    if (Memo.isEmpty()) {
        MaskChoice = mcAll;
        Memo << kAllFilesMask;
    }
    return true;
}

QString TMaskFrameState::GetOutputMasks() const
{
    if (MaskChoice == mcAll)
        return {};
    const QString list = GetMaskStr(Memo);
    // Without this test an all-but choice with no lines would be stored as a bare "-:".
    if (list.isEmpty())
        return {};
    return (MaskChoice == mcExcept ? QStringLiteral("-:") : QString()) + list;
}

void TMaskFrameState::AppendEntry(const QString &entry)
{
    if (Memo.size() == 1 && Memo.first().trimmed() == kAllFilesMask)
        Memo.clear();
    Memo << entry;
}

bool StoreGlobalMasks(TMaskFrameState &frame)
{
    if (!frame.CheckMasks())
        return false;
    const QString masks = frame.GetOutputMasks();
    const QString name = QStringLiteral("GlobalMasks");
    // All files is stored as the absence of the parameter, not as an empty value.
    if (masks.isEmpty()) {
        DelParam(GV.cnSQLite, name);
        return true;
    }
    QString error;
    SetParam(name, masks, error);
    // An error leaves before SaveParams, so this call does not write the catalogue.
    if (!error.isEmpty()) {
        ErrorBox(error);
        return false;
    }
    SaveParams(GV.cnSQLite);
    return true;
}
