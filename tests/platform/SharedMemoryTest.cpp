#include "platform/SharedMemory.h"

#include <QCryptographicHash>
#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::SharedMemory;
using platform::SharedMemoryError;
using platform::SharedMemoryHostName;

namespace {

// A name of its own for each test; removed afterwards.
class SharedMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        name_ = QStringLiteral("Global\\ShmTest_%1_%2")
                    .arg(::getpid())
                    .arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { SharedMemory::remove(name_); }

    // An object made by hand: any mode, any bytes.
    void makeRaw(mode_t mode, const QByteArray &bytes) const
    {
        const QByteArray host = SharedMemoryHostName(name_).toUtf8();
        const int fd = ::shm_open(host.constData(), O_RDWR | O_CREAT | O_EXCL, mode);
        ASSERT_GE(fd, 0);
        ::fchmod(fd, mode);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
    void truncateTo(off_t size) const
    {
        const int fd = ::shm_open(SharedMemoryHostName(name_).toUtf8().constData(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }

    QString name_;
};

QByteArray utf16(const QString &text) { return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2); }

} // namespace

TEST(SharedMemoryName, PrefixDroppedAndLongNamesShortenedByHash)
{
    struct Case {
        QString name, host;
    } cases[] = {
        {QStringLiteral("Global\\BSThread_file_QKSmt_QzpcVXNlcnNc"), QStringLiteral("/BSThread_file_QKSmt_QzpcVXNlcnNc")},
        {QStringLiteral("global\\Poruchenia_x"), QStringLiteral("/Poruchenia_x")},
        {QStringLiteral("Local\\Queue_buffer_x"), QStringLiteral("/Queue_buffer_x")},
        {QStringLiteral("Command/x"), QStringLiteral("/Command\\x")},
        {QString(NAME_MAX, QLatin1Char('A')), QLatin1Char('/') + QString(NAME_MAX, QLatin1Char('A'))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SharedMemoryHostName(c.name), c.host) << c.name.toStdString();

    const QString longName = QString(300, QLatin1Char('A'));
    const QString shortened = SharedMemoryHostName(QStringLiteral("Global\\") + longName);
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(longName.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    EXPECT_EQ(shortened, QLatin1Char('/') + QString(NAME_MAX - 17, QLatin1Char('A')) + QLatin1Char('~') + hash);
    EXPECT_NE(SharedMemoryHostName(longName + QLatin1Char('B')), SharedMemoryHostName(longName + QLatin1Char('C')));

    // Cut at a character boundary: the name stays valid UTF-8 within NAME_MAX.
    const QString cyrillic = SharedMemoryHostName(QString(200, QChar(0x0416)));
    EXPECT_LE(cyrillic.toUtf8().size(), NAME_MAX + 1);
    EXPECT_EQ(QString::fromUtf8(cyrillic.toUtf8()), cyrillic);
    EXPECT_TRUE(cyrillic.startsWith(QLatin1Char('/') + QString(119, QChar(0x0416)) + QLatin1Char('~')));
}

TEST_F(SharedMemoryTest, WritesAreBoundedAndReadBySecondMapping)
{
    SharedMemory service;
    ASSERT_FALSE(service.create(name_, 64).failed());

    SharedMemory program;
    ASSERT_FALSE(program.open(name_).failed());
    EXPECT_EQ(program.size(), 64);
    QString error;
    EXPECT_EQ(program.readText(error), QString());

    const QString fits(31, QLatin1Char('x')); // 31 characters and the zero: 64 bytes
    EXPECT_EQ(program.writeText(fits), QString());
    EXPECT_EQ(service.readText(error), fits);
    EXPECT_TRUE(error.isEmpty());

    // One more character does not fit: refused whole, the old text stays.
    EXPECT_EQ(program.writeText(fits + QLatin1Char('y')), QStringLiteral("the text needs 66 bytes, the shared object holds 64"));
    EXPECT_EQ(service.readText(error), fits);

    EXPECT_EQ(service.writeText(QStringLiteral("Привет\r\n")), QString());
    EXPECT_EQ(program.readText(error), QStringLiteral("Привет\r\n"));
}

TEST_F(SharedMemoryTest, OpenAndCreateErrors)
{
    SharedMemory m;
    SharedMemoryError e = m.open(name_);
    EXPECT_EQ(e.step, SharedMemoryError::Open);
    EXPECT_EQ(e.code, platform::kErrorFileNotFound);
    EXPECT_FALSE(e.message.isEmpty());
    EXPECT_FALSE(m.isOpen());

    SharedMemory first;
    ASSERT_FALSE(first.create(name_, 16).failed());
    SharedMemory second;
    EXPECT_EQ(second.create(name_, 16).code, platform::kErrorAlreadyExists);

    // The name goes; the open object stays readable.
    first.writeText(QStringLiteral("kept"));
    EXPECT_TRUE(SharedMemory::remove(name_));
    EXPECT_EQ(m.open(name_).code, platform::kErrorFileNotFound);
    QString error;
    EXPECT_EQ(first.readText(error), QStringLiteral("kept"));
}

TEST_F(SharedMemoryTest, ObjectOpenToOthersIsNotTrusted)
{
    makeRaw(0644, QByteArray(16, '\0'));
    SharedMemory m;
    const SharedMemoryError e = m.open(name_);
    EXPECT_EQ(e.step, SharedMemoryError::Open);
    EXPECT_EQ(e.code, platform::kErrorAccessDenied);
    EXPECT_TRUE(e.message.contains(QStringLiteral("mode 644"))) << e.message.toStdString();
    EXPECT_FALSE(m.isOpen());
}

TEST_F(SharedMemoryTest, TextWithoutTerminatorEndsAtObjectEnd)
{
    makeRaw(0600, utf16(QStringLiteral("abcdefgh")) + QByteArray(1, 'z')); // odd size: last byte is no character
    SharedMemory m;
    ASSERT_FALSE(m.open(name_).failed());
    QString error;
    EXPECT_EQ(m.readText(error), QStringLiteral("abcdefgh"));
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(SharedMemoryTest, EmptyObjectCannotBeMapped)
{
    makeRaw(0600, QByteArray());
    SharedMemory m;
    EXPECT_EQ(m.open(name_).step, SharedMemoryError::Map);
}

TEST_F(SharedMemoryTest, ShrunkObjectGivesErrorsNotFaults)
{
    SharedMemory service;
    ASSERT_FALSE(service.create(name_, 8192).failed());
    SharedMemory program;
    ASSERT_FALSE(program.open(name_).failed());
    truncateTo(16);
    QString error;
    EXPECT_EQ(program.readText(error), QString());
    EXPECT_EQ(error, QStringLiteral("the shared object shrank from 8192 to 16 bytes"));
    EXPECT_EQ(program.writeText(QStringLiteral("x")), error);
    truncateTo(8192);
    EXPECT_EQ(program.writeText(QStringLiteral("x")), QString());
}

TEST_F(SharedMemoryTest, ObjectLargerThanTheLimitIsRefused)
{
    SharedMemory service;
    ASSERT_FALSE(service.create(name_, 8192).failed());
    SharedMemory program;
    const SharedMemoryError e = program.open(name_, 4096);
    EXPECT_EQ(e.step, SharedMemoryError::Map);
    EXPECT_EQ(e.message, QStringLiteral("the shared object holds 8192 bytes, more than the largest of 4096"));
    EXPECT_FALSE(program.isOpen());
    EXPECT_FALSE(program.open(name_, 8192).failed());
}
