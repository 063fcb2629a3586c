#pragma once
// The peak resident size of this process over a stretch of work, from
// /proc/self/status (Linux 4.0+ resets the peak through clear_refs).
#include <QByteArray>
#include <QFile>

inline qint64 ProcStatusKiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts at the current resident size; GrowthMB is how far the peak rose above it.
class TPeakResident {
public:
    TPeakResident()
    {
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        if (f.open(QIODevice::WriteOnly))
            f.write("5");
        f.close();
        start_ = ProcStatusKiB("VmRSS");
    }
    double GrowthMB() const { return double(ProcStatusKiB("VmHWM") - start_) / 1024.0; }

private:
    qint64 start_ = 0;
};
