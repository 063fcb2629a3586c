/*
 * Brings the separate Updater program up to date, starts it, and reminds the user when no check
 * was made for some days. CheckForUpdates asks the server for the current date and size, downloads
 * only when the local file differs, and then verifies and starts the file on disk. A failed
 * request or an unchanged file still leads to the start step, while a failed download or an
 * unwritable program folder ends the check. The parameters "LastCheckedUpdates" and
 * "RemindCheckUpdatesEveryDays" link the check to the reminder. Deadlines and hooks are shared
 * statics, read at the moment they are needed.
 */
#include "catalogue/startup/UpdateCheck.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/startup/FolderProbe.h"
#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/AtomicFileWriter.h"
#include "foundation/files/FileTimes.h"
#include "foundation/net/HttpClient.h"
#include "foundation/net/HttpForms.h"
#include "foundation/net/NetSettings.h"
#include "foundation/net/SignedProgram.h"
#include "foundation/system/Launch.h"
#include "foundation/system/SystemAccount.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/Secrets.h"
#include "foundation/text/Translate.h"
#include "platform/ChildProcess.h"
#include "platform/DriveTable.h"

#include <QBuffer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String kCheckEnd("DM.CheckForUpdates - end");

QString updaterQuoted(const QString &path) { return QLatin1Char('"') + path + QLatin1Char('"'); }

// The folder of a host path can be written by this process's file-system user.
bool updaterFolderWritable(const QString &hostPath)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(hostPath).absolutePath());
    // AT_EACCESS tests the effective ids, the ones a real write would use; a plain access call
    // would test the real ids.
    return ::faccessat(AT_FDCWD, folder.constData(), W_OK, AT_EACCESS) == 0;
}

// Clears the read-only state (no write right for the owner) of an existing
// file; the error text, empty on success.
QString clearUpdaterReadOnly(const QString &hostPath)
{
    // The owner's write bit is added and the other permissions are kept. The mask 07777 drops the
    // file-type bits that stat returns with the mode: 0100444 becomes 0644. A file that already
    // has the bit is not touched.
    struct stat st {};
    const QByteArray name = QFile::encodeName(hostPath);
    if (::stat(name.constData(), &st) != 0)
        return MySysErrorMessage(errno);
    if ((st.st_mode & S_IWUSR) || ::chmod(name.constData(), (st.st_mode | S_IWUSR) & 07777) == 0)
        return {};
    return MySysErrorMessage(errno);
}

QString updaterDateText(const QString &hostPath)
{
    return QFileInfo(hostPath).lastModified().toString(QStringLiteral("dd.MM.yyyy"));
}

// Downloads the Updater from the server, checks its signature and puts it
// in place of the file, dated `date`. Every failure is traced and leaves the
// file as it was; false then.
bool downloadUpdater(const QString &updater, const QString &proxy, const TUpdaterInfo &info)
{
    const TDateTime date = UpdaterInfoDate(info.DateModified);
    AtomicFileWriter writer(updater);
    // The writer is opened before the download, so a target that cannot be opened ends the step
    // before any network traffic. The data reaches the real name only at Commit; the earlier
    // returns leave without it.
    if (const QString error = writer.Open(QFileInfo::exists(platform::ToHostPath(updater))); !error.isEmpty()) {
        TraceLog(QStringLiteral("<<< DM.CheckForUpdates:: UpdaterFile stream create error. UpdaterFile=")
                 + updaterQuoted(updater) + QStringLiteral(", ") + error);
        return false;
    }
    THttpClient client;
    QString error;
    try {
        SetHTTPparams(client, proxy);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // The announced size caps the body, itself capped by the fixed limit. An announced 5000000
    // bytes allows 5000000; an announced 0 gives no usable size, so the limit of 256 MiB applies.
    client.MaxBodyBytes = info.FileSize > 0 ? std::min(info.FileSize, kUpdaterDownloadLimit) : kUpdaterDownloadLimit;
    client.DeadlineMs = UpdateCheckDeadlinesRef().downloadMs;
    // The whole body is held in memory so that its signature can be checked before a single byte
    // goes to the writer.
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    THttpResponse response;
    // A failure while setting up the client is already in error and skips the request, so both
    // kinds of failure share the trace below.
    if (error.isEmpty())
        error = client.Get(UpdateServer() + QStringLiteral("/update/Updater.exe"), response, &body);
    if (!error.isEmpty()) {
        TraceLog(QStringLiteral("<<< DM.CheckForUpdates: IdHTTP.Get: ") + MaskSecrets(error));
        return false;
    }
    QString reason;
    if (!VerifySignedProgram(body.data(), &reason)) {
        TraceLog(QStringLiteral("<<< DM.CheckForUpdates: the downloaded ") + updaterQuoted(updater)
                 + QStringLiteral(" is refused: ") + reason);
        return false;
    }
    error = writer.Write(body.data().constData(), body.data().size());
    // A program file: its owner may run and change it, everybody run it.
    if (error.isEmpty() && ::fchmod(writer.Handle(), 0755) != 0)
        error = MySysErrorMessage(errno);
    // The mode was set on the open handle before this commit, so the file is executable from the
    // moment it takes its final name.
    if (error.isEmpty())
        error = writer.Commit(true);
    if (!error.isEmpty()) {
        TraceLog(QStringLiteral("<<< DM.CheckForUpdates: ") + updaterQuoted(updater) + QStringLiteral(": ") + error);
        return false;
    }
    // The file gets the announced date because the next check compares it with the server's; with
    // the download time instead, an unchanged Updater would be fetched again. An unreadable date
    // is 0 and is not applied. Failing to set the date is only traced, since the new file is
    // already in place.
    if (date > 0 && !SetFileDT(updater, kFileDT_LastWrite, date))
        TraceLog(QStringLiteral("<<< DM.CheckForUpdates: the date of ") + updaterQuoted(updater)
                 + QStringLiteral(" cannot be set"));
    return true;
}

// Step of the check that asks the server; false when the check goes on
// without a download (request failed, reply unusable, file unchanged or
// not writable); `stop` when it ends at once.
bool updaterNeedsDownload(const QString &updater, const QString &proxy, TUpdaterInfo &info, bool &stop)
{
    THttpClient client;
    THttpResponse response;
    QString error;
    // Setting up the client and sending the request share one try block, so an exception from
    // either ends as the same error text as a failed request.
    try {
        SetHTTPparams(client, proxy);
        client.MaxBodyBytes = kUpdaterInfoLimit;
        client.DeadlineMs = UpdateCheckDeadlinesRef().infoMs;
        error = client.Post(UpdateServer() + QStringLiteral("/update/Updater.php"), QByteArray(),
                            "application/x-www-form-urlencoded", response);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) {
        // A known cause gives a hint that is added to the message. Without one, the version
        // history page is opened, so the user can still look for a new version by hand.
        const QString hint = GetRecommend_HTTPS_Error(error, proxy);
        if (hint.isEmpty()) {
            QString edition;
            try {
                // The stored edition selects the page; the built-in one serves both as the default
                // and when the parameter cannot be read.
                edition = GetParam(QStringLiteral("Edition"), GV.Edition);
            } catch (const std::exception &) {
                edition = GV.Edition;
            }
            OpenURLInBrowser(VersionHistoryAddress(edition));
        }
        // The busy panel is taken down before a message box is shown, here and in the other
        // failing steps.
        BusyPanelOff();
        ErrorBox(Tr(QStringLiteral("[508]Текст ошибки")) + QStringLiteral(": ") + MaskSecrets(error)
                 + (hint.isEmpty() ? QString() : QLatin1Char(' ') + hint));
        return false;
    }
    if (!ParseUpdaterInfo(response.Body, info)) {
        // Only the first 200 bytes of the reply are traced, which keeps a long error page out of
        // the log.
        TraceLog(QStringLiteral("<<< DM.CheckForUpdates: the reply is no update information: ")
                 + QString::fromUtf8(response.Body.left(200)));
        return false;
    }
    const QString host = platform::ToHostPath(updater);
    if (QFileInfo::exists(host)) {
        if (const QString failure = clearUpdaterReadOnly(host); !failure.isEmpty()) {
            const QString text = failure + QStringLiteral(". Unable to clear the \"ReadOnly\" attribute of the file ")
                                 + updaterQuoted(updater);
            TraceLog(QStringLiteral("<<< DM.CheckForUpdates): ") + text);
            BusyPanelOff();
            ErrorBox(text, GV.AppNameVer);
            return false;
        }
        // Both size and date must match for the file to count as current. The date is compared as
        // "dd.MM.yyyy" text, so the time of day plays no part. A file of equal size with another
        // date is downloaded again.
        if (QFileInfo(host).size() == info.FileSize && updaterDateText(host) == info.DateModified) {
            TraceLog(QStringLiteral("DM.CheckForUpdates: DateModified and FileSize have not changed."));
            return false;
        }
    }
    // The probe runs only once a download is known to be needed, so an unchanged Updater starts
    // even from a folder that cannot be written.
    const QString failure = FolderProbeFailure(
        GV.CurPath, UpdateCheckHooksRef().writeProbeTries,
        Tr(QStringLiteral("[531]Запустите Varnok Backup с повышенными правами (от имени администратора) и повторите попытку.")));
    if (!failure.isEmpty()) {
        BusyPanelOff();
        ErrorBox(failure, GV.AppNameVer);
        // Unlike the other failures here, this one ends the whole check: the existing Updater is
        // not started.
        stop = true;
        return false;
    }
    return true;
}

// Verifies and starts the Updater; false when it was not started (traced).
bool startUpdater(const QString &updater)
{
    const QString host = platform::ToHostPath(updater);
    QString reason;
    // The file on disk is verified here even after a verified download, because this step is also
    // reached when nothing was downloaded.
    if (!VerifySignedProgramFile(host, &reason)) {
        TraceLog(QStringLiteral("<<< DM.CheckForUpdates: ") + updaterQuoted(updater) + QStringLiteral(" is not started: ")
                 + reason);
        return false;
    }
    // An empty hook counts as not elevated. Elevation is requested only when the folder is not
    // writable and the program does not run elevated yet; otherwise the Updater starts as a plain
    // detached process.
    const bool elevated = UpdateCheckHooksRef().isElevated ? UpdateCheckHooksRef().isElevated() : false;
    if (!updaterFolderWritable(host) && !elevated) {
        TraceLog(QStringLiteral("DM.CheckForUpdates: RunAsAdministrator ") + updaterQuoted(updater));
        if (!RunAsAdministrator(nullptr, updater, QString()))
            TraceLog(QStringLiteral("DM.CheckForUpdates: RunAsAdministrator failed or cancelled."));
        return true;
    }
    TraceLog(QStringLiteral("DM.CheckForUpdates: Run ") + updaterQuoted(updater));
    if (const int code = platform::StartDetached({host}); code != 0) {
        TraceLog(QStringLiteral("<<< Flintrock_CreateProcess: run ") + MySysErrorMessage(code));
        return false;
    }
    return true;
}

} // namespace

// Info is written only after both values have passed, so a refused reply leaves it unchanged.
bool ParseUpdaterInfo(const QByteArray &reply, TUpdaterInfo &info)
{
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    if (!doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    const QJsonValue date = o.value(QStringLiteral("DateModified"));
    const QJsonValue size = o.value(QStringLiteral("FileSize"));
    if (!date.isString() || date.toString().isEmpty() || !size.isDouble())
        return false;
    const double bytes = size.toDouble();
    // JSON numbers arrive as doubles. The bound of 9.0e15 lies below 2^53, where each whole number
    // is still exact, so the cast to qint64 loses nothing. 1048576 passes; 1.5, -1 and the text
    // "1048576" are refused.
    if (bytes != std::floor(bytes) || bytes < 0 || bytes > 9.0e15)
        return false;
    info.DateModified = date.toString();
    info.FileSize = qint64(bytes);
    return true;
}

TDateTime UpdaterInfoDate(const QString &dateModified)
{
    const QDate d = QDate::fromString(dateModified, QStringLiteral("dd.MM.yyyy"));
    // An impossible date such as "31.02.2024" is invalid and gives 0, which downloadUpdater takes
    // as no date to set.
    return d.isValid() ? EncodeDateTime(d.year(), d.month(), d.day()) : 0;
}

// CurPath is joined without a separator and so has to end in one.
QString UpdaterFile() { return GV.CurPath + QStringLiteral("Updater"); }

// Returns a reference to one object built at first use; a change made through it applies to
// requests started afterwards.
UpdateCheckDeadlines &UpdateCheckDeadlinesRef()
{
    static UpdateCheckDeadlines deadlines;
    return deadlines;
}

UpdateCheckHooks &UpdateCheckHooksRef()
{
    static UpdateCheckHooks hooks{[] {
        QString error;
        return IsElevated(error);
    }};
    return hooks;
}

void TDM::CheckForUpdates()
{
    TraceLog(QStringLiteral("DM.CheckForUpdates"));
    BusyPanelOn(Tr(QStringLiteral("[80]Пожалуйста, подождите ...")), true);
    const QString updater = UpdaterFile();
    QString proxy;
    // Unreadable proxy settings do not stop the check: proxy stays empty and the requests are made
    // with that.
    try {
        proxy = DecryptLightQK(GetParam(QStringLiteral("HTTPproxySettings"), QString()));
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< DM.CheckForUpdates: HTTPproxySettings: ") + QString::fromUtf8(e.what()));
    }
    TUpdaterInfo info;
    // Set by updaterNeedsDownload or by the failed download below; either way nothing is started
    // and no check day is stored.
    bool stop = false;
    // A download that failed or was refused starts nothing: the old Updater
    // is out of date.
    if (updaterNeedsDownload(updater, proxy, info, stop) && !downloadUpdater(updater, proxy, info)) {
        BusyPanelOff();
        stop = true;
    }
    if (stop) {
        TraceLog(kCheckEnd);
        return;
    }
    BusyPanelOff();
    if (!startUpdater(updater)) {
        TraceLog(kCheckEnd);
        return;
    }
    try {
        // With the reminder switched off by "-1" the day of the check is not recorded. An empty
        // setting is not "-1", so the day is still stored.
        if (GetParam(QStringLiteral("RemindCheckUpdatesEveryDays"), QString()) != QLatin1String("-1")) {
            QString error;
            // The cast drops the time of day, so a moment of 45000.75 is stored as "45000", the
            // form RemindCheckUpdatesDueDays reads back.
            SetParam(GV.cnSQLite, QStringLiteral("LastCheckedUpdates"), QString::number(qint64(NowDT())), true, error);
            if (!error.isEmpty())
                TraceLog(QStringLiteral("<<< DM.CheckForUpdates: LastCheckedUpdates: ") + error);
        }
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< DM.CheckForUpdates: LastCheckedUpdates: ") + QString::fromUtf8(e.what()));
    }
    TraceLog(kCheckEnd);
}

QString RemindCheckUpdatesText(int days, const QString &helpCaption, const QString &checkCaption)
{
    QString path = helpCaption + QStringLiteral(" -> ") + checkCaption;
    // The captions carry "&" as a shortcut-key mark, which would show up as a plain character in
    // the message.
    path.remove(QLatin1Char('&'));
    return Format(Tr(QStringLiteral("[1083]Прошло %d дней после последней проверки обновлений программы.<br>Вы можете "
                                    "выполнить проверку, используя пункт меню %s<br><br>Выполнить проверку сейчас?")),
                  days, path);
}

int RemindCheckUpdatesDueDays(const QString &everyDays, const QString &lastChecked, TDateTime today)
{
    if (everyDays.trimmed().isEmpty() || everyDays.trimmed() == QLatin1String("-1") || lastChecked.trimmed().isEmpty())
        return -1;
    bool intervalOk = false, lastOk = false;
    const int interval = everyDays.trimmed().toInt(&intervalOk);
    const double last = lastChecked.trimmed().toDouble(&lastOk);
    if (!intervalOk || !lastOk)
        return -1;
    // Both moments are cut to whole days first, so calendar days count and not spans of 24 hours.
    // Last "45000", today 45007.6 and an interval of "7" give 7 days, and the reminder is due; at
    // 45006.9 it is 6 and the result is -1. The absolute value makes a last day in the future
    // count by its distance too.
    const int days = int(std::floor(std::fabs(std::floor(today) - std::floor(last))));
    return days >= interval ? days : -1;
}

void TDM::RemindCheckUpdates_IfNeeded(const QString &helpCaption, const QString &checkCaption,
                                      const std::function<void()> &clickCheck)
{
    if (remindedCheckUpdates_)
        return;
    // Set before anything can fail or return, so the question is considered once per data module,
    // even if the parameters cannot be read.
    remindedCheckUpdates_ = true;
    int days = -1;
    try {
        days = RemindCheckUpdatesDueDays(GetParam(QStringLiteral("RemindCheckUpdatesEveryDays"), QString()),
                                         GetParam(QStringLiteral("LastCheckedUpdates"), QString()), NowDT());
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< RemindCheckUpdates_IfNeeded: ") + QString::fromUtf8(e.what()));
    }
    if (days < 0)
        return;
    QString input;
    bool dontAsk = false;
    const int answer = CustomBox(RemindCheckUpdatesText(days, helpCaption, checkCaption),
                                 Tr(QStringLiteral("[1057]Проверка обновлений")), 3, 1, kBoxIconQuestion, QString(), input,
                                 false, Tr(QStringLiteral("[1011]Больше не спрашивать")), false, dontAsk);
    // The tick box is honoured whatever the answer was. The stored "-1" makes
    // RemindCheckUpdatesDueDays return -1 from then on.
    if (dontAsk) {
        QString error;
        SetParam(GV.cnSQLite, QStringLiteral("RemindCheckUpdatesEveryDays"), QStringLiteral("-1"), true, error);
        if (!error.isEmpty())
            TraceLog(QStringLiteral("<<< RemindCheckUpdates_IfNeeded: ") + error);
    }
    // The check starts last, after the setting is stored, so CheckForUpdates already sees the new
    // "-1".
    if (answer == kBoxResultYes && clickCheck)
        clickCheck();
}
