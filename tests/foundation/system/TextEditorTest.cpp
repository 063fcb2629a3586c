/*
 * Checks how the command for opening a text file is built from desktop entries. The fixture points
 * the XDG variables at folders of its own, so the editors installed on the machine have no
 * influence. The test starts with nothing to find, then rewrites one default entry with different
 * Exec lines, and finally removes the default to reach the cache. The steps build on each other's
 * files, so their order matters.
 */
#include "foundation/system/TextEditor.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// XDG folders of the test's own: one desktop entry per case, the default for text/plain.
class TextEditorLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
            saved_ << qgetenv(name);
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.file(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.file(QStringLiteral("config"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dir_.file(QStringLiteral("shared"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir_.file(QStringLiteral("none"))));
    }
    void TearDown() override
    {
        int i = 0;
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
            qputenv(name, saved_[i++]);
    }
    void entry(const QString &id, const QString &exec)
    {
        // The action group stands first with an Exec of its own, so a reader that ignored the
        // groups would return /bin/false.
        dir_.write(QStringLiteral("data/applications/") + id,
                   QStringLiteral("[Desktop Action x]\nExec=/bin/false\n[Desktop Entry]\nName=E\nExec=%1\n").arg(exec).toUtf8());
    }
    TestDir dir_;
    QList<QByteArray> saved_;
};

} // namespace

TEST_F(TextEditorLookup, FileIsOneArgumentInPlaceOfTheFieldCode)
{
    // The blank and the shell characters must arrive unchanged within a single argument.
    const QString file = QStringLiteral("/tmp/a b;$(x)'.txt");
    QString sought;
    EXPECT_EQ(TextEditorCommand(file, sought), QStringList{});
    EXPECT_FALSE(sought.isEmpty()) << "nothing found names what was sought";

    // In the last case the entry holds four backslashes. The entry's string escapes reduce them to
    // two and the quoting of Exec to one, which gives x\y z.
    const struct {
        const char *exec;
        QStringList args;
    } cases[] = {
        {"/bin/cat %U --x", {"/bin/cat", file, "--x"}},
        {"\"/bin/cat\" -n", {"/bin/cat", "-n", file}},       // no field code: the file goes last
        {"/bin/cat %i --p=100%% %f %F", {"/bin/cat", "--p=100%", file}}, // one file only; other codes dropped
        {"\"/bin/cat\" \"x\\\\\\\\y z\" %f", {"/bin/cat", "x\\y z", file}}, // the entry's escapes and quotes
    };
    for (const auto &c : cases) {
        entry(QStringLiteral("ed.desktop"), QString::fromUtf8(c.exec));
        // gone.desktop does not exist, so the lookup has to move on to the next name in the list.
        dir_.write(QStringLiteral("config/mimeapps.list"), "[Default Applications]\ntext/plain=gone.desktop;ed.desktop\n");
        EXPECT_EQ(TextEditorCommand(file, sought), c.args) << c.exec;
        EXPECT_EQ(sought, QString());
    }

    // Without a default the desktop files' cache of the shared folders is used.
    QFile::remove(dir_.file(QStringLiteral("config/mimeapps.list")));
    dir_.write(QStringLiteral("shared/applications/cached.desktop"), "[Desktop Entry]\nExec=cat %f\n");
    dir_.write(QStringLiteral("shared/applications/mimeinfo.cache"), "[MIME Cache]\ntext/plain=cached.desktop;\n");
    const QStringList cached = TextEditorCommand(file, sought);
    ASSERT_EQ(cached.size(), 2);
    // The entry names cat without a folder and the result is a full path. Where it lies depends on
    // the system, so only the end is compared.
    EXPECT_TRUE(cached[0].endsWith(QStringLiteral("/cat")));
    EXPECT_EQ(cached[1], file);
}
