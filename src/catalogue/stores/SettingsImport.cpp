/*
 * Replaces the program's catalogue with a file the user picked, without ever writing into the live
 * file directly. The data flows in chunks from the source into an AtomicFileWriter, which puts it
 * in place at Commit. Each step reports failure as a non-empty text, and the caller then aborts
 * the writer and builds the message.
 */
#include "catalogue/stores/SettingsImport.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/AtomicFileWriter.h"
#include "foundation/i18n/Language.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <sys/stat.h>

namespace {

constexpr qint64 kImportChunk = 1 << 20;

QString copyInto(const QString &source, AtomicFileWriter &writer)
{
    QFile in(platform::ToHostPath(source));
    // The source is opened before the writer, so an unreadable source ends the copy before a
    // temporary file is asked for.
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    if (QString error = writer.Open(); !error.isEmpty())
        return error;
    // The mode is narrowed before the first byte is written, so the contents are never in the file
    // under wider rights.
    if (::fchmod(writer.Handle(), 0600) != 0)
        return QString::fromLocal8Bit(strerror(errno));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kImportChunk);
        // An empty chunk counts as a failure when the device reports an error.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return in.errorString();
        if (QString error = writer.Write(chunk.constData(), chunk.size()); !error.isEmpty())
            return error;
    }
    return writer.Commit(true);
}

} // namespace

QString ImportSettingsFile(const QString &source)
{
    const QString target = GV.WorkPath + QStringLiteral("VarnokBackup.tid");
    AtomicFileWriter writer(target);
    const QString error = copyInto(source, writer);
    if (!error.isEmpty()) {
        writer.Abort();
        const QString text = Format(Tr(QStringLiteral("[1199]Ошибка копирования файла \"%s\" в папку \"%s\""), GV.Translator ? GetLocaleLanguage(false) : QString()), source,
                                    GV.WorkPath)
                             + QStringLiteral(". \n\n") + error;
        TraceLog(QStringLiteral("<<< ") + text);
        return text;
    }
    TraceLog(QStringLiteral("file1: ") + source);
    TraceLog(QStringLiteral("file2: ") + target);
    TraceLog(QStringLiteral("The file has been copied successfully"));
    return {};
}
