#pragma once
#include <QString>

#include "ui/AsideWorkers.h"

// Runs work aside (AsideWorkers.h) while the calling (main) thread waits
// behind the busy panel: the windows stay painted, user input is dropped,
// and Esc gives the wait up and sets the work's cancel flag. True when the
// work ended; false when Esc ended the wait first. The work may then run on
// for a moment: it must hold its data by value and leave its result in
// state it shares (a shared pointer), never in the caller's frame; it reads
// nothing of the catalogue (resolve what it needs before the call). name
// goes into the trace line of an exception of the work.
bool RunAsideWithBusyPanel(const QString &name, const QString &caption, TAsideWorkFn work);
