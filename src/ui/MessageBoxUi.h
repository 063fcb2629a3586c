#pragma once
#include "foundation/diagnostics/MessageBoxes.h"

#include <QList>
#include <QString>

// Installs the windowed message boxes: the box and input box forms, the
// password prompt and the three-way question.
//
// With VARNOK_MSGBOX_LOG set to a file name, nothing modal is shown: each
// box appends one "kind|caption|text" line to that file (a typed text is
// never written) and is answered from VARNOK_MSGBOX_ANSWERS, a list of
// results in order ("6,1"); once the list is used up, or without one, a box
// is declined (No, Cancel, or cancelled for the three-way question).
void InstallMessageBoxUi();

// The handler that shows each request on its form.
BoxAnswer ShowBoxForm(const BoxRequest &request);

// The handler of unattended runs: logs each request to the file and
// answers it with the next of the answers (which it consumes).
MessageBoxHandler LoggingBoxHandler(const QString &logFile, QList<int> answers);
