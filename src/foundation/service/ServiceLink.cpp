/*
 * Edits the texts shared with the service as lists of lines: a buffer is read whole, split,
 * changed and written back whole under its lock. Status lines are replaced by position, orders are
 * appended and later taken all at once, and variables are found by their name at the start of a
 * line. SetBSThreadLineWhen, AddPoruchenie and SetGlobalVar keep errors from their callers, while
 * TakeOrders and GetGlobalVar let them through. ReadBuffer can pause and retry, so a held lock may
 * make other threads wait.
 */
#include "foundation/service/ServiceLink.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/service/ServiceProtocol.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/FormatFloat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/TextLines.h"

#include <new>

namespace {

constexpr double kSecondsPerDay = 86400.0;

// Writes the lines back; a text that does not fit raises.
void writeLines(TSharedBuffer &buffer, const QStringList &lines)
{
    const QString error = WriteBuffer(buffer, JoinTextLines(lines));
    if (!error.isEmpty())
        throw QKError(QStringLiteral("%1: %2").arg(buffer.MessageName(), error));
}

QString errorText(const std::exception &e)
{
    // QKError carries its text as a QString, which is taken directly instead of going through the
    // 8-bit what().
    if (const auto *qk = dynamic_cast<const QKError *>(&e))
        return qk->message();
    // This wording is searched for in SetBSThreadLineWhen to decide whether memory use is traced,
    // so both places must agree.
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("Out of memory");
    return QString::fromLocal8Bit(e.what());
}

int lineOfVariable(const QStringList &lines, const QString &name)
{
    // The equals sign is part of the search, so "Action" does not find the line
    // "ActionAfterAllTasks=1".
    const QString start = name + QLatin1Char('=');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(start))
            return i;
    return -1;
}

} // namespace

void SetBSThreadLine(int n, const QString &text) { SetBSThreadLineWhen(n, text, nullptr); }

bool SetBSThreadLineWhen(int n, const QString &text, const std::function<bool(const QStringList &)> &condition)
{
    try {
        QMutexLocker locker(&pBSThread.Lock());
        QStringList lines = SplitTextLines(ReadBuffer(pBSThread));
        if (lines.size() < kBSThreadMinLines || n < 0 || n >= lines.size())
            return false;
        // The condition runs with the lock held, so the lines it judged cannot be changed by
        // another thread of this program before the write. It should be quick.
        if (condition && !condition(lines))
            return false;
        // A line break in the text would move the lines after it, and those are read by position.
        lines[n] = OneLineText(text);
        writeLines(pBSThread, lines);
        return true;
    } catch (const std::exception &e) {
        const QString message = errorText(e);
        TraceLog(QStringLiteral("<<< SetBSThreadLine warning: ") + message);
        if (message.contains(QLatin1String("Out of memory")))
            TraceLog(GetMemoryUsed_st(4));
    }
    return false;
}

namespace {
std::function<void()> &takeOrdersHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void SetTakeOrdersHook(std::function<void()> hook) { takeOrdersHook() = std::move(hook); }

QString TakeOrders()
{
    QMutexLocker locker(&pPoruchenia.Lock());
    // An empty buffer is left without a write, so an order the service adds just then is not wiped
    // out.
    if (ReadBuffer(pPoruchenia).isEmpty())
        return {};
    // The hook runs while the lock is held.
    if (takeOrdersHook())
        takeOrdersHook()();
    const QString text = ReadBuffer(pPoruchenia);
    const QString error = WriteBuffer(pPoruchenia, QString());
    // The error is raised instead of returning the text, since orders left in the buffer would be
    // taken a second time by the next call.
    if (!error.isEmpty())
        throw QKError(QStringLiteral("%1: %2").arg(pPoruchenia.MessageName(), error));
    return text;
}

QString OrderTimeLimitText(double moment) { return FormatFloat(QString(), moment, UserFormatSettings()); }

void AddPoruchenie(const QString &order, qint64 taskId)
{
    // Reads and writes of a closed buffer report no error, so without this test the order would be
    // traced as added though it went nowhere.
    if (!pPoruchenia.IsOpen())
        return;
    // Moments are day numbers, so 6 seconds are added as 6 / 86400, about 0.0000694. Task 7 gives
    // "RefreshTask#task_id=7#TimeLimit=..." for the order "RefreshTask".
    const QString line = OneLineText(order) + QStringLiteral("#task_id=%1#TimeLimit=").arg(taskId) +
                         OrderTimeLimitText(NowDT() + kOrderLifeSeconds / kSecondsPerDay);
    try {
        QMutexLocker locker(&pPoruchenia.Lock());
        QStringList lines = SplitTextLines(ReadBuffer(pPoruchenia));
        // The test comes before the append: 100 lines still grow to 101, and the next call drops
        // those and leaves its own line alone.
        if (lines.size() > kOrdersMaxLines) {
            lines.clear();
            TraceLog(QStringLiteral("BSThread. AddPoruchenie, pPoruchenia is cleared ..."));
        }
        lines << line;
        writeLines(pPoruchenia, lines);
        TraceLog(QStringLiteral("AddPoruchenie: %1, SL.Count=%2").arg(line, QString::number(lines.size())));
    } catch (const std::exception &e) {
        QString trace = QStringLiteral("AddPoruchenie Exception: ") + errorText(e) + QStringLiteral(", st=") + line;
        if (!pPoruchenia.IsOpen())
            trace += QLatin1String(", pPoruchenia=nil");
        TraceLog(trace);
    }
}

QString GetGlobalVar(const QString &name)
{
    if (!pGlobalBuffer.IsOpen())
        return {};
    const QStringList lines = SplitTextLines(ReadBuffer(pGlobalBuffer));
    const int i = lineOfVariable(lines, name);
    // The value starts after the first equals sign and may contain more of them: "A=b=c" gives
    // "b=c" for "A".
    return i < 0 ? QString() : lines[i].mid(name.size() + 1);
}

void SetGlobalVar(const QString &name, const QString &value)
{
    try {
        QMutexLocker locker(&pGlobalBuffer.Lock());
        if (!pGlobalBuffer.IsOpen())
            return;
        QStringList lines = SplitTextLines(ReadBuffer(pGlobalBuffer));
        // The value is kept to one line, as its second line could otherwise be read as a variable
        // of its own.
        const QString line = name + QLatin1Char('=') + OneLineText(value);
        const int i = lineOfVariable(lines, name);
        if (i < 0)
            lines << line;
        else
            lines[i] = line;
        writeLines(pGlobalBuffer, lines);
    } catch (...) {
    }
}
