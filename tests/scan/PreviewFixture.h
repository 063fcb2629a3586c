#pragma once
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/FilesListBlob.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/text/FormatSettings.h"
#include "foundation/text/SizeText.h"
#include "scan/ScanThread.h"
#include "platform/DriveTable.h"
#include "support/LinkedCatalogue.h"

#include <QDir>
#include <QStringList>
#include <functional>

// A catalogue with its parameters loaded (TempFolder in the test's folder)
// and the service stand-in, for the preview's worker and window.
class PreviewFixture : public LinkedCatalogueTest {
protected:
    void SetUp() override
    {
        LinkedCatalogueTest::SetUp();
        CatalogueRetrySettings().retryPauseMs = 1;
        QDir().mkpath(dir_.file(QStringLiteral("tmp")));
        QString error;
        LoadParams(cn_.get());
        SetParam(cn_.get(), QStringLiteral("TempFolder"), platform::FromHostPath(dir_.file(QStringLiteral("tmp"))), true,
                 error);
        ASSERT_EQ(error, QString());
    }

    // A local source folder "src" holding the files (name, content) and a task of it.
    void makeLocalTask(const QList<QPair<QString, QByteArray>> &files)
    {
        root_ = dir_.file(QStringLiteral("src"));
        for (const auto &[name, data] : files)
            dir_.write(QStringLiteral("src/") + name, data);
        TSourceData o;
        o.FullPath = platform::FromHostPath(root_);
        o.ObjectType = otFolder;
        source_ = PackSourceData(1, {o}, QString());
        task_ = AddTask(cn_.get(), {{QStringLiteral("SourceData"), source_}});
    }

    QString sqlValue(const QString &sql)
    {
        TSQLiteQuery q(cn_.get());
        q.SQL = sql;
        q.Open();
        return q.RecordCount() ? q.Fields(0).AsString() : QStringLiteral("<none>");
    }
    int garbageRows() { return sqlValue(QStringLiteral("SELECT count(*) FROM Garbage")).toInt(); }
    QString orders() { return link_->service().text(QStringLiteral("Poruchenia_")); }

    // Stores a previous-state text as the task's PrevSourceFiles.
    void storePrevState(int taskId, const QStringList &lines)
    {
        const QString file = dir_.write(QStringLiteral("prevstate.txt"), lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
        QString error;
        FILE_to_BLOB(cn_.get(), QStringLiteral("Tasks"), QStringLiteral("PrevSourceFiles"),
                     QStringLiteral("id=") + QString::number(taskId), platform::FromHostPath(file), false, error);
        ASSERT_EQ(error, QString());
    }

    QString root_, source_;
    int task_ = 0;
};

// A previous-state text: the roots, the separator line, then one 8-line
// record per object (kind, full path, link, date, size, attributes, permission, spare).
inline QString PrevDateText(TDateTime d)
{
    return QString::number(d, 'f', 10).replace(QLatin1Char('.'), UserFormatSettings().DecimalSeparator);
}
inline QStringList PrevRecord(bool isFile, const QString &path, TDateTime date, qint64 size,
                              const QString &permission = QStringLiteral("-"))
{
    return {isFile ? QStringLiteral("1") : QStringLiteral("0"), path, QStringLiteral("[1,7]"), PrevDateText(date),
            QString::number(size), QStringLiteral("0"), permission.isEmpty() ? QStringLiteral("-") : permission,
            QStringLiteral("x")};
}
inline QStringList PrevHeader(const QStringList &roots) { return roots + QStringList{QString(32, QLatin1Char('-'))}; }

// One run of the worker on the calling thread, its report lines kept as "kind|bold|text".
struct PreviewRun {
    TScanThread w;
    QStringList Lines;
    std::function<void(const QString &line)> OnLine;

    PreviewRun(TSQLiteConnection *cn, int taskId, const QString &sourceData, bool fullScan)
    {
        w.Connection = cn;
        w.task_id = taskId;
        w.SourceData = sourceData;
        w.SourceData_Type = quint8(GetSourceData_Type(sourceData));
        w.IsAllFilesScan = fullScan;
        w.FWnd.ShowMsg = [this](int kind, int bold, const QString &text) {
            Lines << QString::number(kind) + QLatin1Char('|') + QString::number(bold) + QLatin1Char('|') + text;
            if (OnLine)
                OnLine(Lines.last());
        };
    }
    void run() { w.Execute(); }
    // "name=NeedAction" of the result's end nodes, sorted.
    QStringList marks() const
    {
        QStringList out;
        for (const TSourceFile &e : w.Result)
            if (e.IsEndNode)
                out << e.SourcePath.section(QLatin1Char('\\'), -1).section(QLatin1Char('/'), -1) + QLatin1Char('=')
                           + QString::number(e.NeedAction);
        out.sort();
        return out;
    }
    QString all() const { return Lines.join(QLatin1Char('\n')); }
};

// A count line as the preview prints it.
inline QString PreviewCountLine(const QString &caption, const QString &count, const QString &tail)
{
    return QStringLiteral("0|0|") + (caption + QStringLiteral(": ")).leftJustified(13) + count.leftJustified(8) + tail;
}
inline QString PreviewSize(qint64 bytes) { return QLatin1Char('(') + FormatSize(2, 0, true, bytes) + QLatin1Char(')'); }
