// The small INI file written by the other programs: UTF-8, the ANSI code
// page, missing and unreadable files, deleting a key.
#include "support/CatalogueFixture.h"

#include "catalogue/stores/IniFile.h"

#include <QElapsedTimer>
#include <QStringEncoder>

namespace {

// Encodes text in the one-byte Cyrillic page. In "Пётр" the last two letters become F2 F0, which
// is not valid UTF-8, so these bytes cannot pass for the other encoding.
QByteArray cp1251(const QString &text)
{
    QStringEncoder e("windows-1251");
    return e(text);
}

// The same key stands first in [other] with the value 1, so a reader that ignores sections would
// return 1 and not 46001. The blanks around the key and the value must be dropped.
const QString kIni = QStringLiteral("[other]\r\nServiceLog_ErrorDate=1\r\n[Var]\r\n ServiceLog_ErrorDate = 46001 \r\n"
                                    "; a comment\r\nSelectedCurrentUserShortcuts=1\r\nUserName=Пётр\r\n");

} // namespace

TEST_F(CatalogueTest, IniKeysInSectionVarInUTF8AndInTheAnsiPage)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"utf-8", kIni.toUtf8()},
        {"utf-8 with BOM", QByteArray("\xEF\xBB\xBF") + kIni.toUtf8()},
        {"ansi", cp1251(kIni)},
    };
    for (const Case &c : cases) {
        dir_.write(QStringLiteral("qk.ini"), c.bytes);
        EXPECT_EQ(Read_INI_file(QStringLiteral("ServiceLog_ErrorDate"), QStringLiteral("0")), QStringLiteral("46001")) << c.name;
        // The key is found whatever its case; the file spells it UserName.
        EXPECT_EQ(Read_INI_file(QStringLiteral("usERname"), QString()), QStringLiteral("Пётр")) << c.name;
        EXPECT_EQ(Read_INI_file(QStringLiteral("Missing"), QStringLiteral("dflt")), QStringLiteral("dflt")) << c.name;
    }
}

TEST_F(CatalogueTest, IniAnsiPageIsAnInstallationSetting)
{
    // The page is named in the settings file before the INI file is read. In windows-1252 the byte
    // EB is ë, while windows-1251 would make it л.
    dir_.write(QStringLiteral("VarnokBackup.conf"), QByteArray("[Settings]\nAnsiCodePage=windows-1252\n"));
    QStringEncoder e("windows-1252");
    dir_.write(QStringLiteral("qk.ini"), e(QStringLiteral("[var]\nUserName=Zoë\n")));
    EXPECT_EQ(Read_INI_file(QStringLiteral("UserName"), QString()), QStringLiteral("Zoë"));
}

TEST_F(CatalogueTest, IniMissingOrUnreadableFileGivesTheDefault)
{
    IniFileRetrySettings().pauseMs = 30;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(Read_INI_file(QStringLiteral("ServiceLog_ErrorDate"), QStringLiteral("d")), QStringLiteral("d"));
    // Less than one pause, so a single retry would already fail this.
    EXPECT_LT(t.elapsed(), 30) << "no file: no waiting";

    // A folder in the file's place cannot be read: five tries, then the default.
    QDir().mkpath(dir_.file(QStringLiteral("qk.ini")));
    t.restart();
    EXPECT_EQ(Read_INI_file(QStringLiteral("ServiceLog_ErrorDate"), QStringLiteral("d")), QStringLiteral("d"));
    // Five tries have four pauses between them, at least 120 ms. The bound holds with or without a
    // pause after the last try.
    EXPECT_GE(t.elapsed(), 4 * 30);
}

TEST_F(CatalogueTest, IniDeleteKeyKeepsTheRestAndTheEncoding)
{
    // The file before and the exact bytes expected after. Only the line in [Var] goes, together
    // with its line end; the one in [other] has no blanks around its parts, so the removed text
    // does not match it.
    struct Case {
        const char *name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"utf-8 with BOM", QByteArray("\xEF\xBB\xBF") + kIni.toUtf8(),
         QByteArray("\xEF\xBB\xBF") + QString(kIni).remove(QStringLiteral(" ServiceLog_ErrorDate = 46001 \r\n")).toUtf8()},
        {"ansi", cp1251(kIni), cp1251(QString(kIni).remove(QStringLiteral(" ServiceLog_ErrorDate = 46001 \r\n")))},
        {"key absent", QByteArray("[var]\nA=1\n"), QByteArray("[var]\nA=1\n")},
    };
    for (const Case &c : cases) {
        const QString file = dir_.write(QStringLiteral("qk.ini"), c.before);
        QString error = QStringLiteral("stale");
        DeleteParam_INI_file(QStringLiteral("ServiceLog_ErrorDate"), error);
        EXPECT_TRUE(error.isEmpty()) << c.name << error.toStdString();
        // Comparing bytes also covers the byte order mark, the code page and the kind of line
        // ends.
        EXPECT_EQ(dir_.read(file), c.after) << c.name;
    }

    QFile::remove(dir_.file(QStringLiteral("qk.ini")));
    QString error;
    DeleteParam_INI_file(QStringLiteral("ServiceLog_ErrorDate"), error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("qk.ini")))) << "no file is made to delete a key from";

    // A folder in the file's place makes the deletion fail, and the reason comes back in error.
    QDir().mkpath(dir_.file(QStringLiteral("qk.ini")));
    DeleteParam_INI_file(QStringLiteral("ServiceLog_ErrorDate"), error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to delete the \"ServiceLog_ErrorDate\" parameter. "))) << error.toStdString();
}

// A file far larger than the few keys it holds is refused at once with a
// clear error: the reader gives the default without retries, the deletion
// names the size and leaves the file alone.
TEST_F(CatalogueTest, IniFileBeyondItsSizeLimitIsRefusedOnce)
{
    // The pause is made long so that even one retry would break the time bound below.
    IniFileRetrySettings().pauseMs = 2000;
    // The filler is 3 * 1048576 = 3145728 bytes, three times the limit. The key stands before it,
    // so a reader that took only the beginning of the file would return 46001 and not the default.
    const QByteArray bytes = "[var]\r\nServiceLog_ErrorDate=46001\r\nJunk=" + QByteArray(3 << 20, 'x') + "\r\n";
    const QString file = dir_.write(QStringLiteral("qk.ini"), bytes);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(Read_INI_file(QStringLiteral("ServiceLog_ErrorDate"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_LT(t.elapsed(), 2000) << "no retry";
    EXPECT_TRUE(QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))).contains(QStringLiteral("is larger than 1048576 bytes")));

    QString error;
    DeleteParam_INI_file(QStringLiteral("ServiceLog_ErrorDate"), error);
    // The path stands in the middle of the message, so its beginning and its end are checked
    // apart.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to delete the \"ServiceLog_ErrorDate\" parameter. The file \"")))
        << error.left(300).toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("\" is larger than 1048576 bytes"))) << error.left(300).toStdString();
    // The refusal comes before anything is written, so the file keeps every byte.
    EXPECT_EQ(dir_.read(file), bytes);
}
