/*
 * Checks update signatures made by the openssl program against the public key named in the
 * configuration. The test creates two key pairs, signs a file with the first and rewrites the
 * configuration between calls, so each verification has to use the key configured at that moment.
 */
#include "foundation/net/PublisherSignature.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestInstallation.h"

#include <gtest/gtest.h>

TEST(PublisherSignature, Ed25519SignedByOpensslVerifiesOnlyUnderItsKey)
{
    TestDir dir;
    TestInstallation installation(dir);
    const QString data = dir.write(QStringLiteral("update.zip"), QByteArray("the update archive\n", 19));
    for (const char *name : {"pub", "other"}) {
        const QString key = dir.file(QStringLiteral("%1.key").arg(QLatin1String(name)));
        ASSERT_EQ(RunOpenssl({"genpkey", "-algorithm", "ed25519", "-out", key}), QString());
        ASSERT_EQ(RunOpenssl({"pkey", "-in", key, "-pubout", "-out", key + QStringLiteral(".pub")}), QString());
    }
    // Ed25519 signs the message itself and not a digest made beforehand, which is what "-rawin"
    // asks for.
    ASSERT_EQ(RunOpenssl({"pkeyutl", "-sign", "-rawin", "-inkey", dir.file("pub.key"), "-in", data, "-out",
                          dir.file("update.sig")}),
              QString());
    const QByteArray bytes = dir.read(QStringLiteral("update.zip"));
    const QByteArray signature = dir.read(QStringLiteral("update.sig"));
    QString reason;

    // No key configured: nothing verifies, and the reason says so.
    EXPECT_FALSE(VerifyPublisherSignature(bytes, signature, &reason));
    // The reason names the setting, so the user can tell a missing key from a bad signature.
    EXPECT_TRUE(reason.contains(QLatin1String("PublisherPublicKey"))) << reason.toStdString();

    auto configure = [&](const char *pub) {
        dir.write(QStringLiteral("VarnokBackup.conf"),
                  "[Settings]\nPublisherPublicKey=" + dir.file(QLatin1String(pub)).toUtf8() + "\n");
    };
    configure("pub.key.pub");
    EXPECT_TRUE(VerifyPublisherSignature(bytes, signature, &reason)) << reason.toStdString();
    QByteArray changed = bytes;
    // Flips a single bit of the fourth byte; the length stays the same.
    changed[3] = char(changed[3] ^ 1);
    EXPECT_FALSE(VerifyPublisherSignature(changed, signature, &reason));
    // An Ed25519 signature has 64 bytes, so this one is a byte short.
    EXPECT_FALSE(VerifyPublisherSignature(bytes, signature.left(63), &reason));

    configure("other.key.pub");
    EXPECT_FALSE(VerifyPublisherSignature(bytes, signature, &reason));
    EXPECT_TRUE(reason.contains(QLatin1String("does not match"))) << reason.toStdString();

    // The PEM text itself in the setting (line breaks written as "\n").
    QString pem = QString::fromUtf8(dir.read(QStringLiteral("pub.key.pub"))).trimmed();
    // A PEM text spans several lines while the setting has one. Each break becomes the two
    // characters "\" and "n", after trimmed() has removed the last one.
    pem.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    dir.write(QStringLiteral("VarnokBackup.conf"), "[Settings]\nPublisherPublicKey=\"" + pem.toUtf8() + "\"\n");
    EXPECT_TRUE(VerifyPublisherSignature(bytes, signature, &reason)) << reason.toStdString();
}
