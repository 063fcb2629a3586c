#pragma once
#include "foundation/system/Launch.h"
#include "support/RecordedCalls.h"

#include <QFile>

// While it lives, the desktop's opener of addresses is record_args, which
// writes the address of every call into the file.
class BrowserRecorder {
public:
    explicit BrowserRecorder(const QString &file) : file_(file)
    {
        LaunchProgramsRef().desktopOpener = RecordArgsProgram();
        qputenv("VARNOK_RECORD_FILE", QFile::encodeName(file));
        qputenv("VARNOK_RECORD_ACTION", "record");
    }
    ~BrowserRecorder()
    {
        LaunchProgramsRef() = {};
        qunsetenv("VARNOK_RECORD_FILE");
        qunsetenv("VARNOK_RECORD_ACTION");
    }
    BrowserRecorder(const BrowserRecorder &) = delete;
    BrowserRecorder &operator=(const BrowserRecorder &) = delete;

private:
    QString file_;
};
