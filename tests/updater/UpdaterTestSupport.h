#pragma once
// Helpers of the updater tests: update archives made by python's zipfile
// (names, dates and modes exactly as given), folder snapshots, program files
// carrying a version block, and signatures made with openssl.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

struct UpdZipEntry {
    QString name;    // as stored, "/" separators
    QByteArray data;
    QDateTime time = QDateTime(); // local time; invalid: now
    int mode = 0644; // Unix permission bits
};
// Writes the archive; empty on success, else python's output.
QString MakeUpdateZip(const QString &zipHostPath, const QList<UpdZipEntry> &entries);

// Every file below the folder (relative path -> content) and every folder.
QMap<QString, QByteArray> FolderSnapshot(const QString &hostFolder);

// The snapshot as readable lines ("name: content" or "name: <n bytes>").
QString SnapshotText(const QMap<QString, QByteArray> &snapshot);

// A program file with the version block of the product name and version.
QByteArray ProgramFileBytes(const QString &productName, const QString &version, const QByteArray &filler = "binary");

// An Ed25519 key pair in folder (key.pem, key.pub); the public key's path.
QString MakePublisherKey(const QString &hostFolder);
// Signs the file with folder's key.pem into sigHostPath; empty on success.
QString SignWithPublisherKey(const QString &hostFolder, const QString &fileHostPath, const QString &sigHostPath);
