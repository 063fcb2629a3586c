#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// Test-only writers of the older ZIP methods, made from the public format
// description, and an archive writer for their output.

// Little-endian bit writer, least significant bit first.
class TestBitWriter {
public:
    void put(quint32 value, int bits);
    QByteArray finish();

private:
    QByteArray out_;
    quint32 buffer_ = 0;
    int count_ = 0;
};

struct ImplodeOptions {
    bool literalTree = true; // three trees; else literals go as 8 plain bits
    bool window8k = true;    // else 4 KiB
};
// Method 6: greedy matching; every code of the three trees has a length of
// 1 to 16 bits.
QByteArray ImplodeForTest(const QByteArray &data, const ImplodeOptions &options);
// The general-purpose bits of an imploded entry with these options.
quint16 ImplodeFlags(const ImplodeOptions &options);

// Method 1: greedy LZW over the decoder's own table. The codes widen when
// needed; a partial clear follows each time the table is full.
QByteArray ShrinkForTest(const QByteArray &data);

// Methods 2 to 5: greedy matching turned into bytes with the escape 144,
// then coded through follower sets of at most maxFollowers (0 to 63) bytes,
// the most frequent followers first.
QByteArray ReduceForTest(const QByteArray &data, int factor, int maxFollowers);

struct LegacyEntry {
    QString name;
    int method = 0;
    quint16 flags = 0;   // general-purpose bits of the method
    QByteArray plain;    // the entry's bytes (for the CRC and size)
    QByteArray packed;   // its compressed data
};
// The DOS time every entry gets: 2024-05-06 07:08:10.
quint32 LegacyEntryDosTime();
// Writes a single-file archive; with a password every entry is encrypted
// with the traditional method.
void WriteLegacyZip(const QString &file, const QList<LegacyEntry> &entries, const QByteArray &password = {});
