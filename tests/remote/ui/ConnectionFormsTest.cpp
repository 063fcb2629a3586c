// The connection dialogs of the remote kinds on a real catalogue, with the
// message boxes and the busy panel recorded, against the test servers:
// vsftpd and pyftpdlib, sshd and asyncssh, apache with WebDAV and the
// Yandex Disk stand-in. Local time is Moscow's (UTC+3): the servers date
// files in UTC, so they measure as 3 hours behind.
#include "../LoopbackAccess.h"
#include "support/BoxRecorder.h"
#include "support/CatalogueBuilder.h"
#include "support/DavServers.h"
#include "support/FakeTranslation.h"
#include "support/FtpServers.h"
#include "support/ModalDriver.h"
#include "support/QtPrinters.h"
#include "support/RecordedCalls.h"
#include "support/SshServers.h"
#include "support/TempDir.h"
#include "support/TestCA.h"
#include "support/TestInstallation.h"
#include "support/TestServer.h"
#include "support/TestShots.h"

#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/system/Launch.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/Scramble.h"
#include "remote/SFTP.h"
#include "remote/WebDAV.h"
#include "remote/YandexDiskREST.h"
#include "ui/ConnectionDialogs.h"
#include "remote/ui/FTPSettingsFrm.h"
#include "remote/ui/RemoteConnectionDialogs.h"
#include "remote/ui/SFTPSettingsFrm.h"
#include "remote/ui/TimeDifferenceFram.h"
#include "remote/ui/WebDAVSettingsFrm.h"
#include "remote/ui/YandexDiskSettingsFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>

#include <ctime>

namespace {

// gtest messages are std streams, so the logs and Russian box texts go into them as UTF-8
// std::string.
std::string formStr(const QString &s) { return s.toStdString(); }

// A server started while this lives keeps its clock in UTC (the servers
// that date files by their local time); the tests' own zone comes back after.
class ServerClockInUtc {
public:
    // A process started while the object lives inherits TZ=UTC through its environment. The old
    // value is kept here before it is overwritten, so the initialiser has to run ahead of the
    // constructor body.
    ServerClockInUtc() : saved_(qgetenv("TZ")) { qputenv("TZ", "UTC"); }
    ~ServerClockInUtc()
    {
        // Puts back the zone that the constructor saved, so that servers started later inherit the
        // tests' zone again.
        qputenv("TZ", saved_);
        // The C library caches the zone, so it has to read TZ again before local times of this
        // process are right.
        tzset();
    }

private:
    QByteArray saved_;
};

// One row of Connections, copied out by rows(), so that it stays valid after the query is gone and
// a later save cannot change what a test already read.
struct TStoredRow {
    int id = 0;
    int dataType = 0;
    QString access;
    QString description;
};

// Fixture of the dialog tests. The forms reach the catalogue, the settings and the busy panel
// through globals, which SetUp points at this object and TearDown releases. Members are destroyed
// in reverse order, so cn_ goes before the folder that holds its file.
class ConnectionFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, so
        // TearDown must cope with a catalogue that was not opened.
        ASSERT_TRUE(ca_.ok()) << formStr(ca_.error());
        // This folder is the TempFolderFallback of the settings. It starts empty, which lets
        // expectThreeHoursBehind() take a file found there as a leftover of the measurement.
        QDir().mkpath(dir_.file(QStringLiteral("tmp")));
        writeSettings();
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        // GV holds a plain pointer and cn_ keeps the ownership, so the global must be cleared
        // before cn_ is destroyed.
        GV.cnSQLite = cn_.get();
        // The first callback appends the panel's caption and the third one "off", so busy_ reads
        // as the sequence of openings and closings. The lambdas hold this, therefore the handler
        // must not outlive the fixture.
        SetBusyPanelHandler({[this](bool, const QString &caption) { busy_ << caption; }, {}, [this] { busy_ << "off"; }});
    }
    void TearDown() override
    {
        // Removes the lambdas that refer to this fixture before its members go away.
        SetBusyPanelHandler({});
        GV.cnSQLite = nullptr;
    }
    // Writes the whole settings file anew, so a second call replaces the first one's extra lines.
    // The extra text lands at the end of the [Settings] section and has to bring its own line
    // breaks.
    void writeSettings(const QByteArray &extra = {})
    {
        dir_.write(QStringLiteral("VarnokBackup.conf"),
                   "[Settings]\nCatalogueKey=\"" + kTestKey.toUtf8() + "\"\nExtraCAFile=" + ca_.caFile().toUtf8()
                       + "\nTempFolderFallback=" + dir_.file(QStringLiteral("tmp")).toUtf8() + "\n" + extra);
    }
    // Reads the table afresh at each call, so tests call it again after a save. Ordering by id
    // makes rows()[0] the row with the lowest id. An empty table gives an empty list.
    QList<TStoredRow> rows() const
    {
        TSQLiteQuery q(cn_.get());
        q.SQL = QStringLiteral("SELECT id, DataType, AccessParam, Description FROM Connections ORDER BY id");
        q.Open();
        QList<TStoredRow> list;
        for (q.First(); !q.Eof(); q.Next())
            list.append({q.FieldByName(QStringLiteral("id")).AsInteger(), q.FieldByName(QStringLiteral("DataType")).AsInteger(),
                         q.FieldByName(QStringLiteral("AccessParam")).AsString(),
                         q.FieldByName(QStringLiteral("Description")).AsString()});
        return list;
    }
    // Offscreen too, visibility and focus can be checked only once the window is exposed. The
    // fatal assertion leaves just this function: the calling test goes on after a failure here.
    static void show(QDialog &f)
    {
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    }
    // The one box shown since the last call, as "kind|text".
    QString takeBox()
    {
        // A function that returns a value cannot use the fatal ASSERT macros, so the count is only
        // expected. With no box the result is an empty string, which fails the caller's comparison
        // without touching first().
        EXPECT_EQ(boxes_.boxes.size(), 1) << formStr(boxes_.texts().join(QLatin1Char('\n')));
        const QString box = boxes_.boxes.isEmpty()
                                ? QString()
                                : BoxKindName(boxes_.boxes.first().kind) + QLatin1Char('|') + boxes_.boxes.first().text;
        // Emptying the record is what makes the next call see only newer boxes. Without it, a
        // second call would find two boxes and fail.
        boxes_.boxes.clear();
        return box;
    }
    // A file of the user in a served root that the measurement must leave alone.
    static void putUserFile(const QString &root)
    {
        // The file must be in place before the measurement starts, because expectOnlyUserFile()
        // later compares both its name and its content.
        QFile f(root + QStringLiteral("/test.tst"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own file");
        f.close();
        // Comes after the file is written and closed, so that what is handed over already includes
        // it.
        HandToServers(root);
    }
    // The listing proves that the measurement left no additional file in the root, and the content
    // proves that the existing one was not overwritten. QDir::Files skips folders and hidden
    // files, so those go unnoticed.
    static void expectOnlyUserFile(const QString &root)
    {
        EXPECT_EQ(QDir(root).entryList(QDir::Files), QStringList{QStringLiteral("test.tst")});
        QFile f(root + QStringLiteral("/test.tst"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("the user's own file"));
    }
    // The frame after a measurement of 3 hours behind.
    void expectThreeHoursBehind(TTimeDifferenceFrame *frame)
    {
        // Takes the box first, which also proves that the measurement showed exactly one message.
        EXPECT_EQ(takeBox(), QStringLiteral("info|Результат:\r\n\r\nВремя на сервере: меньше, разница составляет 3 часов"));
        EXPECT_EQ(frame->cbSign->currentText(), QStringLiteral("Меньше"));
        EXPECT_EQ(frame->edTime->time(), QTime(3, 0));
        // After a successful measurement the time edit replaces the button. The button is hidden
        // but enabled again, so it is usable if the frame shows it once more.
        EXPECT_FALSE(frame->btnDifferenceAuto->isVisible());
        EXPECT_TRUE(frame->btnDifferenceAuto->isEnabled());
        // The sign box and the time edit are joined into the stored form: "Меньше" and 3:00 give
        // "-03:00".
        EXPECT_EQ(frame->PackTimeDifference(), QStringLiteral("-03:00"));
        // What the measurement put into the temporary folder must be gone by the time its message
        // was answered.
        EXPECT_EQ(QDir(dir_.file(QStringLiteral("tmp"))).entryList(QDir::Files), QStringList());
    }

    // The tests compare Russian captions literally, so the translation is set up ahead of the
    // other members and of the forms that the test bodies create.
    FakeTranslation russian_{QStringLiteral("ru")};
    TestDir dir_;
    // Takes dir_ by its constructor, so it has to stay declared after it.
    TestInstallation installation_{dir_};
    TestCA ca_;
    std::unique_ptr<TSQLiteConnection> cn_;
    // Records the message boxes instead of letting them wait for a user. Tests drain it through
    // takeBox() or check that it stayed empty.
    BoxRecorder boxes_;
    // Filled by the lambdas of SetUp: one entry for a caption, then "off" when the panel closes.
    QStringList busy_;
};

} // namespace

// Follows one FTP connection through its life: defaults of a new form, a refused and an accepted
// test, the save, and the same row opened again and changed.
TEST_F(ConnectionFormsTest, FTPNewConnectionTestedOnVsftpdThenStoredAndReopened)
{
    VsftpdServer vsftpd;
    ASSERT_TRUE(vsftpd.start()) << formStr(vsftpd.log());

    TFTPSettingsForm f;
    show(f);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Настройки FTP"));
    EXPECT_EQ(f.lblCaption->text(), QStringLiteral("Укажите настройки доступа к FTP серверу"));
    EXPECT_EQ(f.lblAddress->text(), QStringLiteral("FTP сервер"));
    EXPECT_EQ(f.lblBandWidthUnit->text(), QStringLiteral("Кб/сек."));
    EXPECT_EQ(f.edPort->text(), QStringLiteral("21"));
    EXPECT_EQ(f.edDescription->text(), QStringLiteral("My FTP Connection"));
    EXPECT_TRUE(f.chkPassiveMode->isChecked());
    EXPECT_FALSE(f.edProxyHost->isEnabled());
    // The limit can be edited only with chkBandWidth ticked, though the box already shows its
    // default.
    EXPECT_FALSE(f.cbBandWidth->isEnabled());
    EXPECT_EQ(f.cbBandWidth->currentText(), QStringLiteral("1024"));
    EXPECT_TRUE(f.rbReupload->isChecked());
    // The upper panel carries the note about where a connection is used, so without a note it
    // stays hidden.
    EXPECT_FALSE(f.pnlTop->isVisible());
    // With no difference stored the frame offers the measurement in place of the time edit.
    EXPECT_TRUE(f.TimeDifferenceFrame->btnDifferenceAuto->isVisible());
    EXPECT_FALSE(f.TimeDifferenceFrame->edTime->isVisible());
    // The first 22 characters reach just past the server's kind, the part of the explanation that
    // varies between the dialogs.
    EXPECT_EQ(f.TimeDifferenceFrame->lblTimeDifferenceTip->text().left(22), QStringLiteral("Время на FTP сервере и"));
    f.chkUseProxy->setChecked(true);
    EXPECT_TRUE(f.edProxyHost->isEnabled());
    f.chkUseProxy->setChecked(false);

    f.edAddress->setText(QStringLiteral("ftp://127.0.0.1/"));
    f.edPort->setText(QString::number(vsftpd.port()));
    f.edLogin->setText(QStringLiteral("anonymous"));
    f.edPassword->setText(QStringLiteral("wrong@example.org"));
    f.btnTest->click();
    const QString refused = takeBox();
    EXPECT_TRUE(refused.startsWith(QStringLiteral("error|Не удалось установить соединение с FTP сервером\r\n"))) << formStr(refused);
    // 530 is the FTP reply for a login that was not accepted, so the server's own answer has to
    // reach the user.
    EXPECT_TRUE(refused.contains(QStringLiteral("530"))) << formStr(refused);
    // The password must not leak into an error text, which users tend to copy elsewhere.
    EXPECT_FALSE(refused.contains(QStringLiteral("wrong@example.org")));
    EXPECT_EQ(f.edAddress->text(), QStringLiteral("127.0.0.1"));
    // A failed attempt has to restore the controls as well, otherwise a second try would be
    // impossible.
    EXPECT_TRUE(f.btnTest->isEnabled());
    EXPECT_FALSE(f.lblTesting->isVisible());

    f.edPassword->setText(vsftpd.password());
    f.btnTest->click();
    EXPECT_EQ(takeBox(), QStringLiteral("info|Результат - OK\r\nСоединение с FTP сервером установлено."));
    // Testing a connection stores nothing. Only OK writes the row.
    EXPECT_TRUE(rows().isEmpty());

    f.chkBandWidth->setChecked(true);
    f.cbBandWidth->setCurrentText(QStringLiteral("300"));
    // Index 1 is "Меньше", which becomes the minus sign. Together with 5:30 the row gets "-05:30".
    f.TimeDifferenceFrame->cbSign->setCurrentIndex(1);
    f.TimeDifferenceFrame->edTime->setTime(QTime(5, 30));
    SaveTestShot(&f, QStringLiteral("TFTPSettingsForm"));
    f.btnOK->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    QList<TStoredRow> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    // Callers receive a reference instead of the settings: a row with id 1 is handed out as "@1;".
    EXPECT_EQ(f.Connection_out, QStringLiteral("@%1;").arg(stored[0].id));
    EXPECT_EQ(stored[0].dataType, 2);
    // The suggested description was left untouched and is not saved, so the column stays empty.
    EXPECT_EQ(stored[0].description, QString());
    EXPECT_EQ(GetVal(stored[0].access, QStringLiteral("BandWidth")), QStringLiteral("300"));
    EXPECT_EQ(GetVal(stored[0].access, QStringLiteral("TimeDifference")), QStringLiteral("-05:30"));
    // The password is kept scrambled in the access string, so it is unscrambled before the
    // comparison.
    EXPECT_EQ(DecryptLightQK(GetVal(stored[0].access, QStringLiteral("FTPpassword"))), vsftpd.password());

    TFTPSettingsForm again;
    // The reference must be set before the form is shown, because the fields are expected to be
    // filled right after showing.
    again.Connection_in = f.Connection_out;
    // A text in the note label is what makes the upper panel visible, unlike in the first form.
    again.lblNote->setText(QStringLiteral("Used by 2 tasks."));
    show(again);
    EXPECT_TRUE(again.pnlTop->isVisible());
    EXPECT_EQ(again.edPassword->text(), vsftpd.password());
    EXPECT_TRUE(again.chkBandWidth->isChecked());
    EXPECT_EQ(again.cbBandWidth->currentText(), QStringLiteral("1024"));
    EXPECT_EQ(again.TimeDifferenceFrame->cbSign->currentText(), QStringLiteral("Меньше"));
    EXPECT_EQ(again.TimeDifferenceFrame->edTime->time(), QTime(5, 30));
    again.edDescription->setText(QStringLiteral("My FTP Connection"));
    again.btnOK->click();
    // OK on a reopened connection updates its row: the count stays 1 and only the description
    // differs.
    stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].description, QStringLiteral("My FTP Connection"));
    EXPECT_TRUE(boxes_.boxes.isEmpty());
}

// Covers what happens without a server: the help key, the checks for empty fields, and leaving by
// Escape.
TEST_F(ConnectionFormsTest, FTPChecksHelpAndEscape)
{
    const QString record = dir_.file(QStringLiteral("calls"));
    // The recording program stands in for the desktop's opener, so F1 starts no browser. The two
    // environment variables tell it where and how to record.
    LaunchProgramsRef().desktopOpener = RecordArgsProgram();
    qputenv("VARNOK_RECORD_FILE", QFile::encodeName(record));
    qputenv("VARNOK_RECORD_ACTION", "record");
    TFTPSettingsForm f;
    show(f);
    // The time-difference explanation shows whole: its label is as high as its wrapped lines.
    QLabel *tip = f.TimeDifferenceFrame->lblTimeDifferenceTip;
    // Label heights are set by a layout pass that is still queued after showing. Delivering the
    // pending requests now keeps the next check from measuring an outdated height.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_GE(tip->height(), tip->heightForWidth(tip->width()));
    QTest::keyClick(&f, Qt::Key_F1);
    // The opener runs as a process of its own, so its record may appear some time after the key
    // press and has to be waited for.
    EXPECT_EQ(WaitForRecordedCalls(record, 1),
              QList<QStringList>{{QStringLiteral("https://varnok.example/ru/smtp-settings.html")}});
    // The launch table and the environment belong to the whole process, so both are reset before
    // other tests use them.
    LaunchProgramsRef() = {};
    qunsetenv("VARNOK_RECORD_FILE");
    qunsetenv("VARNOK_RECORD_ACTION");

    f.edAddress->setText(QStringLiteral("ftp.example.org"));
    // With the address filled and the login empty, OK stops at the login, names that field in a
    // warning and puts the focus there.
    f.btnOK->click();
    EXPECT_EQ(takeBox(), QStringLiteral("warning|Поле \"Пользователь\" не заполнено."));
    EXPECT_TRUE(f.edLogin->hasFocus());
    f.edLogin->setText(QStringLiteral("me"));
    f.chkUseProxy->setChecked(true);
    // The measurement checks the fields as well. The ticked proxy without a host stops it before
    // it connects, which is why the busy panel was not opened.
    f.TimeDifferenceFrame->btnDifferenceAuto->click();
    EXPECT_EQ(takeBox(), QStringLiteral("warning|Поле \"Proxy IP\" не заполнено."));
    EXPECT_TRUE(busy_.isEmpty());
    // Escape rejects the dialog, and nothing typed so far reaches the catalogue.
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_TRUE(rows().isEmpty());
}

// Measures against a server that dates files by its local clock. Run in UTC, it calls a file
// written at 15:00 Moscow time a file of 12:00, hence 3 hours behind.
TEST_F(ConnectionFormsTest, FTPAutomaticDifferenceOnPyftpdlibLeavesTheUsersFile)
{
    PyFtpServer server;
    {
        // The scope ends right after the start: the server keeps UTC, while the form must compare
        // with the tests' own zone.
        const ServerClockInUtc utc;
        ASSERT_TRUE(server.start()) << formStr(server.log());
    }
    putUserFile(server.tree());
    TFTPSettingsForm f;
    show(f);
    f.edAddress->setText(QStringLiteral("127.0.0.1"));
    f.edPort->setText(QString::number(server.port()));
    f.edLogin->setText(PyFtpServer::user());
    // A refused login comes first, to show that a failed measurement leaves the frame ready for
    // another try.
    f.edPassword->setText(QStringLiteral("not it"));
    f.TimeDifferenceFrame->btnDifferenceAuto->click();
    const QString refused = takeBox();
    EXPECT_TRUE(refused.startsWith(QStringLiteral("error|Не удалось установить соединение с FTP сервером \"127.0.0.1\", "
                                                  "ErrorText: "))) << formStr(refused);
    // The button gives way to the time edit only after a success.
    EXPECT_TRUE(f.TimeDifferenceFrame->btnDifferenceAuto->isVisible());

    f.edPassword->setText(PyFtpServer::password());
    f.TimeDifferenceFrame->btnDifferenceAuto->click();
    expectThreeHoursBehind(f.TimeDifferenceFrame);
    expectOnlyUserFile(server.tree());
    // Two measurements give two pairs of caption and "off". The first pair shows that the panel is
    // closed after the failed login too.
    EXPECT_EQ(busy_, QStringList({QStringLiteral("Соединение с сервером \"127.0.0.1\" .."), QStringLiteral("off"),
                                  QStringLiteral("Соединение с сервером \"127.0.0.1\" .."), QStringLiteral("off")}));
}

// Tests key login, a changed host key and password login in one form, so values left over from one
// mode are still in the fields when the other is used and saved.
TEST_F(ConnectionFormsTest, SFTPTestByKeyAndPasswordWithTheHostKeyChecked)
{
    // The key is protected by the passphrase "kp", so a login proves that the passphrase field is
    // used as well.
    const QString key = MakeSshKey(dir_.path(), QStringLiteral("id"), QStringLiteral("ed25519"), QStringLiteral("kp"));
    ASSERT_FALSE(key.isEmpty());
    SshdServer sshd;
    // The server is given the public half. The private half is entered in the form further down.
    ASSERT_TRUE(sshd.start({key + QStringLiteral(".pub")})) << formStr(sshd.log());

    TSFTPSettingsForm f;
    // The direction has to be known before showing, as it selects the title of the transfer group.
    f.TransferType_in = trUpload;
    show(f);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Настройки SFTP (SSH)"));
    EXPECT_EQ(f.lblFolder->text(), QStringLiteral("Папка на SSH"));
    EXPECT_EQ(f.gbTransfer->title(), QStringLiteral(" Настройки передачи файлов (Upload) "));
    EXPECT_EQ(f.cbSocketBufferSize->currentText(), QStringLiteral("640"));
    EXPECT_EQ(f.cbBlockSize->currentText(), QStringLiteral("128"));
    // The SFTP form offers no automatic measurement, although it uses the same frame.
    EXPECT_FALSE(f.TimeDifferenceFrame->btnDifferenceAuto->isVisible());
    EXPECT_TRUE(f.rbSFTPPassword->isChecked());
    EXPECT_FALSE(f.memPrivateKey->isEnabled());
    // Choosing the key enables its text field and disables the password, so only one credential
    // can be edited at a time.
    f.rbPrivateKey->setChecked(true);
    EXPECT_TRUE(f.memPrivateKey->isEnabled());
    EXPECT_FALSE(f.edPassword->isEnabled());

    f.edAddress->setText(QStringLiteral("sftp://127.0.0.1"));
    f.edPort->setText(QString::number(sshd.port()));
    f.edLogin->setText(SshdServer::user());
    // The field takes the text of the key, not the path of its file.
    f.memPrivateKey->setPlainText(ReadTextFile(key));
    f.edPrivateKeyPassword->setText(QStringLiteral("kp"));
    f.btnTest->click();
    EXPECT_EQ(takeBox(), QStringLiteral("info|Результат - OK\r\nСоединение с SFTP сервером установлено."));
    // The first contact records the host key, and the next step depends on that entry.
    EXPECT_TRUE(QFile::exists(KnownHostsFile()));

    // The form is not touched in between, so the same address now presents another key. The client
    // must refuse it instead of recording the new one.
    ASSERT_TRUE(sshd.restartWithNewHostKey()) << formStr(sshd.log());
    f.btnTest->click();
    const QString changed = takeBox();
    EXPECT_TRUE(changed.startsWith(QStringLiteral("error|Не удалось установить соединение с SSH сервером\r\n")));
    EXPECT_TRUE(changed.contains(QStringLiteral("has changed"))) << formStr(changed);
    SaveTestShot(&f, QStringLiteral("TSFTPSettingsForm"));

    AsyncSshServer asyncssh;
    ASSERT_TRUE(asyncssh.start(QStringLiteral("tester"), QStringLiteral("s3cret"))) << formStr(asyncssh.log());
    // Back to the password with another server. The passphrase typed earlier stays in its disabled
    // mode's field and is saved with the row below.
    f.rbSFTPPassword->setChecked(true);
    f.edPort->setText(QString::number(asyncssh.port()));
    f.edLogin->setText(QStringLiteral("tester"));
    f.edPassword->setText(QStringLiteral("s3cret"));
    f.btnTest->click();
    EXPECT_EQ(takeBox(), QStringLiteral("info|Результат - OK\r\nСоединение с SFTP сервером установлено."));
    f.edPassword->setText(QStringLiteral("nope"));
    f.btnTest->click();
    const QString wrong = takeBox();
    EXPECT_TRUE(wrong.startsWith(QStringLiteral("error|Не удалось установить соединение с SSH сервером\r\n"))) << formStr(wrong);
    // As with FTP, the refused password must not appear in the message.
    EXPECT_FALSE(wrong.contains(QStringLiteral("nope")));

    f.edPassword->setText(QStringLiteral("s3cret"));
    f.btnOK->click();
    const QList<TStoredRow> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].dataType, 3);
    EXPECT_EQ(GetVal(stored[0].access, QStringLiteral("SFTPAddress")), QStringLiteral("127.0.0.1"));
    // "1" stands for the password login that is selected at the time of saving.
    EXPECT_EQ(GetVal(stored[0].access, QStringLiteral("AuthType")), QStringLiteral("1"));
    EXPECT_EQ(GetVal(stored[0].access, QStringLiteral("SocketBufferSize")), QStringLiteral("640"));
    // Saving in password mode keeps the passphrase of the key, scrambled, so a later switch back
    // to the key need not ask for it.
    EXPECT_EQ(DecryptLightQK(GetVal(stored[0].access, QStringLiteral("PrivateKeyPassword"))), QStringLiteral("kp"));

    // Opened again for downloads: a stored size that is not offered leaves its box empty.
    TSFTPSettingsForm again;
    again.Connection_in = f.Connection_out;
    // The direction is not part of the stored connection: the row saved from an upload form opens
    // under the download title.
    again.TransferType_in = trDownload;
    show(again);
    EXPECT_EQ(again.gbTransfer->title(), QStringLiteral(" Настройки передачи файлов (Download) "));
    EXPECT_EQ(again.edPassword->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(again.cbSocketBufferSize->currentText(), QStringLiteral("640"));
    // Index -1 leaves the box without a text, and OK then stores an empty BlockSize instead of a
    // default.
    again.cbBlockSize->setCurrentIndex(-1);
    again.btnOK->click();
    EXPECT_EQ(GetVal(rows()[0].access, QStringLiteral("BlockSize")), QString());
}

// Runs the form against apache for the checks, the login and the measurement, then against a
// foreign certificate and an OAuth server through the saved connection.
TEST_F(ConnectionFormsTest, WebDAVTestsAndAutomaticDifferenceOnApache)
{
    // Signed by ca_, whose file the settings name as ExtraCAFile. That is why this server's
    // certificate is accepted.
    const TestCA::Server cert = ca_.serverCertificate(QStringLiteral("dav"));
    ApacheDavServer apache;
    ASSERT_TRUE(apache.start(cert.certFile, cert.keyFile, QStringLiteral("user"), QStringLiteral("pa ss")))
        << formStr(apache.log());
    putUserFile(apache.tree());

    TWebDAVSettingsForm f;
    show(f);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Настройки WebDAV (HTTPS)"));
    EXPECT_EQ(f.lblAddress->text(), QStringLiteral("WebDAV сервер"));
    EXPECT_FALSE(f.pnlCloudMail->isVisible());
    EXPECT_FALSE(f.edToken->isVisible());
    // The kind of authentication decides which credential fields are visible: the token for OAuth,
    // login and password for Basic.
    f.cbAuthType->setCurrentText(QStringLiteral("OAuth"));
    EXPECT_TRUE(f.edToken->isVisible());
    EXPECT_FALSE(f.edLogin->isVisible());
    f.cbAuthType->setCurrentText(QStringLiteral("Basic"));

    // A scheme is refused here with a warning, unlike in the FTP and SFTP forms, which strip it.
    // The closing slash tried next is tolerated.
    f.edAddress->setText(QStringLiteral("https://127.0.0.1"));
    f.edPort->setText(QString::number(apache.port()));
    f.edLogin->setText(QStringLiteral("user"));
    f.edPassword->setText(QStringLiteral("wrong"));
    f.btnTest->click();
    EXPECT_EQ(takeBox(), QStringLiteral("warning|Неверно указан адрес сервера."));
    f.edAddress->setText(QStringLiteral("127.0.0.1/"));
    f.btnTest->click();
    const QString refused = takeBox();
    EXPECT_TRUE(refused.startsWith(QStringLiteral("error|Не удалось установить соединение с WebDAV сервером\r\n")))
        << formStr(refused);
    // 401 is the HTTP status for missing or wrong credentials, so this failure came from the
    // server and not from the check of the address.
    EXPECT_TRUE(refused.contains(QStringLiteral("401"))) << formStr(refused);
    // The blank inside the password shows that it reaches the server unchanged.
    f.edPassword->setText(QStringLiteral("pa ss"));

    f.TimeDifferenceFrame->btnDifferenceAuto->click();
    expectThreeHoursBehind(f.TimeDifferenceFrame);
    expectOnlyUserFile(apache.tree());
    SaveTestShot(&f, QStringLiteral("TWebDAVSettingsForm"));

    // The token is typed while Basic is selected, so OK must drop it. Otherwise an unused secret
    // would stay in the catalogue.
    f.edToken->setText(QStringLiteral("stale token"));
    f.btnOK->click();
    const QList<TStoredRow> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].dataType, 5);
    EXPECT_EQ(GetVal(stored[0].access, QStringLiteral("Token")), QString());
    EXPECT_EQ(GetVal(stored[0].access, QStringLiteral("TimeDifference")), QStringLiteral("-03:00"));
    // "Address=" has 8 characters and the value 9, so the first 17 are compared. This proves that
    // the address is the first entry and lost its slash.
    EXPECT_EQ(stored[0].access.left(GetVal(stored[0].access, QStringLiteral("Address")).size() + 8),
              QStringLiteral("Address=127.0.0.1"));

    // A server whose certificate no trusted authority signed.
    TestCA stranger;
    // The settings name only the file of ca_, so a certificate signed by this second authority
    // must fail the check.
    const TestCA::Server foreign = stranger.serverCertificate(QStringLiteral("foreign"));
    ApacheDavServer other;
    ASSERT_TRUE(other.start(foreign.certFile, foreign.keyFile, QStringLiteral("user"), QStringLiteral("pa ss")));
    TWebDAVSettingsForm untrusted;
    untrusted.Connection_in = f.Connection_out;
    show(untrusted);
    // Only the port is changed. Login and password come from the saved row, which leaves the
    // certificate as the cause of the failure.
    untrusted.edPort->setText(QString::number(other.port()));
    untrusted.btnTest->click();
    const QString ca = takeBox();
    EXPECT_TRUE(ca.startsWith(QStringLiteral("error|"))) << formStr(ca);
    EXPECT_TRUE(ca.contains(QStringLiteral("certificate"))) << formStr(ca);

    // The free space comes from a server that reports its quota.
    TestServer quota;
    const quint16 port = TestServer::FreePort();
    // The start waits for the script to print READY, so the form cannot connect before the port is
    // served.
    ASSERT_TRUE(quota.start(PythonProgram(),
                            {SupportScript(QStringLiteral("https_test_server.py")), QStringLiteral("--port"),
                             QString::number(port), QStringLiteral("--cert"), cert.certFile, QStringLiteral("--key"),
                             cert.keyFile, QStringLiteral("--handlers"), SupportScript(QStringLiteral("dav_standin_handlers.py"))},
                            port, QStringLiteral("READY")))
        << formStr(quota.log());
    untrusted.edPort->setText(QString::number(port));
    untrusted.cbAuthType->setCurrentText(QStringLiteral("OAuth"));
    untrusted.edToken->setText(QStringLiteral("tok123"));
    untrusted.btnTest->click();
    EXPECT_EQ(takeBox(), QStringLiteral("info|Результат - OK\r\nСоединение с WebDAV сервером установлено."));
}

// Compares the fixed form of Cloud Mail with a free OAuth connection, looking at which credentials
// end up in the row.
TEST_F(ConnectionFormsTest, CloudMailAndOAuthCredentials)
{
    TWebDAVSettingsForm f;
    // Has to be set before showing: the address and the kind of authentication are then preset and
    // locked.
    f.IsCloudMail_in = true;
    show(f);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Настройки Облако Mail (WebDAV)"));
    EXPECT_EQ(f.lblCaption->text(), QStringLiteral("Укажите настройки доступа к Облако Mail серверу"));
    EXPECT_EQ(f.lblPassword->text(), QStringLiteral("Пароль приложения"));
    EXPECT_EQ(f.edAddress->text(), QStringLiteral("webdav.cloud.mail.ru"));
    EXPECT_FALSE(f.edAddress->isEnabled());
    EXPECT_FALSE(f.cbAuthType->isEnabled());
    EXPECT_TRUE(f.pnlCloudMail->isVisible());
    EXPECT_EQ(f.TimeDifferenceFrame->lblTimeDifferenceTip->text().left(29), QStringLiteral("Время на Облако Mail сервере "));
    SaveTestShot(&f, QStringLiteral("TWebDAVSettingsForm_CloudMail"));
    f.edPassword->setText(QStringLiteral("app"));
    f.btnOK->click();
    // The password alone is not enough. The warning also means that no row was written by the
    // first OK.
    EXPECT_EQ(takeBox(), QStringLiteral("warning|Поле \"Пользователь\" не заполнено."));
    f.edLogin->setText(QStringLiteral("me@mail.ru"));
    f.btnOK->click();
    ASSERT_EQ(rows().size(), 1);
    // Cloud Mail uses the same form as WebDAV but is stored as a kind of its own, 6 instead of 5.
    EXPECT_EQ(rows()[0].dataType, 6);
    EXPECT_EQ(rows()[0].description, QString());

    TWebDAVSettingsForm oauth;
    show(oauth);
    oauth.edAddress->setText(QStringLiteral("dav.example.org"));
    oauth.edLogin->setText(QStringLiteral("someone"));
    oauth.edPassword->setText(QStringLiteral("pw"));
    // Login and password were filled under Basic before this switch, so the saved row can show
    // that they are dropped.
    oauth.cbAuthType->setCurrentText(QStringLiteral("OAuth"));
    oauth.edToken->setText(QStringLiteral("tok"));
    oauth.edDescription->setText(QStringLiteral(" team "));
    oauth.btnOK->click();
    ASSERT_EQ(rows().size(), 2);
    const TStoredRow row = rows()[1];
    // The whole string is compared to fix the order of the entries. Unused credentials keep their
    // keys with empty values, and port 443 and time-out 15 are the form's defaults.
    EXPECT_EQ(row.access, QStringLiteral("Address=dav.example.org#Port=443#AuthType=OAuth#Login=#Password=#Token=tok"
                                         "#Timeout=15#TimeDifference="));
    // Blanks around the description are cut off before it is saved.
    EXPECT_EQ(row.description, QStringLiteral("team"));
    // The unused login is cleared in the form itself, not just left out of the row.
    EXPECT_TRUE(oauth.edLogin->text().isEmpty());
}

// A token is checked with the server before it is stored. The test goes from refused tokens over a
// good one to renewing it for the same account.
TEST_F(ConnectionFormsTest, YandexDiskTokenSavedRenewedAndRefused)
{
    const TestCA::Server cert = ca_.serverCertificate(QStringLiteral("yd"));
    TestServer standIn;
    const quint16 port = TestServer::FreePort();
    QDir().mkpath(standIn.folder() + QStringLiteral("/disk"));
    ASSERT_TRUE(StartYandexStandIn(standIn, cert, port, standIn.folder() + QStringLiteral("/disk"),
                                   QStringLiteral("127.0.0.1")))
        << formStr(standIn.log());
    // The endpoint is known only once the port was chosen, so the settings are written a second
    // time, before the form is created.
    writeSettings("YandexDiskEndpoint=127.0.0.1:" + QByteArray::number(port) + "\n");

    const QString record = dir_.file(QStringLiteral("calls"));
    LaunchProgramsRef().desktopOpener = RecordArgsProgram();
    qputenv("VARNOK_RECORD_FILE", QFile::encodeName(record));
    qputenv("VARNOK_RECORD_ACTION", "record");
    TYandexDiskSettingsForm f;
    show(f);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Настройки Яндекс.Диск"));
    EXPECT_FALSE(f.btnManual->isVisible());
    EXPECT_TRUE(f.pnlManual->isVisible());
    // There is no OK to press here: the button that checks the token also saves and closes.
    EXPECT_FALSE(f.btnOK->isVisible());
    f.btnOpenInBrowser->click();
    // value(0) gives an empty default when nothing was recorded, so a missing call fails the
    // comparison instead of crashing. Only the fixed start of the address is compared.
    EXPECT_EQ(WaitForRecordedCalls(record, 1).value(0).value(0).left(37),
              QStringLiteral("https://oauth.yandex.ru/authorize?res"));
    EXPECT_TRUE(f.edToken->hasFocus());
    LaunchProgramsRef() = {};
    qunsetenv("VARNOK_RECORD_FILE");
    qunsetenv("VARNOK_RECORD_ACTION");
    SaveTestShot(&f, QStringLiteral("TYandexDiskSettingsForm"));

    // With an empty token the button does nothing, not even a warning.
    f.btnAccessToken->click();
    EXPECT_TRUE(boxes_.boxes.isEmpty());
    // Checked as pasted: the blanks make it another token.
    f.edToken->setText(QStringLiteral(" good-token "));
    f.btnAccessToken->click();
    const QString refused = takeBox();
    EXPECT_TRUE(refused.startsWith(QStringLiteral("warning|"))) << formStr(refused);
    EXPECT_TRUE(refused.contains(QStringLiteral("больше не действует"))) << formStr(refused);
    // Three line breaks in a row would mean an empty part in the middle of the message.
    EXPECT_FALSE(refused.contains(QStringLiteral("\r\n\r\n\r\n")));
    EXPECT_TRUE(f.btnAccessToken->isEnabled());
    EXPECT_TRUE(rows().isEmpty());
    // "#" separates the entries of the access string, so a token that contains it could not be
    // read back. It is refused with a warning.
    f.edToken->setText(QStringLiteral("good#token"));
    f.btnAccessToken->click();
    EXPECT_EQ(takeBox(), QStringLiteral("warning|The token must not contain \"#\" or a line break."));

    f.edToken->setText(QStringLiteral("good-token"));
    f.edDescription->setText(QStringLiteral(" home "));
    f.btnAccessToken->click();
    EXPECT_EQ(takeBox(), QStringLiteral("info|Для учетной записи \"tester\" доступ предоставлен."));
    EXPECT_EQ(f.result(), QDialog::Accepted);
    QList<TStoredRow> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(f.Connection_out, QStringLiteral("@%1;").arg(stored[0].id));
    EXPECT_EQ(stored[0].dataType, 4);
    EXPECT_EQ(stored[0].description, QStringLiteral("home"));
    // The row begins with the account name the server reported. The date after "getdate=" changes
    // from run to run and is left out of the comparison.
    EXPECT_TRUE(stored[0].access.startsWith(QStringLiteral("login=tester#access_token=good-token#getdate=")));

    // A renewed token of the same account replaces the row's.
    TYandexDiskSettingsForm renew;
    show(renew);
    renew.edToken->setText(QStringLiteral("good-token"));
    renew.btnAccessToken->click();
    EXPECT_EQ(takeBox(), QStringLiteral("info|Для учетной записи \"tester\" доступ предоставлен."));
    stored = rows();
    ASSERT_EQ(stored.size(), 1);
    // The account decides which row is used: the second form was opened without a reference, yet
    // it hands out the one of the existing row.
    EXPECT_EQ(renew.Connection_out, f.Connection_out);
    // Variables set in this process would be inherited by servers that later tests start.
    qunsetenv("YD_STANDIN_ROOT");
    qunsetenv("YD_STANDIN_LINKS");
    qunsetenv("YD_STANDIN_TOKEN");
}

// Opens the forms the way the rest of the program does, by kind, and checks what they are given
// and what comes back.
TEST_F(ConnectionFormsTest, EveryRemoteKindOpensThroughTheTableOfConnectionDialogs)
{
    // The table that OpenConnectionDialog() searches has to be filled first.
    RegisterRemoteConnectionDialogs();
    const QString note = QStringLiteral("used by two tasks");
    // Prepared before the dialog opens, because OpenConnectionDialog() returns only after the
    // modal form was closed. The note and the empty reference were passed through the table.
    WhenModalShown<TFTPSettingsForm>([&](TFTPSettingsForm *f) {
        EXPECT_TRUE(f->Connection_in.isEmpty());
        EXPECT_EQ(f->lblNote->text(), note);
        EXPECT_TRUE(f->pnlTop->isVisible());
        f->edAddress->setText(QStringLiteral("ftp.example.org"));
        f->edLogin->setText(QStringLiteral("me"));
        f->btnOK->click();
    });
    // The result holds the new reference after OK and is empty after a cancel.
    const std::optional<QString> ftp = OpenConnectionDialog({ckFTP, QString(), note, nullptr});
    ASSERT_TRUE(ftp.has_value());
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(*ftp, QStringLiteral("@%1;").arg(rows()[0].id));

    WhenModalShown<TFTPSettingsForm>([&](TFTPSettingsForm *f) {
        // The reference from the first round is passed in, so the form shows the stored address.
        EXPECT_EQ(f->Connection_in, *ftp);
        EXPECT_EQ(f->edAddress->text(), QStringLiteral("ftp.example.org"));
        f->btnCancel->click();
    });
    EXPECT_FALSE(OpenConnectionDialog({ckFTP, *ftp, QString(), nullptr}).has_value());

    WhenModalShown<TSFTPSettingsForm>([](TSFTPSettingsForm *f) {
        // The table passes no transfer direction, so the group's title stays without "Upload" or
        // "Download".
        EXPECT_EQ(f->TransferType_in, trUnknown);
        EXPECT_EQ(f->gbTransfer->title(), QStringLiteral(" Настройки передачи файлов"));
        f->btnCancel->click();
    });
    EXPECT_FALSE(OpenConnectionDialog({ckSFTP, QString(), QString(), nullptr}).has_value());
    WhenModalShown<TYandexDiskSettingsForm>([](TYandexDiskSettingsForm *f) { f->btnCancel->click(); });
    EXPECT_FALSE(OpenConnectionDialog({ckYandex, QString(), QString(), nullptr}).has_value());
    // Both kinds share one form class, and the flag IsCloudMail_in is what tells them apart.
    for (const int kind : {int(ckWebDAV), int(ckCloudMail)}) {
        WhenModalShown<TWebDAVSettingsForm>([kind](TWebDAVSettingsForm *f) {
            EXPECT_EQ(f->IsCloudMail_in, kind == ckCloudMail);
            QTest::keyClick(f, Qt::Key_Escape);
        });
        EXPECT_FALSE(OpenConnectionDialog({kind, QString(), QString(), nullptr}).has_value());
    }
    // The one row comes from the accepted FTP dialog. The cancelled ones added nothing.
    EXPECT_EQ(rows().size(), 1);
    EXPECT_TRUE(boxes_.boxes.isEmpty());
}
