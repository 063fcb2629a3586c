#pragma once
#include "support/TempDir.h"
#include "zip/ZipDataPath.h"
#include "zip/ZipRecords.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

// Runs a tool (zip, unzip, 7z) in folder; the test fails when it does not end with 0.
void RunTool(const QString &program, const QStringList &args, const QString &folder, const QByteArray &input = {});

// Files of a test tree, by relative name ("sub/b.txt"; a name ending in "/" is a folder).
using FileTree = QMap<QString, QByteArray>;
void WriteTree(const QString &folder, const FileTree &tree);
// A tree with text, random, empty and Cyrillic-named files in a subfolder.
FileTree SampleTree();
// Bytes that neither compress to nothing nor fail to compress.
QByteArray MixedBytes(int size, quint32 seed);

// The central directory of a single-file archive, read with the record classes.
std::vector<TZipHeaderInfo> ReadDirectory(const QString &zipFile);
TZipHeaderInfo FindEntry(const std::vector<TZipHeaderInfo> &dir, const QString &fullName);

struct DecodeOutcome {
    bool passwordOk = false;
    bool verified = false;
    QByteArray data;
};
// Reads one entry's data through its local header with the given password forms.
DecodeOutcome DecodeEntry(const QString &zipFile, const TZipHeaderInfo &entry, const QList<QByteArray> &passwords = {});

// Encrypts every traditionally encrypted entry of a single-file archive
// (written with oldPassword) again with newPassword, each under a new
// 12-byte header chosen so that the form other passes the header check
// (otherPasses) or fails it: which wrong form passes is then fixed, not
// left to the tool's random header bytes.
void ReencryptEntries(const QString &zipFile, const QByteArray &oldPassword, const QByteArray &newPassword,
                      const QByteArray &other, bool otherPasses);

// Little-endian writers for crafted records.
void PutLE16(QByteArray &b, quint16 v);
void PutLE32(QByteArray &b, quint32 v);
void PutLE64(QByteArray &b, quint64 v);
// Flips the bits of one byte of a file.
void FlipByte(const QString &file, qint64 offset);
// Offset of an entry's data (after its local header) in a single-file archive.
qint64 DataOffset(const QString &zipFile, const TZipHeaderInfo &entry);
