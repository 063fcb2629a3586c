/*
 * Supplies the texts that describe a search place, the list of place kinds to choose from, and the
 * run of the search for moved backups. A TypePath of 0 stands for no place chosen: the texts show
 * it as such and the run refuses it. Remote places keep only a reference to a saved connection in
 * AccessParam, so the access text looks the settings up whenever it is asked for.
 * RemoteSearchPlace builds such a place, and RunMovedBackupSearch passes the chosen place on and
 * sums up the rows afterwards.
 */
#include "restore/SearchBackupLogic.h"

#include "catalogue/stores/NetPath.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/stored/ConnectionTexts.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "restore/DeletionTexts.h"

#include <algorithm>

namespace {

QString accessTitle() { return Tr(QStringLiteral("[217]Параметры доступа")) + QStringLiteral(": "); }

// The whole access string of a saved connection, or one key of it.
QString connectionValue(const QString &reference, const QString &key = QString())
{
    QString description, value;
    LookupConnectionSettings(reference, key, description, value);
    return value;
}

} // namespace

QString SearchPlaceFieldText(const TStoragePath &place)
{
    if (place.TypePath == 0)
        return Tr(QStringLiteral("[799]<не выбрана>"));
    if (place.TypePath == ckLocal)
        return place.FullPath;
    return GetNetPath(place.TypePath, place.AccessParam, place.FullPath, true);
}

QString SearchPlaceButtonText(const TStoragePath &place)
{
    return place.TypePath == 0 ? Tr(QStringLiteral("[57]Выбрать")) : Tr(QStringLiteral("[928]Изменить ..."));
}

QString SearchPlaceAccessText(const TStoragePath &place)
{
    switch (place.TypePath) {
    case ckLocal: {
        // A local place holds its access text directly rather than a connection reference, so no
        // lookup is made. The title is left out when there is nothing to follow it.
        const QString access = place.AccessParam.isEmpty() ? QString() : GetAccessParam_st(place.AccessParam);
        return access.isEmpty() ? QString() : accessTitle() + access;
    }
    // Only the login key is looked up, so no other setting of the connection reaches the displayed
    // text.
    case ckFTP: return accessTitle() + QStringLiteral("User: ") + connectionValue(place.AccessParam, QStringLiteral("FTPlogin"));
    case ckSFTP: return accessTitle() + QStringLiteral("User: ") + connectionValue(place.AccessParam, QStringLiteral("SFTPlogin"));
    case ckYandex: return accessTitle() + GetYandexSettings_st(connectionValue(place.AccessParam), false);
    case ckWebDAV:
    case ckCloudMail:
        return accessTitle() + GetWebDAVSettings_st(place.TypePath, connectionValue(place.AccessParam), false, false);
    default: return QString();
    }
}

// Entries of kind 0 with empty text separate the groups and name no place. The list has five
// entries, or eight when the language is "ru".
QList<TSearchChoiceItem> SearchChoiceItems(const QString &languageId)
{
    const QString folderOn = Tr(QStringLiteral("[183]Папка на %s"));
    QList<TSearchChoiceItem> items = {
        {ckLocal, Tr(QStringLiteral("[282]Локальная / сетевая папка"))},
        {0, QString()},
        {ckFTP, Format(folderOn, QStringLiteral("FTP"))},
        {ckSFTP, Format(folderOn, QStringLiteral("SFTP (SSH)"))},
        {ckWebDAV, Format(folderOn, QStringLiteral("WebDAV"))},
    };
    if (languageId == QLatin1String("ru")) {
        const QString folderIn = Tr(QStringLiteral("[949]Папка в облаке %s"));
        items << TSearchChoiceItem{0, QString()}
              << TSearchChoiceItem{ckYandex, Format(folderIn, Tr(QStringLiteral("[642]Яндекс.Диск")))}
              << TSearchChoiceItem{ckCloudMail, Format(folderIn, QStringLiteral("Mail"))};
    }
    return items;
}

QString SearchInterfaceLanguage()
{
    ITranslationEngine *engine = TranslationEngine();
    // Without a translation engine the answer is "ru", which makes SearchChoiceItems include the
    // cloud folders.
    return engine ? engine->CurrentLangID() : QStringLiteral("ru");
}

bool RemoteSearchPlace(int kind, const QString &path, const QString &connection, TStoragePath &place)
{
    // A reference to a saved connection starts with "@"; anything else, an empty string included,
    // is refused and place keeps its former value.
    if (!connection.startsWith(QLatin1Char('@'))) {
        ErrorBox(Tr(QStringLiteral("[9791]Подключение к серверу не выбрано.")));
        return false;
    }
    place = TStoragePath();
    place.FullPath = path;
    place.TypePath = quint8(kind);
    place.AccessParam = connection;
    return true;
}

// True means that the search was run, not that it succeeded: a failure is shown in a box and still
// ends in true. On false, summary and colour are left unset.
bool RunMovedBackupSearch(QList<TSearchBackup> &rows, const TStoragePath &place, const TSearchRunHooks &hooks,
                          QString &summary, TSearchSummaryColour &colour)
{
    // An empty list has no checked row either, so it ends in the same warning.
    const bool anyChecked = std::any_of(rows.cbegin(), rows.cend(), [](const TSearchBackup &r) { return r.Checked; });
    if (!anyChecked) {
        WarningBox(Tr(QStringLiteral("[766]Необходимо отметить резервные копии.")));
        return false;
    }
    if (place.TypePath == 0) {
        WarningBox(Tr(QStringLiteral("[765]Папка для поиска не выбрана.")));
        return false;
    }
    BusyPanelOn(Tr(QStringLiteral("[80]Пожалуйста, подождите ...")), true);
    if (hooks.enableWindow)
        hooks.enableWindow(false);
    QString error;
    // The exception is turned into text so that control reaches the lines that enable the window
    // and remove the busy panel.
    try {
        error = SearchMovedBackups(rows, place, hooks.rowDone);
    } catch (const std::exception &e) {
        // A saved connection that is gone or unreadable: a failure to reach the place.
        error = ExceptionText(e);
    }
    // The panel goes before the error box appears. The function then carries on, so the summary
    // also covers whatever the rows hold after a failed search.
    if (!error.isEmpty()) {
        BusyPanelOff();
        ErrorBox(error);
    }
    // The window is enabled before the result box is shown, and the hook may be empty, as it may
    // above.
    if (hooks.enableWindow)
        hooks.enableWindow(true);
    BusyPanelOff();
    summary = MovedBackupsSummary(rows, colour);
    InfoBox(summary, Tr(QStringLiteral("[716]Результат")));
    return true;
}
