/*
 * Owns the five buffers shared with the service and opens, reads, writes and closes them.
 * OpenSharedMemoryLink drops an old link, then tries to open the whole set under names built from
 * the working folder; allOpen turns true only after the last buffer opened. Each TSharedBuffer
 * locks its view for a single call, and ReadBuffer adds retries and tracing on top. A closed
 * buffer reads as empty and accepts writes without an error, so callers that care must ask IsOpen
 * first.
 */
#include "foundation/service/SharedBuffers.h"
#include "foundation/service/ServiceProtocol.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/Translate.h"

#include "foundation/service/ServiceAccountAccess.h"
#include "foundation/service/ServiceControl.h"
#include "foundation/service/SvcwardenStart.h"

#include <QThread>
#include <atomic>
#include <grp.h>
#include <pwd.h>

TSharedBuffer pBSThread("BSThread_file_", "pBSThread");
TSharedBuffer pPoruchenia("Poruchenia_", "pPoruchenia");
TSharedBuffer pCommand("Command_buffer_", "pCommand");
TSharedBuffer pQueueBuffer("Queue_buffer_", "pQueueBuffer");
TSharedBuffer pGlobalBuffer("Global_buffer_", "pGlobalBuffer");

namespace {

// Atomic because IsSharedMemoryOpen reads it without taking a lock.
std::atomic<bool> allOpen{false};

// The buffers in their opening order with the prefix of their open errors.
struct BufferEntry {
    TSharedBuffer *buffer;
    const char *errorPrefix;
};
const BufferEntry kBuffers[] = {
    {&pBSThread, "OpenSharedMemory: "},    {&pPoruchenia, "OpenSharedMemory Poruch: "},
    {&pCommand, "OpenSharedMemory: "},     {&pQueueBuffer, "OpenSharedMemory: "},
    {&pGlobalBuffer, "openSharedMemory: "},
};

const QLatin1String kNamespace("Global\\");

} // namespace

TSharedBuffer::TSharedBuffer(const char *kind, const char *messageName)
    : kind_(QLatin1String(kind)), messageName_(QLatin1String(messageName))
{
}

bool TSharedBuffer::IsOpen() const
{
    QMutexLocker locker(&lock_);
    return view_.isOpen();
}

platform::SharedMemoryError TSharedBuffer::Open(const QString &name, const platform::SharedMemoryAccess &access)
{
    QMutexLocker locker(&lock_);
    // The limit is 64 MiB (67108864 bytes); the header tells why larger objects are refused.
    return view_.open(name, kSharedBufferMaxSize, access);
}

void TSharedBuffer::Close()
{
    QMutexLocker locker(&lock_);
    view_.close();
}

QString TSharedBuffer::ReadOnce(QString &error) const
{
    QMutexLocker locker(&lock_);
    error.clear();
    // No error is set for a closed buffer, so ReadBuffer returns the empty text at its first try
    // instead of retrying.
    if (!view_.isOpen())
        return {};
    return view_.readText(error);
}

QString TSharedBuffer::Write(const QString &text)
{
    QMutexLocker locker(&lock_);
    // The text is dropped here and the empty result looks like success to the caller.
    if (!view_.isOpen())
        return {};
    return view_.writeText(text);
}

bool IsSharedMemoryOpen() { return allOpen; }

// The working folder is part of the object names, so programs with different folders use different
// objects. The service must build the same suffix, or opening finds nothing.
QString SharedMemorySuffix() { return GV.ShortAbbr + QLatin1Char('_') + GetBase64prepared(GV.WorkPath); }

platform::SharedMemoryAccess SharedBufferAccess()
{
    platform::SharedMemoryAccess access;
    if (!GV.SrvNameInternal.isEmpty()) {
        QString displayName, account;
        int startType = 0;
        // Only positive results are states; with -1 to -3 the account is unknown and serviceUid
        // keeps its default. GetServiceState has already turned "root" into "LocalSystem", so one
        // comparison covers the superuser.
        if (GetServiceState(QString(), GV.SrvNameInternal, displayName, startType, account) > 0
            && account != QLatin1String("LocalSystem"))
            if (const passwd *pw = ::getpwnam(account.toLocal8Bit().constData()))
                access.serviceUid = pw->pw_uid;
    }
    const QString groupName = ServiceGroupSetting();
    if (!groupName.isEmpty())
        if (const group *gr = ::getgrnam(groupName.toLocal8Bit().constData()); gr && IsProcessInGroup(gr->gr_gid))
            access.groupId = gr->gr_gid;
    return access;
}

void OpenSharedMemory(const QString &name, TSharedBuffer &buffer, QString &error,
                      const platform::SharedMemoryAccess *access)
{
    error.clear();
    const QString fullName = kNamespace + name;
    // A caller opening several buffers passes the access in, which saves a query of the service
    // manager for each buffer.
    const platform::SharedMemoryError e = buffer.Open(fullName, access ? *access : SharedBufferAccess());
    if (e.step == platform::SharedMemoryError::Open)
        error = QStringLiteral("OpenFileMapping (ErrorCode=%1), %2, MappedFileName=\"%3\"")
                    .arg(e.code)
                    .arg(e.message, fullName);
    else if (e.step == platform::SharedMemoryError::Map)
        error = QStringLiteral("MapViewOfFile (ErrorCode=%1), %2").arg(e.code).arg(e.message);
}

void OpenSharedMemoryPointers(const QString &suffix, QString &error)
{
    error.clear();
    allOpen = false;
    const platform::SharedMemoryAccess access = SharedBufferAccess();
    for (const BufferEntry &entry : kBuffers) {
        // The first failure ends the loop: buffers opened before it stay open while allOpen stays
        // false, so IsOpen of one buffer and IsSharedMemoryOpen can differ.
        OpenSharedMemory(entry.buffer->Kind() + suffix, *entry.buffer, error, &access);
        if (!error.isEmpty()) {
            error.prepend(QLatin1String(entry.errorPrefix));
            return;
        }
    }
    allOpen = true;
}

void CloseSharedMemoryPointers()
{
    // The flag falls before the first view is closed, so another thread that asks now no longer
    // sees the link as open.
    allOpen = false;
    for (const BufferEntry &entry : kBuffers) {
        // Each buffer has its own try block, so a failure in one does not keep the rest from being
        // closed.
        try {
            entry.buffer->Close();
        } catch (...) {
        }
    }
}

QString ReadBuffer(const TSharedBuffer &buffer)
{
    const SharedLinkTimings &t = SharedLinkTimingSettings();
    QString lastError;
    for (int i = 1; i <= t.readTries; ++i) {
        QString error;
        const QString text = buffer.ReadOnce(error);
        if (error.isEmpty()) {
            // Only the first failure and the outcome are traced. If tries 1 and 2 fail and 3
            // succeeds, the trace has the warning of try 1 and "OK (attempt 3)" with the error of
            // try 2.
            if (!lastError.isEmpty())
                TraceLog(QStringLiteral("ReadBuffer(%1): OK (attempt %2). Was error \"%3\"")
                             .arg(buffer.MessageName(), QString::number(i), lastError));
            return text;
        }
        lastError = error;
        if (i == 1)
            TraceLog(QStringLiteral("<<< Warning. ReadBuffer(%1), i=1: %2").arg(buffer.MessageName(), error));
        // The pause also follows the last failed try, so a read that fails takes readTries pauses
        // before it raises. Locks held by the caller stay held meanwhile.
        QThread::msleep(t.readPauseMs);
    }
    TraceLog(QStringLiteral("<<< Error. ReadBuffer(%1): %2").arg(buffer.MessageName(), lastError));
    throw QKError(QStringLiteral("ReadBuffer(%1) error: %2").arg(buffer.MessageName(), lastError));
}

QString WriteBuffer(TSharedBuffer &buffer, const QString &text) { return buffer.Write(text); }

QString ServiceServesAnotherFolderText()
{
    QString folder = GV.CurPath;
    // The closing backslash is cut for display only; GV.CurPath itself is unchanged.
    if (folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    return Format(Tr(QStringLiteral("[10480]Служба \"%s\" запущена, но не обслуживает папку программы \"%s\": возможно, "
                                    "она осталась от предыдущей версии или установлена из другой папки. Переустановите "
                                    "службу из этой папки программы: выполните \"%s -install\" с правами администратора "
                                    "(root), затем снова запустите программу.")),
                  GV.SrvNameDisplay, folder, SvcwardenPath());
}

bool OpenSharedMemoryLink()
{
    // Old views are closed first, so a repeated call starts again with all five buffers.
    if (IsSharedMemoryOpen())
        CloseSharedMemoryPointers();
    const SharedLinkTimings &t = SharedLinkTimingSettings();
    QString error;
    for (int i = 1; i <= t.openTries; ++i) {
        OpenSharedMemoryPointers(SharedMemorySuffix(), error);
        if (error.isEmpty())
            return true;
        // No pause after the last try, as nothing is attempted after it.
        if (i < t.openTries)
            QThread::msleep(t.openPauseMs);
    }
    // Code 2 means the object does not exist. The closing bracket keeps codes such as 20 out, and
    // contains is used because a prefix of kBuffers stands in front. Other errors are raised to
    // the caller.
    if (!error.contains(QLatin1String("OpenFileMapping (ErrorCode=2)")))
        throw QKError(error);
    // The names of the missing objects are for the trace; the user reads
    // what it means and what to do.
    TraceLog(QStringLiteral("<<< Error: ") + error);
    ErrorBox(ServiceServesAnotherFolderText());
    // The flag is set after the message, and the false result tells the caller that the user has
    // already been informed.
    GV.IsCriticalError = true;
    return false;
}

SharedLinkTimings &SharedLinkTimingSettings()
{
    static SharedLinkTimings timings;
    return timings;
}
