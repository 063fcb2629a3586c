#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The program record_args (see RecordArgs.cpp) and the calls it recorded.
QString RecordArgsProgram();
// Each call's arguments, in the order of the calls; empty when none was made.
QList<QStringList> ReadRecordedCalls(const QString &file);
// Detached children record a moment later: polls for up to five seconds
// until at least count calls are there, then reads them.
QList<QStringList> WaitForRecordedCalls(const QString &file, qsizetype count);
