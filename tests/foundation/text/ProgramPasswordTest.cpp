// The hashed program password and control answer, and the older stored
// forms they replace.
#include "foundation/text/ProgramPassword.h"
#include "foundation/text/Scramble.h"

#include <gtest/gtest.h>

namespace {

class ProgramPasswordTest : public ::testing::Test {
protected:
    void SetUp() override { ProgramPasswordIterations() = 1000; }
    void TearDown() override { ProgramPasswordIterations() = kProgramPasswordIterations; }
};

} // namespace

TEST_F(ProgramPasswordTest, AHashIsSaltedCarriesItsCostAndChecksOnlyTheRightPassword)
{
    const QString hash = HashProgramPassword(QStringLiteral("Пароль 1"));
    EXPECT_TRUE(hash.startsWith(QStringLiteral("$pbkdf2-sha256$1000$"))) << hash.toStdString();
    EXPECT_TRUE(IsPasswordHash(hash));
    EXPECT_NE(hash, HashProgramPassword(QStringLiteral("Пароль 1"))) << "every hash has its own salt";
    EXPECT_FALSE(hash.contains(QStringLiteral("Пароль")));
    EXPECT_TRUE(CheckProgramPassword(QStringLiteral("Пароль 1"), hash));
    for (const char *wrong : {"пароль 1", "Пароль1", "", "Пароль 1 "})
        EXPECT_FALSE(CheckProgramPassword(QString::fromUtf8(wrong), hash)) << wrong;

    // The stored cost counts, not today's.
    ProgramPasswordIterations() = 2000;
    EXPECT_TRUE(CheckProgramPassword(QStringLiteral("Пароль 1"), hash));
    // A damaged hash opens nothing.
    QString damaged = hash;
    damaged.chop(4);
    EXPECT_FALSE(IsPasswordHash(damaged));
    EXPECT_FALSE(CheckProgramPassword(QStringLiteral("Пароль 1"), damaged));
}

TEST_F(ProgramPasswordTest, OlderFormsAreStillAcceptedAndAreNoHashes)
{
    const QString scrambled = EncryptLightQK(QStringLiteral("secret"));
    EXPECT_FALSE(IsPasswordHash(scrambled));
    EXPECT_TRUE(CheckProgramPassword(QStringLiteral("secret"), scrambled));
    EXPECT_FALSE(CheckProgramPassword(QStringLiteral("Secret"), scrambled));

    // The answer is compared lower-cased and without blanks, hashed or plain;
    // a plain answer may itself begin with "$".
    const QString answer = HashControlAnswer(QStringLiteral("Мурка Вторая"));
    EXPECT_TRUE(IsPasswordHash(answer));
    EXPECT_TRUE(CheckControlAnswer(QStringLiteral(" муркавторая"), answer));
    EXPECT_FALSE(CheckControlAnswer(QStringLiteral("мурка"), answer));
    EXPECT_TRUE(CheckControlAnswer(QStringLiteral("$Cash 5"), QStringLiteral("$cash5")));
    EXPECT_FALSE(CheckControlAnswer(QStringLiteral("cash5"), QStringLiteral("$cash5")));
}
