/*
 * Checks and converts what the source object dialogs hold, from the typed path to the finished
 * source data. Confirm drives the OK step: CheckPathForOK cleans and judges the path, the fields
 * are copied, the filter adds its part, and only then is the attribute proposal stored.
 * LevelIndexFor and LevelFromIndex translate between the stored level and the box, where the last
 * item stands for 1000. The remaining functions work out titles and panel layout from the path
 * text.
 */
#include "taskeditor/ObjectPropertiesState.h"

#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/PathText.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "foundation/text/Validity.h"
#include "taskeditor/AddMaskState.h"

#include <algorithm>

namespace ObjectProperties {

namespace {

QString lastElement(const QString &path, bool isNET)
{
    return isNET ? ExtractFileNameNET(path) : ExtractFileName(path);
}

QString invalidPathText(const QString &path)
{
    return Format(Tr(QStringLiteral("[906]Путь \"%s\" некорректен.")), path);
}

// Accepted when the part before the first mask character reaches below
// what a mask may not stand in place of.
bool maskPathAcceptable(const QString &path, bool isNET)
{
    // Starts at the full length, so a character that does not occur leaves the head unshortened.
    qsizetype first = path.size();
    for (const QChar c : {QLatin1Char('*'), QLatin1Char('?')})
        if (const qsizetype at = path.indexOf(c); at >= 0)
            first = std::min(first, at);
    const QString head = path.left(first);
    if (isNET)
        return head.contains(QLatin1Char('/'));
    const qsizetype backslashes = head.count(QLatin1Char('\\'));
    // A UNC mask must come after server and share: "\\srv\share\*" has four backslashes before the
    // mask and passes, "\\srv\*" has three and is refused. Locally "C:\*" passes and "C:*" does
    // not.
    return path.startsWith(QLatin1String("\\\\")) ? backslashes > 3 : backslashes >= 1;
}

} // namespace

int LevelIndexFor(int destPathLevel, int itemCount)
{
    if (itemCount <= 0)
        return -1;
    // Tested before the range, as 1000 is a marker and not a position. With four items 1000 gives
    // 3, 2 gives 2 and 7 falls back to 1; with two items 7 gives 0.
    if (destPathLevel == 1000)
        return itemCount - 1;
    if (destPathLevel >= 0 && destPathLevel < itemCount)
        return destPathLevel;
    return itemCount >= 3 ? 1 : 0;
}

int LevelFromIndex(int index, int itemCount)
{
    if (index < 0)
        return 0;
    // The last item wins over its own number: in a box with one item, index 0 means 1000 and not
    // level 0.
    return index == itemCount - 1 ? 1000 : index;
}

QString WithoutForwardSlashes(const QString &text)
{
    QString s = text;
    s.remove(QLatin1Char('/'));
    return s;
}

bool ShowsCredentials(const QString &path)
{
    QString p = path.trimmed();
    if (p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    return IsUNCpath(p);
}

int ParamPanelHeight(bool credentials, bool volumeFrame)
{
    // The credential group decides first, so with both flags set the height is 120.
    return credentials ? 120 : (volumeFrame ? 95 : 40);
}

QString Title(const QString &path, bool isFile, bool isNET)
{
    QString p = path.trimmed();
    const QChar sep = isNET ? QLatin1Char('/') : QLatin1Char('\\');
    // The length test keeps a path that is nothing but the separator.
    if (p.endsWith(sep) && p.size() > 1)
        p.chop(1);
    const QString element = lastElement(p, isNET);
    const QString text = isFile ? Tr(QStringLiteral("[952]Параметры выбранного файла \"%s\""))
                                : Tr(QStringLiteral("[951]Параметры выбранной папки \"%s\""));
    QString title = Format(text, element);
    if (element.isEmpty())
        title.remove(QStringLiteral(" \"\""));
    return title;
}

QString BrowseTitle(const QString &path, bool isFile, bool isNET)
{
    if (isFile)
        return Format(Tr(QStringLiteral("[962]Выберите расположение файла \"%s\".")), lastElement(path, isNET));
    // A local path of up to three characters, such as "C:\", or one without a backslash is shown
    // whole. Longer ones are cut to their last element.
    QString name = path;
    if (isNET)
        name = lastElement(path, true);
    else if (path.contains(QLatin1Char('\\')) && path.size() > 3)
        name = lastElement(DeleteSlesh(path), false);
    return Format(Tr(QStringLiteral("[961]Выберите расположение папки \"%s\".")), name);
}

bool PathHasPattern(const QString &path, bool isNET)
{
    // The two positions are required by the call but not used here; CheckPathForOK needs them to
    // cut out the expression.
    int open = 0, close = 0;
    return IsRegExPresent(path, open, close, isNET) || IsMaskPresent(path) > 0;
}

bool CheckPathForOK(const QString &typed, bool isNET, bool editable, const QString &pathCaption, QString &path)
{
    path = typed.trimmed();
    // The output is set before any check, so the caller gets the cleaned path even when it is
    // refused. A remote path of one character, such as the root "/", is not shortened.
    path = isNET ? (path.size() > 1 ? DeleteSleshNET(path) : path) : DeleteSlesh(path);
    if (!editable)
        return true;
    if (path.isEmpty()) {
        WarningBox(Format(Tr(QStringLiteral("[828]Поле \"%s\" не заполнено.")), pathCaption));
        return false;
    }
    // Comes before the pattern tests, so a line break is refused inside an expression or a mask as
    // well.
    if (path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n'))) {
        WarningBox(invalidPathText(path) + QStringLiteral(" It contains the line break character."));
        return false;
    }
    int open = 0, close = 0;
    // Expressions are tested before masks because they may themselves contain "*" or "?". The
    // positions count from 1: open 4 and close 8 give mid(3, 5), with both end characters
    // included.
    if (IsRegExPresent(path, open, close, isNET)) {
        // Compiled as the scanner will; a failing expression would match nothing without a word.
        const QString error = RegExCompileError(path.mid(open - 1, close - open + 1));
        if (!error.isEmpty()) {
            WarningBox(invalidPathText(path) + QLatin1Char('\n') + error);
            return false;
        }
        return true;
    }
    if (IsMaskPresent(path) > 0) {
        if (maskPathAcceptable(path, isNET))
            return true;
        WarningBox(invalidPathText(path));
        return false;
    }
    // Only paths without a pattern get here, and only the result -1 refuses them.
    if (IsValidPath(path, isNET) == -1) {
        WarningBox(invalidPathText(path));
        return false;
    }
    return true;
}

Refusal Confirm(const TSourceData &sd_in, const TObjectInput &input, bool isNET, TFileFiltersState &filters,
                TSourceData &sd_out, TFileFiltersState::Tab &tab)
{
    QString path;
    if (!CheckPathForOK(input.Path, isNET, input.PathEditable, input.PathCaption, path))
        return Refusal::Path;
    // Reset only after the path has passed, so a refused path leaves the caller's sd_out
    // untouched. A refused filter leaves it partly filled, so it may be used only when the result
    // is None.
    sd_out = TSourceData{};
    sd_out.FullPath = path;
    sd_out.Name = sd_in.Name;
    sd_out.ObjectType = sd_in.ObjectType;
    sd_out.IsHasChildren = sd_in.IsHasChildren;
    sd_out.IsHidden = sd_in.IsHidden;
    sd_out.DestPathLevel = LevelFromIndex(input.LevelIndex, input.LevelCount);
    // Login and password are packed only when their group is shown for a local object; otherwise
    // the access parameter keeps its default.
    if (!isNET && input.Credentials)
        sd_out.ObjectAccessParam = PackAccessParam(input.Login, input.Password);
    if (!filters.ControlsToFF(sd_out, tab))
        return Refusal::Filter;
    // Runs after ControlsToFF, whose filter result holds the attributes saved here. A failure to
    // save is shown but does not hold back the OK.
    if (!isNET) {
        QString error;
        SetParam(GV.cnSQLite, QStringLiteral("OfferExcludedAttr"), sd_out.FF.ExcludedAttr, true, error);
        if (!error.isEmpty())
            ErrorBox(error);
    }
    return Refusal::None;
}

} // namespace ObjectProperties
