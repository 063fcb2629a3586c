#pragma once
#include <QString>
#include <QStringList>

// A command line given as one text, split into the program and its
// arguments without a shell. Blanks (spaces and tabs) separate arguments;
// a double quote starts or ends a quoted stretch in which blanks belong to
// the argument; inside a quoted stretch two double quotes stand for one.
// The quotes themselves are removed, "" alone is an empty argument, and
// every other character (backslashes too) is taken as it stands.
//   "C:\Program Files\tool.exe" -a "x ""y"" z"  ->  C:\Program Files\tool.exe | -a | x "y" z
QStringList SplitCommandLine(const QString &commandLine);

// The program part of a command line: a path in the program's path grammar
// ("C:\...", "\\server\share\...", "<label>:\...", "\\?\...") becomes the
// host path; a host path or a bare program name stays as it is.
QString ProgramHostPath(const QString &program);
