/*
 * Splits a command text into arguments in one pass over its characters, and maps names written in
 * the program's path grammar to host paths. Callers that hold a whole command line split it first
 * and map the first argument afterwards, so the mapping sees a name without quotes.
 */
#include "foundation/system/CommandLine.h"

#include "platform/DriveTable.h"

QStringList SplitCommandLine(const QString &commandLine)
{
    QStringList args;
    QString current;
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QChar c = commandLine[i];
        if (c == QLatin1Char('"')) {
            if (quoted && i + 1 < commandLine.size() && commandLine[i + 1] == QLatin1Char('"')) {
                current += c;
                ++i;
            } else {
                quoted = !quoted;
            }
            // Set for a quote as well as for a character, so that "" with nothing inside still
            // yields an argument.
            inArg = true;
        } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg)
        args << current;
    return args;
}

QString ProgramHostPath(const QString &program)
{
    const bool drive = program.size() >= 2 && program[1] == QLatin1Char(':') && program[0].isLetter();
    if (drive || program.startsWith(QLatin1String("\\\\")) || program.startsWith(QLatin1Char('<'))) {
        const QString host = platform::ToHostPath(program);
        // A name that cannot be mapped is handed on as given, never as an empty program.
        return host.isEmpty() ? program : host;
    }
    return program;
}
