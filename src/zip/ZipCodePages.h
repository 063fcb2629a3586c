#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// The two 8-bit code pages of the reader: the OEM page in which DOS and
// Windows archivers store names, and the ANSI page in which passwords are
// typed. Both are names that Qt's converters know ("CP866", "CP1251").
class TZipCodePages {
public:
    TZipCodePages(const QString &oemPage, const QString &ansiPage);

    // The process-wide pages: CP866 and CP1251 unless SetCurrent changed them.
    static const TZipCodePages &Current();
    static void SetCurrent(const QString &oemPage, const QString &ansiPage);

    // A stored name that is not marked as UTF-8: read in the OEM page when
    // that text survives the trip through the ANSI page and back,
    // otherwise read as UTF-8.
    QString DecodeOemName(const QByteArray &bytes) const;
    // The byte forms a typed password may have been stored with: the ANSI
    // page first (when it can carry the text), then UTF-8 when that differs.
    QList<QByteArray> PasswordForms(const QString &password) const;

    const QString &OemPage() const { return oem_; }
    const QString &AnsiPage() const { return ansi_; }

private:
    QString oem_;
    QString ansi_;
};
