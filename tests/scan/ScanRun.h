/*
 * Wraps a single call of the local scanner so that a test can set a few fields, call run() and
 * read everything that came back. The report and progress callbacks record into the same object
 * while the scan goes on, and both also feed OnLine, which lets a test react in the middle of a
 * run. The helpers at the end build source objects and convert host paths for it.
 */
#pragma once
#include <QDir>
#include <QFile>
#include <QStringList>
#include <atomic>
#include <functional>

#include "foundation/files/PathChain.h"
#include "foundation/stored/StoredTexts.h"
#include "platform/DriveTable.h"
#include "scan/LocalUtils.h"

// One call of the local scanner with the inputs a test varies and every
// output kept; GUI mode records the window's report lines as
// "kind|bold|text".
struct ScanRun {
    // inputs
    TMassSourceData Objects;
    bool Gui = true;
    bool NeedCopyNTFS = false;
    bool FollowLinks = false;
    bool Destination = false;
    PMassSourceFiles *FilesList = nullptr;
    QString SourceACLText, DeleteSettings, SyncRules;
    bool ArchBitControl = false;
    QString Hash = QStringLiteral("NeedCalcHash");
    std::function<void(const QString &)> OnLine; // sees each report line as it comes
    // outputs
    quint8 Result = 0;
    PMassSourceFiles Files;
    QString ACLText, Status, Inaccessible;
    // Starting at -1 tells a value the scanner never wrote from a counted zero.
    qint64 FilesCount = -1, DestFilesCount = -1, TotalSize = -1;
    QStringList Lines, Progress, Extra, Unlisted;
    int ProcessReports = 0;
    // run() does not clear this or the recorded lists, so a repeated run needs a new object or a
    // manual reset.
    std::atomic<bool> Cancel{false};

    quint8 run()
    {
        TScanWindow wnd;
        wnd.ShowMsg = [this](int kind, int bold, const QString &text) {
            const QString line = QString::number(kind) + QLatin1Char('|') + QString::number(bold) + QLatin1Char('|') + text;
            Lines << line;
            if (OnLine)
                OnLine(line);
        };
        wnd.ShowProcess = [this](int) { ++ProcessReports; };
        const TScanProgress progress = [this](const QString &text) {
            Progress << text;
            if (OnLine)
                OnLine(text);
        };
        // Without Gui the scanner gets no window: Lines stays empty and ProcessReports at 0, while
        // progress texts are still recorded.
        Result = ScanSourceData(nullptr, PackSourceData(1, Objects, QString()), NeedCopyNTFS, Destination, FilesList,
                                SourceACLText, DeleteSettings, QString(), SyncRules, Gui ? &wnd : nullptr, Files, ACLText,
                                &FilesCount, &DestFilesCount, &Cancel, Status, &TotalSize, progress, FollowLinks,
                                ArchBitControl, Hash, Inaccessible, &Extra, &Unlisted);
        return Result;
    }

    // The full paths of the list in order; end nodes marked with "*".
    QStringList paths() const
    {
        QStringList out;
        QString p;
        for (qint64 i = 0; i < qint64(Files.size()); ++i) {
            // An entry holds its own name and the index of its parent, so the full path has to be
            // put together along that chain.
            GetPathByChain(Files, i, 1, p, QStringLiteral("\\"));
            out << p + (Files[size_t(i)].IsEndNode ? QStringLiteral("*") : QString());
        }
        return out;
    }
    QString allText() const { return (Lines + Progress).join(QLatin1Char('\n')); }
};

inline TSourceData FolderObject(const QString &path, const QString &masks = QString(), const QString &excluded = QString())
{
    TSourceData o;
    o.FullPath = path;
    o.ObjectType = otFolder;
    o.FF.Masks = masks;
    o.FF.ExcludedObjects = excluded;
    return o;
}

// The program's path of a host path.
inline QString ProgramPath(const QString &hostPath) { return platform::FromHostPath(hostPath); }
