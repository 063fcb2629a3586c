// The session's runtime folder of a test program.
#pragma once

#include "support/TempDir.h"

#include <QFile>
#include <memory>

// Without a session's runtime folder, Qt and the program would each make
// one of their own in /tmp and leave it there: a test program calls this
// first thing in main and keeps the result, a folder that goes with it.
inline std::unique_ptr<TestDir> GiveTestRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return nullptr;
    auto runtime = std::make_unique<TestDir>();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    return runtime;
}
