#pragma once
#include <QString>

// Which process holds a file open, read from the open descriptors under
// /proc: "process ID:" + id + ", " + its name + " (" + its program file +
// ")", or empty. The look is repeated (5 attempts, 300 ms apart) while a
// holder is found, so a holder that lets go within about 1.5 s gives an
// empty text and only one that keeps the file is named. Processes of other
// users are seen only with the rights to look at them.
QString GetLockedFileProcess(const QString &path);

struct LockedFileRetries {
    int attempts = 5;
    int pauseMs = 300;
};
LockedFileRetries &LockedFileRetrySettings();
