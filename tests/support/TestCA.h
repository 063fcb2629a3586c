#pragma once
// A certificate authority for one test, made with the `openssl` tool: its
// certificate (to name in the installation setting ExtraCAFile) and server
// certificates it signs for 127.0.0.1, ::1 and localhost. Every file is
// readable by the test servers' user.
//
//   TestCA ca;                                  // ASSERT_TRUE(ca.ok()) << ca.error();
//   const TestCA::Server s = ca.serverCertificate("smtp");
//   ... start a server with s.certFile and s.keyFile, trust ca.caFile() ...
//
// Two TestCA objects are unrelated authorities: a certificate of one is
// untrusted for a client that trusts only the other.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TestCA {
public:
    TestCA();
    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QString caFile() const;

    struct Server {
        QString certFile;
        QString keyFile;
    };
    // A server certificate (valid now, for 127.0.0.1, ::1, localhost and
    // the extra names given) signed by this authority.
    Server serverCertificate(const QString &name, const QStringList &extraDnsNames = {});
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString error_;
};

// Runs `openssl` with the arguments; empty on success, else its output.
QString RunOpenssl(const QStringList &args, const QString &workDir = QString());
