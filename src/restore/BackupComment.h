#pragma once

class TBackupsModel;

// Asks for a new note of the focused backup; a changed note goes into the
// row and the catalogue. True when it was stored.
bool EditBackupComment(TBackupsModel &list);
