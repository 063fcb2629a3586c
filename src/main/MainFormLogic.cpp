/*
 * Turns plain values, such as a service state, close flags, a stored number or command line text,
 * into decisions that the main window carries out. Nothing here touches a widget or keeps state
 * between calls; what must survive from one call to the next, such as the previous service state
 * or the cached account, is passed in by the caller. A close request runs through two steps:
 * CloseQueryStep picks what to ask, and CloseQueryOutcome turns the answer into what to do. The
 * layout ratio is held to its minimum both when calculated and when read back.
 */
#include "main/MainFormLogic.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/service/ServiceControl.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/Translate.h"

#include <cmath>

TServicePanelLook ServicePanelLook(int state, int installed, const QString &serviceName, const QString &account,
                                   const QString &managerError)
{
    // The look starts as a change with the configuration button enabled; each case below adds what
    // differs. A state that no case takes must not return this object, because its change flag is
    // already set.
    TServicePanelLook look;
    look.change = true;
    look.configEnabled = true;
    switch (state) {
    case 1:
        look.text = Format(Tr(QStringLiteral("[1000]ВНИМАНИЕ! Служба \"%s\" не запущена. Если задания настроены, то для "
                                             "их выполнения необходимо запустить службу.")),
                           serviceName);
        look.colour = ServiceColour::Red;
        look.image = ServiceImage::Stopped;
        look.labelOffset = 26;
        look.startEnabled = true;
        return look;
    case 2:
    case 3:
        look.text = Format(state == 2 ? Tr(QStringLiteral("[1002]Служба \"%s\" запускается ..."))
                                      : Tr(QStringLiteral("[1003]Служба \"%s\" останавливается ...")),
                           serviceName);
        // Neither startEnabled nor stopEnabled is set here, so both commands stay disabled while
        // the service is between two states.
        look.labelOffset = 2;
        return look;
    case 4:
        look.text = Format(Tr(QStringLiteral("[1001]Служба \"%s\" работает под учетной записью \"%s\"")), serviceName,
                           ServiceAccountShown(account));
        look.colour = ServiceColour::Green;
        look.image = ServiceImage::Running;
        look.labelOffset = 26;
        look.stopEnabled = true;
        look.clearLabel4 = true;
        return look;
    default:
        break;
    }
    if (state < 0 && state >= -3 && installed == -1) {
        look.text = Format(Tr(QStringLiteral("[10300]ВНИМАНИЕ! Диспетчер служб недоступен, поэтому службой \"%s\" "
                                             "нельзя управлять: %s")),
                           serviceName, managerError);
        look.colour = ServiceColour::Red;
        look.image = ServiceImage::NotInstalled;
        look.labelOffset = 26;
        look.configEnabled = false;
        // The same text serves as the hint of the disabled commands, so the reason from the
        // manager is shown in both places.
        look.commandsReason = look.text;
        return look;
    }
    if (state < 0 && state >= -3 && installed == 0) {
        look.text = Format(Tr(QStringLiteral("[999]ВНИМАНИЕ! Служба \"%s\" не установлена. Необходимо установить службу.")),
                           serviceName);
        look.colour = ServiceColour::Red;
        look.image = ServiceImage::NotInstalled;
        look.labelOffset = 26;
        look.configEnabled = false;
        return look;
    }
    // A fresh look has change false, which leaves the display alone. State -2 with installed 1
    // ends here: the query failed although the service exists, so the last known display stays.
    return TServicePanelLook{};
}

QString RunningServiceAccount(int previousState, QString &cache, const std::function<QString()> &readShared,
                              const QString &managerAccount)
{
    // An empty shared value leaves the cache empty, so the next call reads it again. A filled
    // cache is kept only while the previous state was 4, since a restarted service may run under
    // another account.
    if (cache.isEmpty() || previousState != 4)
        cache = readShared ? readShared() : QString();
    return cache.isEmpty() ? managerAccount : cache;
}

TServiceStateStep ServiceStateTransition(int previousState, int state, int installed)
{
    TServiceStateStep step;
    step.managerUnreachable = state >= -3 && state <= -1 && installed == -1;
    // Only the edge counts: from 1 to 4 opens the link, from 4 to 4 does nothing, and from 4 to -1
    // sets clearMissedShown, because a failed query also counts as having left the running state.
    step.openLink = previousState != 4 && state == 4;
    step.clearMissedShown = previousState == 4 && state != 4;
    return step;
}

bool CloseWithoutAsking(const TCloseFlags &f)
{
    return f.cleanedUp || f.queryEndSession || f.criticalError || f.quietClose || f.needClose;
}

CloseStep CloseQueryStep(const TCloseFlags &flags, const QString &remembered, bool linkOpen)
{
    // These flags must be tested first: a forced or quiet close may not be held up by a question
    // or diverted to the tray by the remembered action.
    if (CloseWithoutAsking(flags))
        return CloseStep::Allow;
    // The exit command comes before the test for "2", so a remembered move to the tray does not
    // swallow an explicit exit; it leads to the question instead.
    if (flags.exitFromTray)
        return remembered == QLatin1String("1") ? CloseStep::Allow : CloseStep::AskExit;
    if (remembered == QLatin1String("2"))
        return CloseStep::ToTray;
    // An empty or unknown text closes without a question, just as "1" does; asking needs exactly
    // "0".
    if (remembered != QLatin1String("0"))
        return CloseStep::Allow;
    return linkOpen ? CloseStep::AskRequest : CloseStep::AskClose;
}

TCloseOutcome CloseQueryOutcome(CloseStep step, int answer, bool ticked)
{
    TCloseOutcome out;
    switch (step) {
    case CloseStep::Allow:
        out.allow = true;
        break;
    case CloseStep::ToTray:
        out.toTray = true;
        break;
    case CloseStep::AskExit:
        out.allow = answer == kBoxResultYes;
        // A refused exit clears the flag, otherwise the next click on the close box would still be
        // treated as the exit command.
        out.clearExitFromTray = !out.allow;
        break;
    case CloseStep::AskClose:
        out.allow = answer == kBoxResultYes;
        break;
    case CloseStep::AskRequest:
        out.allow = answer == kRequestFirst;
        out.toTray = answer == kRequestSecond;
        // The tick counts only together with an answer that closes or goes to the tray. A
        // cancelled request stores nothing, so the question comes back next time.
        if (ticked && (out.allow || out.toTray))
            out.storeRemembered = QString::number(answer);
        break;
    }
    return out;
}

QString CloseRequestText(bool trayAvailable)
{
    return Tr(QStringLiteral("[7]Вы пытаетесь закрыть программу настройки..")) + QLatin1Char(' ')
           + (trayAvailable
                  ? Tr(QStringLiteral("[981]Если вы хотите видеть процесс выполнения заданий ..."))
                  : Tr(QStringLiteral("[10481]Если вы хотите видеть процесс выполнения заданий, сверните программу на "
                                      "панель задач.")));
}

QString CloseQueryTraceLine(const TCloseFlags &f, const QString &remembered)
{
    const auto b = [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };
    return QStringLiteral("FormCloseQuery: GV.IsCriticalError=") + b(f.criticalError)
           + QStringLiteral(", IsQueryEndSession=") + b(f.queryEndSession) + QStringLiteral(", CommandLineExiting=")
           + b(f.quietClose) + QStringLiteral(", ExitingFromTray=") + b(f.exitFromTray)
           + QStringLiteral(", RememberedActionOnClose=") + remembered + QStringLiteral(", NeedClose=") + b(f.needClose);
}

// A runningTaskId of -1 means that no task runs.
bool QuietCloseDue(bool quiet, bool queueEmpty, int runningTaskId) { return quiet && queueEmpty && runningTaskId == -1; }

bool FreeMemoryDue(bool queueEmpty, int runningTaskId, int second)
{
    return queueEmpty && runningTaskId == -1 && (second == 0 || second == 30);
}

double CalcKoefPnlEmpty(int windowHeight, int pnlEmptyHeight, double previous)
{
    // The cast keeps the fraction: 900 over 400 gives 2.25, while integer division would give 2. A
    // window of 600 over a panel of 500 gives 1.2 and is raised to 1.5.
    double k = pnlEmptyHeight != 0 ? double(windowHeight) / pnlEmptyHeight : previous;
    return k < kKoefPnlEmptyMin ? kKoefPnlEmptyMin : k;
}

double ReadKoefPnlEmpty(const QString &stored)
{
    // Stored in the user's notation of the day it was written: read it
    // with either separator, so a changed locale does not lose it.
    QString text = stored.trimmed();
    // With both notations brought to a point, "1,8" and "1.8" read the same under the fixed
    // settings below, whatever the current locale.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    TFormatSettings dot;
    dot.DecimalSeparator = QLatin1Char('.');
    dot.ThousandSeparator = QChar();
    double k = kKoefPnlEmptyDefault;
    try {
        if (!text.isEmpty())
            k = MyStrToFloat(text, dot);
    } catch (const std::exception &) {
        k = kKoefPnlEmptyDefault;
    }
    // NaN compares false with everything, so without this test it would slip past the minimum
    // check below and be returned as the ratio.
    if (!std::isfinite(k))
        k = kKoefPnlEmptyDefault;
    return k < kKoefPnlEmptyMin ? kKoefPnlEmptyMin : k;
}

void ParseRunIds(const QString &piece, QList<int> &ids, QStringList &refused)
{
    // For "-run=3;0;abc;;12" the ids get 3 and 12, refused gets "0" and "abc", and the empty piece
    // is dropped without a word. Both lists are appended to, so several arguments can be gathered
    // into the same pair.
    for (const QString &id : piece.mid(5).split(QLatin1Char(';'))) {
        // toInt refuses numbers beyond int; task ids start at 1
        bool ok = false;
        const int n = id.toInt(&ok);
        if (ok && n > 0)
            ids.append(n);
        else if (!id.isEmpty())
            refused.append(id);
    }
}

QList<int> CommandLineRunIds(const QStringList &arguments, QStringList *refused)
{
    QList<int> ids;
    QStringList dropped;
    for (const QString &arg : arguments)
        if (arg.contains(QLatin1String("-run=")))
            ParseRunIds(arg, ids, dropped);
    // The caller's list is replaced, not extended, and is set to empty when nothing was refused.
    // Ids given twice stay twice in the result.
    if (refused)
        *refused = dropped;
    return ids;
}
