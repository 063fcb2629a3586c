#pragma once
#include <QByteArray>
#include <QString>

#include "foundation/stored/FilesList.h"

// The stored forms of long texts written by versions before 4.2.0.0 (read
// and rewritten by the upgrade only). Compressed bytes stay bytes: only the
// inflated text is decoded, through the installation's ANSI code page, by a
// table that maps all 256 bytes both ways (a byte the code page leaves
// undefined stands for the character of the same number).

// A whole zlib stream inflated into out (discarded when out is null);
// false when it is damaged or cut short.
bool InflateZlibStream(const QByteArray &stream, QByteArray *out);
// A zlib stream of raw at the level; empty when compressing fails.
QByteArray DeflateZlib(const QByteArray &raw, int level);

QString AnsiToText(const QByteArray &bytes);
QByteArray TextToAnsi(const QString &text);

// The old compressed text: a zlib stream (default level) of the ANSI bytes
// of a text. Any error gives an empty text.
QString InflateOldText(const QByteArray &stream);

// The old block form, as its column holds it: "compressed;" + piece
// lengths joined by ";" + "#" + the compressed pieces (5,242,880 characters
// of text each). Anything else is the text itself in ANSI. A NULL or empty
// column gives an empty text; a piece that inflates to nothing empties the
// whole result.
QString GetBlobText_old(const QByteArray &value);
// The block form of a text; when a piece compresses to nothing, the text
// itself in ANSI.
QByteArray PackBlockForm_old(const QString &text);
constexpr int kOldBlockPieceChars = 5242880;

// The old files list of a backup (Backups.FilesOK): "BackupPath=" + a path,
// "nFiles=" + the record count, an empty line, then one record per entry:
// the source path, the path inside the copy ("|"-joined, a folder ending
// with "|"), the modification time as a number, the size, "1" for a hidden
// entry, in layout 7 the permissions ("-" for none), an empty line. A file
// in the folder of the last full record is written compactly: the bare name
// and ":" as the path inside the copy.
constexpr int kFilesOKLayout6 = 6;
constexpr int kFilesOKLayout7 = 7;
// Every record becomes a root entry with full paths and ResultAction 1; the
// time reads with "." or "," as the decimal separator. Raises QKError for a
// text that breaks the form (the text goes into the error's hidden context).
PMassSourceFiles ParseFilesOK(const QString &text, int layout);
// The entries whose ResultAction is 1, in order.
QString PackFilesOK_old(const PMassSourceFiles &files, int layout, const QString &backupPath = {});
