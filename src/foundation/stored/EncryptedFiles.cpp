/*
 * Judges a file by its name alone: the last extension is tested against the marker list, then the
 * whole name against the "encrypted_" pattern.
 */
#include "foundation/stored/EncryptedFiles.h"
#include "foundation/diagnostics/InstallSettings.h"

QStringList EncryptedFileMarkers()
{
    return {InstallSetting(QStringLiteral("EncryptedFileMailMarker1"), QStringLiteral(".mailbox@example_com")),
            QStringLiteral(".da_vinci_code"),
            QStringLiteral(".crypto"),
            QStringLiteral(".kraken"),
            QStringLiteral(".aes256"),
            InstallSetting(QStringLiteral("EncryptedFileMailMarker2"), QStringLiteral(".mailbox@example_org")),
            QStringLiteral(".oshit"),
            QStringLiteral(".bbbfl"),
            QStringLiteral(".xtbl"),
            QStringLiteral(".loki"),
            QStringLiteral(".lfzW75qG7")};
}

bool IsEncryptedFile(const QString &fileName, const QStringList &markers)
{
    const QString name = fileName.toLower();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        // The extension keeps its dot, as the markers do, and only the last one counts:
        // "a.doc.XTBL" gives ".xtbl". Markers may hold capitals while the name is lowered, so the
        // comparison ignores case.
        const QString ext = name.mid(dot);
        for (const QString &marker : markers)
            if (ext.compare(marker, Qt::CaseInsensitive) == 0)
                return true;
    }
    return name.startsWith(QLatin1String("encrypted_")) && name.contains(QLatin1Char('@'));
}

// Builds the marker list, with its two settings, on every call; a loop should build it once and
// pass it in.
bool IsEncryptedFile(const QString &fileName) { return IsEncryptedFile(fileName, EncryptedFileMarkers()); }
