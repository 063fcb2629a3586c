#pragma once
#include <QString>

class TSQLiteConnection;

// Copies the catalogue file of the connection to target as one consistent
// state. A read transaction holds the file's shared lock for the whole copy,
// so no program can commit into the file meanwhile (the rollback journal
// makes a writer wait for the readers), and the bytes are read through the
// connection's own file handle (by the kernel where it can copy between
// files): a second handle of this process, once closed, would drop the
// engine's locks on the file. The bytes are copied as they lie on the disk,
// encrypted pages and all, into a temporary file beside the target that
// takes the target's name only when it is whole (and, with sync, on the
// disk); a failure leaves an existing target as it was.
// Returns an error text, empty on success. The connection must not be in a
// transaction of its own (its uncommitted pages could be in the file).
QString CopyCatalogueSnapshot(TSQLiteConnection *cn, const QString &target, bool sync);

// Whether the kernel may copy the bytes (on by default); tests turn it off
// to check the copy through the handle's reads.
void SetSnapshotKernelCopyAllowed(bool allowed);
