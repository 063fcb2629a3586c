/*
 * Tests whether a folder can be written to by really writing a small file there, and turns a
 * lasting failure into text for an error box. FolderProbeFailure repeats WriteFolderProbe until
 * one write succeeds, and looks for a cause only after the last try has failed.
 */
#include "catalogue/startup/FolderProbe.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/files/LockedFiles.h"
#include "foundation/files/PathText.h"
#include "foundation/i18n/Language.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QFile>

namespace {
const QLatin1String kFolderProbeName("_TestPermission.txt");

// The language of the user's locale; empty (the current one) before the
// translation engine exists.
QString probeLocaleLanguage()
{
    try {
        return GetLocaleLanguage(false);
    } catch (const std::exception &) {
        return {};
    }
}
} // namespace

QString WriteFolderProbe(const QString &folder)
{
    QString error;
    const QString probe = AddSlesh(folder) + kFolderProbeName;
    ExtractResourceFileToDisk(QStringLiteral("TestPermission"), QStringLiteral("FILE"), probe, error);
    if (error.isEmpty())
        QFile::remove(platform::ToHostPath(probe));
    return error;
}

QString FolderProbeFailure(const QString &folder, int tries, const QString &advice)
{
    QString error;
    // The tries follow each other without a pause, and error keeps only the latest failure.
    for (int i = 0; i < tries; ++i) {
        error = WriteFolderProbe(folder);
        if (error.isEmpty())
            return {};
    }
    QString text;
    // A process holding the probe file explains the failure better than missing rights, so its
    // name replaces both the permission text and the advice.
    const QString holder = GetLockedFileProcess(AddSlesh(folder) + kFolderProbeName);
    if (!holder.isEmpty()) {
        text = QStringLiteral("Locked by ") + holder;
    } else {
        QString shown = AddSlesh(folder);
        // Drops the closing separator again, so the message shows the folder without it.
        shown.chop(1);
        text = Format(Tr(QStringLiteral("[731]У вас недостаточно прав на запись в папку \"%s\""), probeLocaleLanguage()),
                      shown);
        if (!advice.isEmpty())
            text += QStringLiteral("\r\n") + advice;
    }
    return text + QStringLiteral("\r\nExtractResourceFileToDisk: ") + error;
}
