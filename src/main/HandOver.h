#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The text a second instance hands to the first: each argument after the
// program path, each followed by "#".
QString BuildHandOverText(const QStringList &arguments);

// What a hand-over text asks of the running instance.
struct HandOverCommands {
    bool needClose = false;  // the text "NeedClose" from the update program
    bool showProgram = false; // no arguments: show the window as from the tray
    bool minimize = false;   // "-minimize"
    bool quiet = false;      // "-q"
    QList<int> runTaskIds;   // "-run=" ids that are task ids, in order
    QStringList refusedIds;  // "-run=" ids that are none (not a whole number from 1 to 2^31-1)
};

// Pieces are compared exactly (case matters); "-run=" ids that are no task
// ids (not numbers, zero, negative or beyond int) are refused, never wrapped.
HandOverCommands ParseHandOverText(const QString &text, int cbData);
