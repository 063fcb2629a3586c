#pragma once
#include <QFile>
#include <QIODevice>
#include <QStringList>
#include <memory>
#include <vector>

// The volumes of a split archive read as one file: a random-access,
// read-only device over the volumes in their order. Open fails (with the
// volume's error in errorString) when any volume cannot be opened.
class TVolumeSetDevice final : public QIODevice {
public:
    // Host paths of the volumes, the first first.
    explicit TVolumeSetDevice(const QStringList &hostPaths);
    ~TVolumeSetDevice() override;

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return total_; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QStringList paths_;
    std::vector<std::unique_ptr<QFile>> volumes_;
    std::vector<qint64> starts_; // where each volume begins in the whole
    qint64 total_ = 0;
};
