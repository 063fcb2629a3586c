#pragma once
#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <functional>

// The text of an FTP listing: UTF-8, or in the installation's ANSI code page
// when the bytes are not valid UTF-8; lines split at CR LF, LF or CR.
QStringList DecodeListingLines(const QByteArray &bytes);

// The same lines while the listing arrives: each complete line is decoded
// and handed on at once, the line under way waits for the next bytes. It
// reads UTF-8 only; once the bytes prove not to be UTF-8 it hands on no more
// lines, and the whole listing (Bytes) is for DecodeListingLines.
class FTPListingLineReader {
public:
    explicit FTPListingLineReader(std::function<void(const QString &line)> onLine);
    // The next bytes of the listing.
    void Read(const char *data, qsizetype size);
    // The end of the listing: its last line also without a line end.
    void Finish();
    bool Utf8() const { return utf8_; }
    qint64 Size() const { return size_; }
    // Every byte read.
    QByteArray Bytes() const { return pieces_.join(); }

private:
    void hand(const char *data, qsizetype size);

    std::function<void(const QString &)> onLine_;
    QByteArrayList pieces_;
    QByteArray partial_;   // the line under way
    qint64 size_ = 0;
    bool started_ = false;
    bool afterCR_ = false; // the last line handed on ended in CR: an LF next belongs to it
    bool utf8_ = true;
};
