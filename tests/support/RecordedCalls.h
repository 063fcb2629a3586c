#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The program record_args (see RecordArgs.cpp) and the calls it recorded.
QString RecordArgsProgram();
// Each call's arguments, in the order of the calls; empty when none was made.
QList<QStringList> ReadRecordedCalls(const QString &file);
