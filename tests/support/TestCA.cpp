/*
 * Runs the openssl tool to make a certificate authority and the server certificates it signs, all
 * in one temporary folder. The constructor makes the authority's key and certificate, which
 * serverCertificate needs for signing a request made with a new key. A failed step leaves its
 * message in error_, so ok() is worth asking after each call.
 */
#include "support/TestCA.h"
#include "support/TestServer.h"

#include <QFile>
#include <QProcess>

QString RunOpenssl(const QStringList &args, const QString &workDir)
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    // Error output is merged in, so the returned message holds openssl's own explanation.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    // This is also false when openssl could not be started at all.
    if (!p.waitForFinished(60000))
        return QStringLiteral("openssl did not finish: ") + args.join(QLatin1Char(' '));
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("openssl %1: %2").arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAll()));
    return {};
}

TestCA::TestCA()
{
    // With -nodes the key is stored without a pass phrase, so the signing later asks for none.
    error_ = RunOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                         QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                         QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                         QStringLiteral("-out"), QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                         QStringLiteral("-subj"), QStringLiteral("/CN=Varnok test CA"), QStringLiteral("-addext"),
                         QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                         QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                        dir_.path());
    // QTemporaryDir makes its folder for the owner alone; servers running as nobody could not
    // enter it.
    ShareWithServers(dir_.path());
}

QString TestCA::caFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }

// The files are called after name, so a second call with the same name overwrites the first
// certificate. The paths are returned even when openssl failed.
TestCA::Server TestCA::serverCertificate(const QString &name, const QStringList &extraDnsNames)
{
    Server s{dir_.filePath(name + QStringLiteral(".pem")), dir_.filePath(name + QStringLiteral(".key"))};
    // With the extra name mail.test the line ends in "DNS:localhost,DNS:mail.test".
    QString san = QStringLiteral("subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost");
    for (const QString &dns : extraDnsNames)
        san += QStringLiteral(",DNS:") + dns;
    // The names go into a file for the signing step, because "x509 -req" does not take extensions
    // over from the request by default.
    QFile ext(dir_.filePath(name + QStringLiteral(".ext")));
    if (ext.open(QIODevice::WriteOnly))
        ext.write((san + QStringLiteral("\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")).toUtf8());
    // Closing writes the text out before openssl reads the file.
    ext.close();
    QString err = RunOpenssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                              QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                              QStringLiteral("-nodes"), QStringLiteral("-keyout"), s.keyFile, QStringLiteral("-out"),
                              dir_.filePath(name + QStringLiteral(".csr")), QStringLiteral("-subj"),
                              QStringLiteral("/CN=localhost")},
                             dir_.path());
    if (err.isEmpty())
        err = RunOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                          dir_.filePath(name + QStringLiteral(".csr")), QStringLiteral("-CA"), caFile(),
                          QStringLiteral("-CAkey"), dir_.filePath(QStringLiteral("ca.key")),
                          QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                          QStringLiteral("-extfile"), ext.fileName(), QStringLiteral("-out"), s.certFile},
                         dir_.path());
    // Set only on failure, so a later success does not hide an earlier error.
    if (!err.isEmpty())
        error_ = err;
    // Needed again for the files this call has just made.
    ShareWithServers(dir_.path());
    return s;
}
