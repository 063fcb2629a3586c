// One real share (see support/SambaShare.h): "gio mount" with a wrong and a
// right password. Skips with the reason where the machine does not allow it.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/shares/NetworkConnect.h"
#include "foundation/stored/StoredTexts.h"
#include "platform/ShareTable.h"
#include "support/QtPrinters.h"
#include "support/SambaShare.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class RealShare : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(share_.start()); }

    TestDir dir_;
    TestInstallation install_{dir_};
    SambaShare share_;
};

} // namespace

TEST_F(RealShare, GioMountWithWrongAndRightPassword)
{
    const QString path = QStringLiteral("\\\\127.0.0.1\\docs\\");
    QString error;
    NetworkConnect(path, PackAccessParam(share_.user(), QStringLiteral("wrong pass")), true, error, false);
    EXPECT_TRUE(error.startsWith(QStringLiteral("[97]Не удалось получить доступ к \"\\\\127.0.0.1\\docs\\\" с "
                                                "указанными параметрами login: ")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("EXTENDED_ERROR: [gio]:"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("wrong pass")));

    NetworkConnect(path, PackAccessParam(share_.user(), SambaShare::Password()), true, error, false);
    EXPECT_EQ(error, "");
    // The share is reached through its host folder: a file written there lands in the share.
    const QString host = platform::ShareToHostPath(path + QStringLiteral("hello.txt"));
    ASSERT_FALSE(host.isEmpty());
    QFile file(host);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("over SMB");
    file.close();
    QFile served(share_.folder() + QStringLiteral("/hello.txt"));
    ASSERT_TRUE(served.open(QIODevice::ReadOnly));
    EXPECT_EQ(served.readAll(), "over SMB");

    WNetDisconnect(QStringLiteral("127.0.0.1"), QStringLiteral("docs"), error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(platform::ShareToHostPath(path), "");
    EXPECT_FALSE(QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))).contains(SambaShare::Password()));
}
