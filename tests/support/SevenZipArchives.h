#pragma once
// Source trees and archives made by the real 7z tool, for the tests and
// the benchmark of the 7-Zip binding.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Runs "7z" with the arguments in the folder. Returns empty on success,
// else the exit status and the tool's output.
QString Run7z(const QStringList &args, const QString &workDir);

// Data that does not compress, the same for the same seed.
QByteArray PseudoRandom(qsizetype size, quint32 seed);

struct TreeEntry {
    QString path; // relative, "/" between the parts
    bool folder = false;
    QByteArray data;
};

// Folders (one empty), an empty file, text, random data, a Cyrillic name
// and many small files.
QList<TreeEntry> SampleTree(int manyFiles);
// Writes the entries under root.
void WriteTree(const QString &root, const QList<TreeEntry> &entries);
