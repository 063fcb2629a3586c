#pragma once
#include <QByteArray>
#include <QtEndian>

// A zlib stream inflated by Qt's own zlib reader, which wants the size in
// front: empty when the stream or the size does not fit.
inline QByteArray QtInflate(const QByteArray &zlibStream, quint32 expectedSize)
{
    QByteArray withSize(4, Qt::Uninitialized);
    qToBigEndian(expectedSize, withSize.data());
    return qUncompress(withSize + zlibStream);
}
