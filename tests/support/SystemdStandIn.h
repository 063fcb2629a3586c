#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariantList>

// A private bus in the place of the system bus (DBUS_SYSTEM_BUS_ADDRESS
// points at it while the object lives) with the stand-in of systemd's
// manager on it (systemd_standin.py, run by Debian's python3), which reads
// its units from unitFolder. See systemd_standin.py for the test interface.
// With everyUser the bus also lets in programs of other accounts (as the
// system bus does), for tests that run a program as another user.
class SystemdStandIn {
public:
    explicit SystemdStandIn(const QString &unitFolder, bool everyUser = false);
    ~SystemdStandIn();
    SystemdStandIn(const SystemdStandIn &) = delete;
    SystemdStandIn &operator=(const SystemdStandIn &) = delete;

    // Empty when the bus and the stand-in run, else why not.
    const QString &startError() const { return error_; }
    const QString &address() const { return address_; }
    qint64 busProcessId() const { return bus_.processId(); }
    qint64 standInProcessId() const { return standIn_.processId(); }

    // Ends the manager's stand-in, leaving the bus without the manager's
    // name (as a system without systemd); startManager brings it back and
    // returns why it could not, empty when it runs.
    void stopManager();
    QString startManager();

    // Calls a method of the test interface; false (test failed) on an error.
    bool control(const QString &method, const QVariantList &args = {});
    // The changing calls so far: "<method> <unit> <caller program>".
    QStringList calls();

    // The unit file of the service, as its program writes it on "/install".
    static QByteArray UnitFile(const QString &description, const QString &user = QString());

private:
    QTemporaryFile busConfig_;
    QProcess bus_;
    QProcess standIn_;
    QString address_;
    QString unitFolder_;
    QString error_;
    QByteArray savedAddress_;
    bool hadAddress_ = false;
};

// The stand-in of the background service program (service_program_standin.py).
QString ServiceProgramStandIn();

// An account that may run the service without a shared group: the owner of
// the working folder. As root the folder is given to "nobody" first, so that
// the account is not the superuser.
QString ServiceAccountOwning(const QString &workingFolder);
