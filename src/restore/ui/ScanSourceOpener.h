#pragma once
#include "restore/ScanSourceSetup.h"

class QWidget;

// The look at a backup's place on a worker behind the busy panel (a silent
// server keeps a remote check for minutes); Esc gives it up, and the place
// then counts as unreachable with the text of a cancelled operation.
TPlaceLook LookAtPlaceAside(const TStoragePath &place, bool isArchive);

// Opens the preview window of the task modally, sized to 90 % of the
// given main window's width and height; nothing happens when the task's
// row cannot be read.
void ScanSource(int taskId, int mainWidth, int mainHeight, QWidget *parent = nullptr);
