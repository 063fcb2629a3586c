/*
 * Builds the texts of a critical-error report and runs the display from the first trace line to
 * the end of the process. ShowCriticalError first settles the error text in the shared
 * CriticalError record, then gathers what it needs from the parameters and the windows, lets the
 * main window clean up, hands a request to the report hook and decides about a restart. The order
 * matters: the clean-up closes the catalogue connection, so the connection's state and the
 * parameters are taken before it. The functions above it only format or decide on the facts they
 * are given, except CurrentCriticalErrorMemoFacts, which collects them.
 */
#include "catalogue/startup/CriticalErrorReport.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/system/SystemAccount.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/FormatSettings.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/Secrets.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/Translate.h"
#include "platform/ChildProcess.h"
#include "platform/DriveTable.h"
#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace {

// Started when the program is loaded, before main: how long this copy has run.
const QElapsedTimer g_programClock = [] {
    QElapsedTimer t;
    t.start();
    return t;
}();

// Parameters whose values never go into a report.
bool isReportSecretParam(const QString &name)
{
    // Names are compared whole and by case: "p" is left out, while a name such as "P" goes through
    // MaskSecrets like the others.
    return name == QLatin1String("p") || name == QLatin1String("a") || name == QLatin1String("HTTPproxySettings");
}

} // namespace

QString CriticalErrorHiddenText(const QString &hiddenText, const TCriticalErrorContext &c, const TMassParams &params)
{
    QString text = hiddenText;
    // The first added piece follows an existing text after ", ", later ones start a new line. With
    // the hidden text X, no active form and a task T of type 1, the result begins: X,
    // FocusedTask="T" (task), and then breaks the line.
    bool first = true;
    auto add = [&](const QString &piece) {
        if (!text.isEmpty())
            text += first ? QStringLiteral(", ") : QStringLiteral(",\r\n");
        text += piece;
        first = false;
    };
    if (!c.active.formClass.isEmpty())
        add(QStringLiteral("ActiveForm=\"") + c.active.formClass + QStringLiteral("\", ") + c.active.formCaption);
    // This piece is added even without a task, as FocusedTask="", so the report tells "no task"
    // from "not recorded". The kind is named only beside a name, and every type but 0 counts as a
    // task.
    QString task = QStringLiteral("FocusedTask=\"") + c.focusedTaskName + QLatin1Char('"');
    if (!c.focusedTaskName.isEmpty())
        task += c.focusedTaskType == 0 ? QStringLiteral(" (group)") : QStringLiteral(" (task)");
    add(task);
    if (!c.active.controlClass.isEmpty())
        add(QStringLiteral("ActiveControl=\"") + c.active.controlClass + QStringLiteral("\", ") + c.active.controlName);
    add(c.memoryUsed);
    add(QString(c.installation).replace(QStringLiteral(", "), QStringLiteral("\r\n")));
    text += QStringLiteral("\r\n");
    // The name stays even when the value is withheld, as in "p=", which still shows that the
    // parameter is set.
    for (const TParam &p : params)
        text += QStringLiteral("\r\n") + p.Name + QLatin1Char('=')
                + (isReportSecretParam(p.Name) ? QString() : MaskSecrets(p.Value));
    return text;
}

TCriticalErrorMemoFacts CurrentCriticalErrorMemoFacts(const QString &message)
{
    TCriticalErrorMemoFacts f;
    f.now = NowDT();
    f.message = message;
    QString disk, error;
    // The disk name is kept only when the check fails; an empty field makes CriticalErrorMemo
    // leave the line out.
    if (!IsDiskAccessible(GV.CurPath, disk, error))
        f.unreachableDisk = disk;
    f.appName = GV.AppName;
    f.appVer = GV.AppVer;
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    f.exeModified = FromQDateTime(exe.lastModified());
    f.exeSize = exe.size();
    // QFileInfo gives size 0 for a missing file, so the memo can also be built when there is no
    // catalogue.
    f.catalogueSize = QFileInfo(platform::ToHostPath(GV.WorkPath + QStringLiteral("VarnokBackup.tid"))).size();
    f.os = GV.SysInfo.OS_st;
    // An error can come before the start-up has made the translation engine, hence the test for
    // null.
    f.langId = TranslationEngine() ? TranslationEngine()->CurrentLangID() : QString();
    f.privileges = GetPrivilegesString();
    const TFormatSettings &fs = UserFormatSettings();
    f.decimalSeparator = fs.DecimalSeparator;
    f.shortDateFormat = fs.ShortDateFormat;
    f.shortTimeFormat = fs.ShortTimeFormat;
    return f;
}

QString CriticalErrorMemo(const TCriticalErrorMemoFacts &f)
{
    QStringList lines;
    lines << LDateToStr(true, f.now) + QStringLiteral("  ") + LTimeToStr(false, f.now);
    // A NUL left in the message could end the text early wherever it is handled as a C string.
    lines << QString(f.message).replace(QChar(u'\0'), QStringLiteral("#0"));
    if (!f.unreachableDisk.isEmpty())
        lines << Format(Tr(QStringLiteral("[1106]Диск \"%s\" недоступен.")), f.unreachableDisk);
    lines << QString();
    lines << QStringLiteral("Application: ") + f.appName + QLatin1Char(' ') + f.appVer + QStringLiteral(", modified exe: ")
                 + LDateTimeToStr(true, f.exeModified) + QStringLiteral(", size exe: ") + QString::number(f.exeSize)
                 + QStringLiteral(" bytes, Tid file size=") + FormatSize(2, 0, true, f.catalogueSize);
    lines << QStringLiteral("OS: ") + f.os + QStringLiteral(", LangID=") + f.langId;
    if (!f.privileges.isEmpty())
        lines << f.privileges;
    lines << QStringLiteral("DecimalSeparator: ") + f.decimalSeparator;
    lines << QStringLiteral("ShortDateFormat: ") + f.shortDateFormat;
    lines << QStringLiteral("ShortTimeFormat: ") + f.shortTimeFormat;
    return lines.join(QStringLiteral("\r\n"));
}

// The limit itself is outside: 59999 ms counts as recent, 60000 does not. Without the restart
// switch the running time plays no part.
bool RestartedRecently(bool progRestarted, qint64 runningMs) { return progRestarted && runningMs < kRecentRestartMs; }

bool ShouldRestartAfterCriticalError(bool restartChecked, bool mainFormReady, bool progRestarted, qint64 runningMs)
{
    return restartChecked && mainFormReady && !RestartedRecently(progRestarted, runningMs);
}

QString CriticalErrorCause(const QString &errMessage, const QString &hiddenText)
{
    // Trimming only decides whether there is a message; the message itself is returned unchanged.
    // The hidden text is trimmed and masked, because it now becomes visible.
    if (!errMessage.trimmed().isEmpty())
        return errMessage;
    if (!hiddenText.trimmed().isEmpty())
        return MaskSecrets(hiddenText.trimmed());
    return Tr(QStringLiteral("[10301]Текст ошибки не был записан"));
}

CriticalErrorSteps &CriticalErrorStepsRef()
{
    static CriticalErrorSteps steps;
    return steps;
}

// Runs once per module object and normally does not return, as its last step ends the process.
// Failures while gathering facts are swallowed, so that the report still appears with what is
// known.
void TDM::ShowCriticalError(const QString &mainCaption, const QString &focusedTaskName, int focusedTaskType)
{
    // An error raised while the first one is being displayed comes in here again; it is only
    // traced. The flag is set before any step that could fail.
    if (criticalErrorShown_) {
        TraceLog(QStringLiteral("ShowCriticalError: already shown: ") + mainCaption);
        return;
    }
    criticalErrorShown_ = true;
    TraceLog(QStringLiteral("ShowCriticalError: ") + mainCaption);
    // Must come before HiddenText is extended below, or an error without a message would show the
    // whole context as its cause.
    CriticalError.ErrMessage = CriticalErrorCause(CriticalError.ErrMessage, CriticalError.HiddenText);
    TraceLog(QStringLiteral("ShowCriticalError: error: ") + CriticalError.ErrMessage);
    TSQLiteConnection *cn = GV.cnSQLite;
    try {
        if (cn && cn->InTransaction())
            cn->Rollback();
    } catch (...) {
    }
    // Taken now: the main window's clean-up below closes the connection.
    const bool catalogueOpen = cn && cn->Connected();
    BusyPanelOff();
    // These defaults stand if reading fails. Values read before the exception are kept, so a proxy
    // setting that cannot be descrambled leaves all three others at their defaults.
    QString proxy, showErrorIfError = QStringLiteral("0"), restartIfError = QStringLiteral("0"), contactEmail;
    try {
        proxy = DecryptLightQK(GetParam(QStringLiteral("HTTPproxySettings"), QString()));
        showErrorIfError = GetParam(QStringLiteral("ShowErrorIfError"), QStringLiteral("0"));
        restartIfError = GetParam(QStringLiteral("RestartProgramIfError"), QStringLiteral("0"));
        contactEmail = GetParam(QStringLiteral("ContactEmail"), QString());
    } catch (...) {
    }
    try {
        TCriticalErrorContext context;
        if (hooks_.activeWindowFacts)
            context.active = hooks_.activeWindowFacts();
        context.focusedTaskName = focusedTaskName;
        context.focusedTaskType = focusedTaskType;
        context.memoryUsed = GetMemoryUsed_st(4);
        QString langId;
        if (TranslationEngine())
            langId = TranslationEngine()->CurrentLangID();
        context.installation = GetInstanceInfo(CurrentInstanceFacts(
            langId, contactEmail, GetParam(QStringLiteral("FirstInstallationDay"), QString())));
        // The assignment is the last step of the block: if collecting the context throws, the
        // hidden text stays as it was.
        CriticalError.HiddenText = CriticalErrorHiddenText(CriticalError.HiddenText, context, MassParams());
    } catch (...) {
    }
    if (hooks_.mainFormCleanUp)
        hooks_.mainFormCleanUp();

    TErrorReportRequest request;
    request.proxySettings = proxy;
    request.runningTask = CurTask_inBSThread;
    request.contactEmail = contactEmail;
    request.caption = Format(Tr(QStringLiteral("[502]Произошла ошибка в программе %s!")), GV.AppNameVer);
    request.memo = CriticalErrorMemo(CurrentCriticalErrorMemoFacts(CriticalError.ErrMessage));
    // Without an open catalogue the report is shown whatever the setting says.
    request.show = !catalogueOpen || showErrorIfError == QLatin1String("1");
    // Measured once, before the report window opens. The time a user spends reading the report
    // therefore cannot turn a recent restart into an old one.
    const qint64 runningMs = g_programClock.elapsed();
    request.restart = restartIfError == QLatin1String("1");
    if (RestartedRecently(switches_.progRestarted, runningMs)) {
        request.restart = false;
        request.noRestartReason =
            Tr(QStringLiteral("[10302]Программа уже была перезапущена после ошибки меньше минуты назад и не будет "
                              "перезапущена снова."));
        TraceLog(QStringLiteral("ShowCriticalError: no restart: this copy was started again after an error %1 ms ago")
                     .arg(runningMs));
    }
    // Without a report hook this stays false, whatever the restart setting holds.
    bool restart = false;
    if (hooks_.errorReport)
        restart = hooks_.errorReport(request);

    // A missing hook counts as "not ready", so an error during start-up does not start the program
    // again.
    const bool mainFormReady = hooks_.mainFormReady && hooks_.mainFormReady();
    if (ShouldRestartAfterCriticalError(restart, mainFormReady, switches_.progRestarted, runningMs)) {
        TraceLog(QStringLiteral("ShowCriticalError: restart"));
        // ParseStartSwitches in the new copy turns this switch into progRestarted, which
        // RestartedRecently needs to stop a restart loop.
        StartProgramAgain({QStringLiteral("-progrestarted")});
    }
    EndProgramProcess();
}

void StartProgramAgain(const QStringList &switches)
{
    const CriticalErrorSteps &steps = CriticalErrorStepsRef();
    const QString program = steps.program.isEmpty() ? QCoreApplication::applicationFilePath() : steps.program;
    // A code other than 0 is a system error number. It is only shown; the caller goes on to end
    // this process.
    if (const int code = platform::StartDetached(QStringList{program} + switches); code != 0)
        ErrorBox(MySysErrorMessage(code));
}

void EndProgramProcess()
{
    // A replaced exit may return, so the function leaves here instead of falling through to the
    // real end.
    if (CriticalErrorStepsRef().exit) {
        CriticalErrorStepsRef().exit(0);
        return;
    }
    // _exit runs no static destructors or exit handlers and does not flush the C streams, so they
    // are flushed by hand first.
    std::fflush(nullptr);
    ::_exit(0);
}
