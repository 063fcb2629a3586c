#pragma once
#include <QString>

// The picture and hint of a task's last run status (1 created, 2 errors,
// 3 warnings, 4 nothing created, 5 cancelled; anything else: no result
// yet). The image indexes are those of the main window's image list.
int GetImageForStatus(int status);
// The hints are the shared texts translated when the language was set.
QString GetHintForStatus(int status);
