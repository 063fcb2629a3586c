#pragma once
// The local trees of the scan benchmarks: folders "dirNNNNN" of files
// "fileNNNN.dat" holding 0 to 31 bytes, made once and kept (a ".complete"
// marker says the tree is whole).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

inline void MakeBenchTree(const QString &root, int folders, int filesPerFolder)
{
    if (QFile::exists(root + QStringLiteral("/.complete")))
        return;
    std::printf("making the tree under %s ...\n", qPrintable(root));
    for (int d = 0; d < folders; ++d) {
        const QString folder = root + QStringLiteral("/dir%1").arg(d, 5, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        const QByteArray base = QFile::encodeName(folder);
        for (int f = 0; f < filesPerFolder; ++f) {
            const QByteArray name = base + "/file" + QByteArray::number(f).rightJustified(4, '0') + ".dat";
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd >= 0) {
                const char data[32] = {};
                ::write(fd, data, size_t((f * 7) % 32));
                ::close(fd);
            }
        }
    }
    QFile done(root + QStringLiteral("/.complete"));
    done.open(QIODevice::WriteOnly);
}
