#pragma once
#include <functional>

class TBackupsModel;
class TBackupsPage;
struct TTask;

// The check of every place of the focused task's backups, started from the
// backups page: re-reads the list, tests each place under the busy panel,
// marks the rows, focuses the first inaccessible one, shows the page of the
// result and the closing box. enableButton switches the check button.
// Nothing happens for an empty list, a group or a synchronisation task.
void CheckBackupLocations(TBackupsModel &list, const TTask &task, TBackupsPage &page,
                          const std::function<void(bool)> &enableButton);
