#pragma once
#include <QString>

// The desktop trash (the freedesktop.org trash layout): a file or folder is
// moved into the "files" folder of a trash with a ".trashinfo" record of
// the path it was deleted from and the deletion date in "info". A path on the volume of
// the home trash ($XDG_DATA_HOME/Trash) goes there; a path on another
// volume goes to that volume's "$top/.Trash/$uid" (when "$top/.Trash" is a
// real folder with the sticky bit) or "$top/.Trash-$uid". Nothing is ever
// copied across volumes or deleted: when no trash can take the path, the
// error says so and the path stays.
// hostPath: an absolute host path; error: "(code: n): message", empty on success.
void MoveToTrash(const QString &hostPath, QString &error);

// The home trash folder.
QString HomeTrashFolder();
