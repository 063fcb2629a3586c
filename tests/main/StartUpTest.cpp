// The main program started as a real process in a program folder of its own.
#include "platform/CopyData.h"
#include "platform/DriveTable.h"
#include "support/TempDir.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_.write(QStringLiteral("prog/qk.lng"), languageFile());
        QFile::copy(ProgramDir() + QStringLiteral("/VarnokBackup"), dir_.file(QStringLiteral("prog/VarnokBackup")));
        sevenZip_ = dir_.write(QStringLiteral("lib/7z.so"), "not a library");
        setSevenZip(sevenZip_);
        qputenv("VARNOK_RUNTIME_DIR", dir_.file(QStringLiteral("run")).toUtf8());
    }
    void TearDown() override
    {
        for (QProcess *p : procs_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
            delete p;
        }
        qunsetenv("VARNOK_RUNTIME_DIR");
    }
    static QByteArray languageFile()
    {
        QFile f(ProgramDir() + QStringLiteral("/qk.lng"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void setSevenZip(const QString &path)
    {
        dir_.write(QStringLiteral("prog/VarnokBackup.conf"), "[Settings]\nSevenZipLibrary=" + path.toUtf8() + "\n");
    }
    QProcess *start(const QStringList &args, const QString &locale = QStringLiteral("en_US.UTF-8"))
    {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LANG"), locale);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VARNOK_RUNTIME_DIR"), dir_.file(QStringLiteral("run")));
        env.insert(QStringLiteral("VARNOK_MSGBOX_LOG"), dir_.file(QStringLiteral("boxes.txt")));
        p->setProcessEnvironment(env);
        p->start(dir_.file(QStringLiteral("prog/VarnokBackup")), args);
        procs_ << p;
        return p;
    }
    QString boxes() const { return QString::fromUtf8(dir_.read(QStringLiteral("boxes.txt"))); }
    QString trace() const { return QString::fromUtf8(dir_.read(QStringLiteral("prog/WorkingFolder/trace.log"))); }
    QString winPath(const QString &name) const { return platform::FromHostPath(dir_.file(name)); }

    TestDir dir_;
    QString sevenZip_;
    QList<QProcess *> procs_;
};

} // namespace

TEST_F(StartUpTest, MissingSideFilesStopTheStartInOrder)
{
    QFile::remove(dir_.file(QStringLiteral("prog/qk.lng")));
    QFile::remove(sevenZip_);
    QProcess *p = start({});
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_EQ(boxes(), QStringLiteral("error|Varnok Backup Summit 7.1|File \"%1\" not found.\n")
                           .arg(winPath(QStringLiteral("prog/qk.lng"))));

    // With the language file back, the next missing one is named.
    dir_.write(QStringLiteral("prog/qk.lng"), languageFile());
    QFile::remove(dir_.file(QStringLiteral("boxes.txt")));
    p = start({});
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(boxes(), QStringLiteral("error|Varnok Backup Summit 7.1|File \"%1\" not found.\n")
                           .arg(winPath(QStringLiteral("lib/7z.so"))));
    EXPECT_TRUE(trace().contains(QStringLiteral("------------------------- Start Program ---------------------------")));
    EXPECT_TRUE(trace().contains(QStringLiteral("Warning: (code 0) Unable to LoadSSL_Libraries.LoadLibrary: ")));
}

TEST_F(StartUpTest, SecondInstanceHandsOverItsArgumentsAndEnds)
{
    QProcess *first = start({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(platform::CopyDataSocketPath(QStringLiteral("TMainFormSmt"))); }, 20000));
    ASSERT_EQ(first->state(), QProcess::Running);

    QProcess *second = start({QStringLiteral("-run=12;x;15"), QStringLiteral("-q")});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    const QString t = trace();
    EXPECT_TRUE(t.contains(QStringLiteral("  WMCopyData - begin\r\n")));
    EXPECT_TRUE(t.contains(QStringLiteral("    st: -run=12;x;15#-q#\r\n")));
    EXPECT_TRUE(t.contains(QStringLiteral("-run task 12 skipped")));
    EXPECT_TRUE(t.contains(QStringLiteral("-run task 15 skipped")));
    EXPECT_EQ(t.count(QStringLiteral("Start Program")), 2);
    EXPECT_TRUE(boxes().isEmpty());

    // The update program's "NeedClose" closes the first instance, which ends with 0.
    qint64 result = 0;
    ASSERT_TRUE(platform::SendCopyData(QStringLiteral("TMainFormSmt"), platform::CopyDataFromText(QStringLiteral("NeedClose")), &result));
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(first->waitForFinished(20000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
}

TEST_F(StartUpTest, LanguageOfTheSystemLocaleOrTheFilesError)
{
    for (const auto &[locale, lang] : {std::pair{"ru_RU.UTF-8", "ru"}, std::pair{"en_US.UTF-8", "en"}, std::pair{"de_DE.UTF-8", "en"}}) {
        QFile::remove(dir_.file(QStringLiteral("prog/WorkingFolder/trace.log")));
        QProcess *p = start({}, QString::fromLatin1(locale));
        ASSERT_TRUE(QTest::qWaitFor([&] { return trace().contains(QStringLiteral("CurrentLangID: ")); }, 20000));
        EXPECT_TRUE(trace().contains(QStringLiteral("CurrentLangID: %1\r\n").arg(QLatin1String(lang)))) << locale;
        // The language is chosen before the window listens: ask until it answers.
        ASSERT_TRUE(QTest::qWaitFor([] {
            return platform::SendCopyData(QStringLiteral("TMainFormSmt"), platform::CopyDataFromText(QStringLiteral("NeedClose")));
        }, 20000));
        ASSERT_TRUE(p->waitForFinished(20000));
    }

    dir_.write(QStringLiteral("prog/qk.lng"), "<not_a_dictionary/>");
    QProcess *p = start({});
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_TRUE(boxes().startsWith(QStringLiteral("error|Varnok Backup Summit 7.1|Translator.InitDictionary: "))) << boxes().toStdString();
}
