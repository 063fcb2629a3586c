#pragma once
#include <QString>

#include "remote/ConnectionChecks.h"

// The WebDAV and Cloud Mail connection dialog without its widgets (see
// FTPSettingsModel.h).

struct TWebDAVFields {
    QString Address;
    QString Port = QStringLiteral("443");
    QString AuthType = QStringLiteral("Basic"); // or "OAuth"
    QString Login;
    QString Password;
    QString Token;
    int Timeout = 15;
    QString TimeDifference;
    QString Description;
};

enum TWebDAVField { wfNone, wfAddress, wfPort, wfLogin, wfPassword, wfToken };

struct TWebDAVCaptions {
    QString Address, Port, Login, Password;
};

inline const QString kWebDAVDefaultDescription = QStringLiteral("My WebDAV Connection");

class TWebDAVSettingsModel {
public:
    TWebDAVFields Fields;
    QString Connection_in;
    bool IsCloudMail_in = false;
    QString DefaultDescription;

    void Load();
    static TWebDAVFields FieldsOf(const QString &access);
    TFieldCheck Check(const TWebDAVCaptions &captions);
    // Only the chosen authentication's credentials are written.
    QString Pack() const;
    QString Save(QString &error) const;
    // "[501]" translated for Cloud Mail, else "WebDAV".
    QString KindWord() const;
    // Asks the server for its free space.
    static TDialogBox Test(const QString &access);
    static TDifferenceOutcome MeasureDifference(const QString &access, const QString &kindWord, const QString &address,
                                                bool isCloudMail);
};
