#pragma once
#include <QString>

#include "remote/ConnectionChecks.h"

// The FTP connection dialog without its widgets: the fields as the dialog
// shows them, their loading from a saved connection, the check, the access
// string, saving, the connection test and the automatic time difference.

// The bandwidth items (KB/s) offered; any other whole number may be typed.
inline constexpr int kFTPBandWidthItems[] = {64, 128, 256, 512, 1024, 2048, 4096, 8192};

struct TFTPFields {
    QString Address;
    QString Port = QStringLiteral("21");
    QString Login;
    QString Password;
    int Timeout = 15;
    bool IsPassiveMode = true;
    bool UseProxy = false;
    QString ProxyHost;
    QString ProxyType = QStringLiteral("SOCKS5");
    QString ProxyPort = QStringLiteral("1080");
    QString ProxyUsername;
    QString ProxyPassword;
    bool ProxyResolver = true;
    QString CodePage = QStringLiteral("UTF8"); // empty: none selected
    bool UseBandWidth = false;
    QString BandWidth = QStringLiteral("1024");
    bool IsResume = false;
    QString TimeDifference;
    QString Description;
};

// The fields a check can point at.
enum TFTPField { ffNone, ffAddress, ffPort, ffLogin, ffProxyHost, ffProxyPort, ffProxyUsername, ffCodePage, ffBandWidth };

// The captions of the labels the field-empty message names.
struct TFTPCaptions {
    QString Address, Port, Login, ProxyPort, BandWidth;
};

// The default description of a new connection.
inline const QString kFTPDefaultDescription = QStringLiteral("My FTP Connection");

class TFTPSettingsModel {
public:
    TFTPFields Fields;
    QString Connection_in;
    QString DefaultDescription; // remembered for a new connection until the check

    // Fills the fields from the saved connection named by Connection_in, or
    // with a new connection's defaults.
    void Load();
    // The fields from an access string, by the dialog's rules.
    static TFTPFields FieldsOf(const QString &access);
    // Trims and normalises the fields it passes; the first failure.
    TFieldCheck Check(const TFTPCaptions &captions);
    QString Pack() const;
    // Stores the checked fields (kind 2); the reference, empty with error set.
    QString Save(QString &error) const;
    // Logs in with the packed fields and closes again.
    static TDialogBox Test(const QString &access);
    static TDifferenceOutcome MeasureDifference(const QString &access, const QString &address);
};
