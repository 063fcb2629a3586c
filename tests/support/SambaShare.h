#pragma once
// One real share for the tests that can have it: a Samba server of the test
// on the loopback serving \\127.0.0.1\docs to one account of its own, and a
// private D-Bus session whose desktop virtual file system mounts it ("gio
// mount"). It needs the superuser, samba, gvfs with its FUSE part and port
// 445 free: where the machine lacks one, start() skips the test with the reason.
// Test programs running at the same time on the machine take the port one
// after another (a lock file held while the share lives).
#include "support/TempDir.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

class SambaShare {
public:
    SambaShare() = default;
    // Disconnects the share, stops the bus and the server, removes the account.
    ~SambaShare();
    SambaShare(const SambaShare &) = delete;
    SambaShare &operator=(const SambaShare &) = delete;

    // Starts the server and the session bus (the process's environment then
    // points at the bus), or skips the test. Fails with gtest assertions: a
    // fixture's SetUp calls it through ASSERT_NO_FATAL_FAILURE and returns
    // when the test IsSkipped().
    void start();

    static QString Server() { return QStringLiteral("127.0.0.1"); }
    static QString Share() { return QStringLiteral("docs"); }
    // "\\127.0.0.1\docs"
    static QString Unc() { return QStringLiteral("\\\\%1\\%2").arg(Server(), Share()); }
    QString user() const { return user_; }
    static QString Password() { return QStringLiteral("SmbPass1x"); }
    // The host folder the share serves.
    QString folder() const { return dir_.file(Share()); }

private:
    TestDir dir_;
    QString user_, conf_;
    bool userMade_ = false;
    int lock_ = -1;
    QProcess smbd_, bus_;
    QByteArray savedRuntime_, savedBus_;
};
