/*
 * Finds the recording program and turns its file back into argument lists, either at once or by
 * polling until enough calls are there.
 */
#include "support/RecordedCalls.h"

#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

QString RecordArgsProgram()
{
    return TestBinDir() + QStringLiteral("/record_args");
}

QList<QStringList> ReadRecordedCalls(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> items = f.readAll().split('\0');
    QList<QStringList> calls;
    // The last NUL leaves an empty item after it, which is no call: "2", "a", "b", "" gives one
    // call with two arguments, then i is 3 and the loop ends.
    for (qsizetype i = 0; i + 1 < items.size();) {
        const int count = items[i++].toInt();
        QStringList args;
        for (int n = 0; n < count && i < items.size(); ++n)
            args << QString::fromUtf8(items[i++]);
        calls << args;
    }
    return calls;
}

QList<QStringList> WaitForRecordedCalls(const QString &file, qsizetype count)
{
    QElapsedTimer timer;
    timer.start();
    while (ReadRecordedCalls(file).size() < count && timer.elapsed() < 5000)
        QThread::msleep(10);
    return ReadRecordedCalls(file);
}
