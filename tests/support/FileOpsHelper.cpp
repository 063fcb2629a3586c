// file_ops_helper <command> <path>: runs one file operation in a process
// of its own, so that the tests can run it as an unprivileged user, and
// prints its result on one line.
//   empty   IsFolderEmpty(path, files counted, nothing excluded)
//   delete  DeleteFolder(path): the error text
//   force   MyForceDirectories(path): the error text
//   private ForceOwnerOnlyFolder(path): the error text
//   account user "|" id "|" elevated "|" privileges
#include "foundation/files/DeleteOps.h"
#include "foundation/files/FolderOps.h"
#include "foundation/system/SystemAccount.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QByteArray command = argv[1];
    const QString path = argc > 2 ? QString::fromUtf8(argv[2]) : QString();
    QString out;
    if (command == "empty") {
        out = QString::number(IsFolderEmpty(path, true, QString()));
    } else if (command == "delete") {
        std::atomic<bool> cancel{false};
        DeleteFolder(path, cancel, out);
    } else if (command == "force") {
        MyForceDirectories(path, out);
    } else if (command == "private") {
        ForceOwnerOnlyFolder(path, out);
    } else if (command == "account") {
        QString user, sid, domain, error;
        GetCurrentUserAndDomain(user, sid, domain);
        out = user + QLatin1Char('|') + sid + QLatin1Char('|') + QString::number(IsElevated(error)) + QLatin1Char('|')
              + GetPrivilegesString();
    } else {
        return 2;
    }
    std::printf("%s\n", out.toUtf8().constData());
    return 0;
}
