/*
 * Proposes a folder, tries out its network credentials and turns the accepted input into a storage
 * path. FormShow fills Path, Login and Password from selectedPath_in, and TestConnection and
 * Confirm later work on whatever these fields then hold. Both return false on refusal and name
 * through focus the field to return to, if there is one. Confirm writes selectedPath_out only
 * after its checks have passed.
 */
#include "taskeditor/SelectFolderState.h"

#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/PathText.h"
#include "foundation/shares/NetworkConnect.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "foundation/text/Validity.h"
#include "platform/DriveTable.h"

#include <QDir>

namespace {

QString withSubfolder(const QString &path, const QString &sub)
{
    return sub.isEmpty() ? path : path + QLatin1Char('\\') + sub;
}

QString fieldNotFilled(const QString &label)
{
    return Format(Tr(QStringLiteral("[828]Поле \"%s\" не заполнено.")), label);
}

} // namespace

void TSelectFolderState::FormShow()
{
    Path = selectedPath_in.FullPath.trimmed();
    // With autoBrowse_in set an empty path stays empty. The subfolder is added only to a proposed
    // path, never to one that was passed in.
    if (Path.isEmpty() && !autoBrowse_in) {
        Path = GetParam(QStringLiteral("LastLocalStoragePath"), QString());
        if (Path.isEmpty())
            Path = DefaultFolder();
        Path = withSubfolder(Path, offer_dop_in);
    }
    ParseAccessParam(selectedPath_in.AccessParam, Login, Password);
}

QString TSelectFolderState::DefaultFolder()
{
    // A folder on a drive that exists: under the user's home.
    const QString home = platform::FromHostPath(QDir::homePath());
    return home.isEmpty() ? QStringLiteral("C:\\BACKUP") : AddSlesh(home) + QStringLiteral("BACKUP");
}

bool TSelectFolderState::CredentialsEnabled(const QString &path)
{
    // The minimum of three characters keeps a bare "\\" from counting as a share, and a path with
    // a drive letter is ruled out before the UNC test.
    return path.size() >= 3 && ExtractDriveLetter(path).isEmpty() && IsUNCpath(path);
}

QString TSelectFolderState::WithConnectedDrivePlaceholder(const QString &path)
{
    QString p = path;
    return p.replace(QStringLiteral("\\<CONNECTED_DRIVE>"), QStringLiteral("\\[CONNECTED_DRIVE]"));
}

QString TSelectFolderState::AfterBrowse(const QString &chosen) const
{
    // Returning an equal choice untouched keeps the subfolder from being added twice: picking
    // "D:\Data\Sub" again must not give "D:\Data\Sub\Sub".
    if (chosen.isEmpty() || chosen == Path)
        return Path;
    return withSubfolder(chosen, offer_dop_in);
}

bool TSelectFolderState::TestConnection(Focus &focus)
{
    focus = Focus::None;
    if (Login.trimmed().isEmpty()) {
        WarningBox(fieldNotFilled(Tr(QStringLiteral("[930]Логин"))));
        focus = Focus::Login;
        return false;
    }
    // A path without a double backslash names no share to log on to; this refusal shows no box and
    // leaves the focus at None.
    if (!Path.contains(QStringLiteral("\\\\")))
        return false;
    BusyPanelOn(Tr(QStringLiteral("[80]Пожалуйста, подождите...")));
    TNetworkConnectThread thread(true, Path, PackAccessParam(Login, Password), false, true);
    thread.Resume();
    // ErrorText is read only after this wait, and the busy panel is taken down before a result box
    // opens.
    WaitForNetworkConnectThread(thread);
    BusyPanelOff();
    if (!thread.ErrorText.isEmpty()) {
        ErrorBox(Tr(QStringLiteral("[571]Ошибка")) + QStringLiteral(": ") + thread.ErrorText);
        return false;
    }
    InfoBox(Format(Tr(QStringLiteral("[222]Вход в папку \"%s\" с указанными параметрами (логин, пароль) произведен успешно.")),
                   Path),
            Tr(QStringLiteral("[170]Готово")));
    return true;
}

bool TSelectFolderState::Confirm(Focus &focus)
{
    // Set in advance so that every refusal below sends the focus to the path; it goes back to None
    // once the checks have passed.
    focus = Focus::Path;
    const QString path = Path.trimmed();
    if (path.isEmpty()) {
        WarningBox(fieldNotFilled(Tr(QStringLiteral("[216]Полный путь к локальной или сетевой папке"))));
        return false;
    }
    const QString invalid = Format(Tr(QStringLiteral("[906]Путь \"%s\" некорректен.")), path);
    if (IsValidPath(path, false) == -1) {
        WarningBox(invalid);
        return false;
    }
    // Trimming has already removed breaks at the ends, so only one inside the path gets here. It
    // is hard to see in the quoted path, so the message names it.
    if (path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n'))) {
        WarningBox(invalid + QStringLiteral(" It contains the line break character."));
        return false;
    }
    focus = Focus::None;
    TStoragePath out;
    out.FullPath = path;
    // One trailing backslash goes, except after a drive root such as "X:\".
    if (out.FullPath.endsWith(QLatin1Char('\\')) && !(out.FullPath.size() == 3 && out.FullPath.at(1) == QLatin1Char(':')))
        out.FullPath.chop(1);
    // TypePath is carried over unchanged from the input.
    out.TypePath = selectedPath_in.TypePath;
    // Credentials belong to a share only, and only as a pair.
    if (CredentialsEnabled(path))
        out.AccessParam = PackAccessParam(Login, Password);
    // Assigned last, so a refused attempt leaves the previous selectedPath_out as it was.
    selectedPath_out = out;
    return true;
}
