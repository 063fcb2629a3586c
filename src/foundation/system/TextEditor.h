#pragma once
#include <QString>
#include <QStringList>

// Opening a file in the desktop's text editor: the application that the
// desktop's MIME associations give for "text/plain" (mimeapps.list, then the
// desktop files' cache), started with the file as one argument and no shell.

// The Exec line's arguments of the text editor's desktop entry with the file
// put in place of its field code (appended when it has none). Empty when no
// editor was found; sought then names what was looked for.
QStringList TextEditorCommand(const QString &hostFile, QString &sought);

// Opens the file (a program path) in the text editor: 0 on success, ENOENT
// when no editor was found (sought names what was looked for), else the errno
// of the start.
int OpenInTextEditor(const QString &file, QString &sought);
