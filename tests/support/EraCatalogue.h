#pragma once
#include <QByteArray>
#include <QString>

class TSQLiteConnection;

// The data of catalogues written by earlier versions of the program, in the
// forms each version stored: built here byte by byte (zlib's own calls, the
// windows-1251 table of Qt for ANSI texts), never by the code that reads them.

// A zlib stream of raw at the given level.
QByteArray EraDeflate(const QByteArray &raw, int level);
// The old BLOB form 2: a zlib stream of a 32-bit little-endian character
// count followed by the UTF-16LE characters.
QByteArray EraForm2(const QString &text);
// The old block form of one piece: "compressed;" + the piece's length + "#"
// + the piece, the deflated ANSI text; deflated once more when twice (the
// texts of versions before 2.1 were compressed before they were stored).
QByteArray EraBlockForm(const QString &text, bool twice);
// A files list, deflated: a root folder, a folder below it and a file in
// that folder; without creation dates as versions 6.0 to 6.7 wrote it.
QByteArray EraFilesList(bool withCreationDates);
// Writes a text into a column as versions before 4.2 stored it: the ANSI
// bytes taken for text.
void SetAnsiText(TSQLiteConnection *cn, const QString &table, const QString &column, int id, const QString &text);

// The rows one era's data consists of (0: not written at that version).
struct TEraRows {
    int group = 0;
    int local = 0;    // a ZIP task with every old setting of its era
    int sync = 0;     // a synchronisation task, from FTP from 5.0 on
    int sevenZip = 0; // a 7z task
    int cloud = 0;    // a task on a saved cloud connection (from 5.0)
    int log = 0;      // the local task's run log
    int backup = 0;   // a complete copy of the local task
    int incomplete = 0; // a copy without its files list (from 6.0)
    int garbage = 0;  // from 4.7.0.0
};

// Fills a catalogue made by MakeCatalogueAtVersion(version) with the tasks,
// logs, copies, saved connections and parameters of that version. Paths of
// the parameters (TempFolder) lie in folder; the language of versions before
// 4.0.0.0 lives in folder's qk.ini, written here.
TEraRows WriteEraData(TSQLiteConnection *cn, const QString &version, const QString &folder);
