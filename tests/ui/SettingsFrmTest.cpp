// The program settings dialog on a real catalogue: the stored values and
// the dependent states, the proxy page alone, the connection list with its
// where-used rule, Copy now while another program writes, and the
// volume-binding frame.
#include "support/CatalogueBuilder.h"
#include "support/FakeTranslation.h"
#include "support/ModalDriver.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"
#include "support/WindowFit.h"

#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/DriveList.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/system/Shortcuts.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/ProgramPassword.h"
#include "foundation/text/Scramble.h"
#include "platform/DriveTable.h"
#include "ui/ConnectionDialogs.h"
#include "ui/SettingsFrm.h"
#include "ui/VolumeBindFram.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// Runs TSettingsForm on a catalogue made in a temporary folder and reached through GV.cnSQLite.
// The form takes its state from the loaded parameters when it is constructed, so load() has to
// come first; stored() reads the catalogue itself and so shows what a save has written. Boxes are
// recorded in boxes_, with Yes given to questions and OK to the rest. SetUp changes settings of
// the whole process, among them XDG_CONFIG_HOME and the hash iterations, and TearDown puts them
// back for the next test.
class SettingsFrmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        GV.cnSQLite = cn_.get();
        // OK writes the autostart entry: the test's own folder
        savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.file(QStringLiteral("config"))));
        TranslateCommonStrings();
        // HashProgramPassword works with this count in the tests. It is shared by the process, so
        // TearDown sets kProgramPasswordIterations again.
        ProgramPasswordIterations() = 1000;
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes_ << BoxKindName(r.kind) + QLatin1Char('|') + r.text;
            BoxAnswer a;
            // Yes lets a confirmed action go on, so a test that deletes something gets past the
            // question unaided.
            a.result = r.kind == BoxKind::Question ? kBoxResultYes : kBoxResultOk;
            return a;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        // A null array means that the variable was not set at all, while an empty one means it was
        // set to nothing. Unsetting it in the first case restores exactly what was there.
        if (savedConfigHome_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfigHome_);
        ProgramPasswordIterations() = kProgramPasswordIterations;
        // The loaded parameters are global and would otherwise be seen by the next test.
        ClearParams();
        GV.cnSQLite = nullptr;
    }
    // Writes the values to the catalogue first and then loads the parameters from it, so the form
    // sees them as it would after a program start.
    void load(const QList<QPair<QString, QString>> &params)
    {
        SetIniParams(cn_.get(), params);
        LoadParams(cn_.get());
    }
    QString stored(const QString &name) const { return StoredIniValue(cn_.get(), name); }

    FakeTranslation russian_{QStringLiteral("ru")};
    // The folder comes before the members that use it. Destruction runs backwards, so the
    // connection to the catalogue is closed before its folder is removed.
    TestDir dir_;
    TestInstallation installation_{dir_};
    std::unique_ptr<TSQLiteConnection> cn_;
    QStringList boxes_;
    QByteArray savedConfigHome_;
};

} // namespace

TEST_F(SettingsFrmTest, StoredValuesAndTheDependentStates)
{
    // One number holds the choice: 0 selects rbTip3, 1 selects rbTip1, and 30 selects rbTip2 with
    // 30 in the spin box. TipDetailedInfo is stored as 1 for each row, yet with ShowHint 0 its box
    // is both disabled and unticked.
    const struct {
        const char *showHint;
        // A pointer to a member lets the table name a button before there is a form; it is applied
        // to each new form below.
        QRadioButton *TSettingsForm::*choice;
        bool spinEnabled, detailedEnabled;
    } hints[] = {{"0", &TSettingsForm::rbTip3, false, false},
                 {"1", &TSettingsForm::rbTip1, false, true},
                 {"30", &TSettingsForm::rbTip2, true, true}};
    for (const auto &h : hints) {
        load({{QStringLiteral("ShowHint"), QString::fromLatin1(h.showHint)},
              {QStringLiteral("TipDetailedInfo"), QStringLiteral("1")},
              {QStringLiteral("p"), HashProgramPassword(QStringLiteral("pw"))},
              {QStringLiteral("RememberedActionOnClose"), QStringLiteral("2")}});
        // A new form for each row, since the stored values are taken over at construction.
        TSettingsForm f;
        EXPECT_TRUE((f.*h.choice)->isChecked()) << h.showHint;
        EXPECT_EQ(f.spnShowHint->isEnabled(), h.spinEnabled) << h.showHint;
        EXPECT_EQ(f.chkTipDetailedInfo->isEnabled(), h.detailedEnabled) << h.showHint;
        EXPECT_EQ(f.chkTipDetailedInfo->isChecked(), h.detailedEnabled) << h.showHint;
        if (h.spinEnabled)
            EXPECT_EQ(f.spnShowHint->value(), 30);
        EXPECT_EQ(f.cbRememberOnClose->currentIndex(), 2);
        EXPECT_EQ(f.edNewPwd->text(), kSettingsSecretPlaceholder) << "the stored hash is never shown";
    }
    // Built from the last row of the table, so ShowHint is 30 here, which is also what the
    // catalogue must still hold at the end.
    TSettingsForm f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_EQ(f.pages->tabText(spGeneral), QStringLiteral(" Общие "));
    // The first box is turned off so that the restart box can be ticked. Turning it on again has
    // to untick the restart box as well as disable it.
    f.chkShowErrorIfError->setChecked(false);
    f.chkRestartProgramIfError->setChecked(true);
    f.chkShowErrorIfError->setChecked(true);
    EXPECT_FALSE(f.chkRestartProgramIfError->isEnabled());
    EXPECT_FALSE(f.chkRestartProgramIfError->isChecked());
    EXPECT_FALSE(f.edProxyServer->isEnabled());
    f.chkIsHTTPProxy->setChecked(true);
    EXPECT_TRUE(f.edProxyServer->isEnabled());
    // The login depends on two boxes: the proxy alone enables the server, and the login needs
    // proxy authentication too.
    EXPECT_FALSE(f.edProxyLogin->isEnabled());
    f.chkProxyAuth->setChecked(true);
    EXPECT_TRUE(f.edProxyLogin->isEnabled());
    EXPECT_TRUE(f.rbNoDuplicate->isChecked());
    EXPECT_FALSE(f.edDuplicateSettingsFolder->isEnabled());
    f.rbDuplicate->setChecked(true);
    EXPECT_TRUE(f.edDuplicateSettingsFolder->isEnabled());
    EXPECT_TRUE(f.lblDescription->text().contains(GV.WorkPath + QStringLiteral("VarnokBackup.tid")));
    // typing replaces the password placeholder
    f.pages->setCurrentIndex(spPassword);
    // The field holds the placeholder when it gets the focus. The typed text has to replace it,
    // not be added to it, or the placeholder would end up in the new password.
    f.edNewPwd->setFocus();
    QTest::keyClicks(f.edNewPwd, QStringLiteral("new"));
    EXPECT_EQ(f.edNewPwd->text(), QStringLiteral("new"));
    const QStringList faults = WindowFitFaults(&f);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    SaveTestShot(&f, QStringLiteral("TSettingsForm"));
    // A temporary folder inside the program folder is refused on its page.
    f.pages->setCurrentIndex(spErrors);
    // The test installation lives in dir_, so a folder below it lies inside the program folder.
    f.edTempFolder->setText(platform::FromHostPath(dir_.file(QStringLiteral("tmp"))));
    f.btnOK->click();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("warning|Введенное вами значение"))) << boxes_[0].toStdString();
    // The dialog was on spErrors before the click, so being on spGeneral proves that the refusal
    // brought up the page of the wrong field.
    EXPECT_EQ(f.pages->currentIndex(), int(spGeneral));
    EXPECT_EQ(f.result(), 0);
    EXPECT_EQ(stored(QStringLiteral("ShowHint")), QStringLiteral("30")) << "nothing saved";
}

// ShowProxySettingsOnly opens the same dialog with a single page visible. Its OK must write the
// proxy settings and leave the values of the hidden pages as they were.
TEST_F(SettingsFrmTest, TheProxyPageAloneChangesOnlyTheProxy)
{
    // The password is stored in the EncryptLightQK form, and the test expects the same text
    // afterwards, so saving the proxy may not store it anew in another form.
    load({{QStringLiteral("p"), EncryptLightQK(QStringLiteral("old"))}, {QStringLiteral("ShowHint"), QStringLiteral("30")}});
    WhenModalShown<TSettingsForm>([](TSettingsForm *f) {
        for (int page = 0; page < kSettingsPageCount; ++page)
            EXPECT_EQ(f->pages->isTabVisible(page), page == spProxy) << page;
        f->chkIsHTTPProxy->setChecked(true);
        // The spaces are trimmed on saving, as the stored "ProxyServer=proxy.example" shows.
        f->edProxyServer->setText(QStringLiteral(" proxy.example "));
        f->edProxyPort->setText(QStringLiteral("3128"));
        f->btnOK->click();
    });
    EXPECT_TRUE(ShowProxySettingsOnly(nullptr));
    // All six keys are written even when they have no value: the login and the password are stored
    // as empty entries.
    EXPECT_EQ(DecryptLightQK(stored(QStringLiteral("HTTPproxySettings"))),
              QStringLiteral("IsProxy=1#ProxyServer=proxy.example#ProxyPort=3128#IsProxyAuth=0#ProxyLogin=#ProxyPwd="));
    EXPECT_EQ(stored(QStringLiteral("p")), EncryptLightQK(QStringLiteral("old")));
    EXPECT_EQ(stored(QStringLiteral("ShowHint")), QStringLiteral("30"));
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SettingsFrmTest, EverySaveMakesTheAutostartEntryFollowTheBox)
{
    load({});
    const QString saved = GV.AppName;
    // The name decides which autostart entry is meant, so it is set before the path is worked out
    // and put back at the end.
    GV.AppName = QStringLiteral("Varnok Backup Summit");
    // GetShortcutPath gives a path in the program's own notation; QFile needs the path of the
    // host.
    const QString entry = platform::ToHostPath(GetShortcutPath(GV.AppName, kShortcutStartup, QStringLiteral("1")));
    const QString program = platform::FromHostPath(QCoreApplication::applicationFilePath());
    // A folder apart from the installation, because a temporary folder inside the program folder
    // would be refused and OK would not save.
    TestDir temp;
    QString error;
    for (const bool box : {true, false}) {
        SCOPED_TRACE(box);
        // The entry is brought into line with box before the form is built, as the form reads its
        // tick from whether the entry exists.
        SetUnsetShortCut(box, GV.AppName, program, kShortcutStartup, QStringLiteral("1"), error);
        TSettingsForm f;
        f.edTempFolder->setText(platform::FromHostPath(temp.path()));
        EXPECT_EQ(f.chkStartAtWindowsStartup->isChecked(), box);
        // the entry changed behind the dialog: saving with the box untouched puts it right
        if (box)
            QFile::remove(entry);
        else
            SetUnsetShortCut(true, GV.AppName, program, kShortcutStartup, QStringLiteral("1"), error);
        f.btnOK->click();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        // With true the deleted entry has to be back, and with false the one added behind the
        // dialog has to be gone, although the tick was not touched in either case.
        EXPECT_EQ(QFile::exists(entry), box);
        QString target, arguments;
        // With box false there is no entry to read, so the target is compared only in the first
        // round.
        if (box && GetShortcutInfo(platform::FromHostPath(entry), target, arguments))
            EXPECT_EQ(target, program) << "the entry names this program file";
    }
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(QLatin1Char('\n')).toStdString();
    GV.AppName = saved;
}

TEST_F(SettingsFrmTest, ConnectionsAreAddedEditedAndDeletedByTheirUsers)
{
    load({});
    // This connection is used by the task added next, whose storage path names it as "@", the id
    // and ";". That reference is what makes the list show "Docs" for it and forbids deleting it.
    const int used = AddConnection(cn_.get(), ckFTP, QStringLiteral("FTPAddress=ftp.example.org#FTPPort=21#FTPlogin=u"));
    AddTask(cn_.get(), {{QStringLiteral("Name"), QStringLiteral("Docs")},
                        {QStringLiteral("StoragePaths"),
                         QStringLiteral("FullPath=/b#TypePath=2#AccessParam=@") + QString::number(used) + QLatin1Char(';')}});
    // An FTP dialog that stores what it is given a host for.
    QList<ConnectionDialogCall> calls;
    // Opening the real dialog is replaced by a recorder. The registration returns the opener it
    // replaces, which is put back at the end of the test.
    const ConnectionDialogOpener previous = RegisterConnectionDialog(ckFTP, [&calls](const ConnectionDialogCall &call) {
        calls << call;
        bool isNew = false;
        QString reference;
        // An empty reference means a new connection and stores new.example; any other reference
        // changes that connection to moved.example. The resulting reference goes back to the form,
        // which can then find the row.
        SaveConnection(call.reference, ckFTP,
                       QStringLiteral("FTPAddress=%1#FTPPort=21#FTPlogin=u").arg(call.reference.isEmpty() ? QStringLiteral("new.example")
                                                                                            : QStringLiteral("moved.example")),
                       false, QString(), isNew, reference);
        return std::optional<QString>(reference);
    });
    TSettingsForm f;
    f.show();
    f.pages->setCurrentIndex(spConnections);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_FALSE(ConnectionsChanged);
    ASSERT_EQ(f.vtConn->topLevelItemCount(), 1);
    EXPECT_EQ(f.vtConn->topLevelItem(0)->text(3), QStringLiteral("Docs"));

    f.AddEditConnection(ckFTP, true);
    ASSERT_EQ(f.ConnectionRows().size(), 2);
    EXPECT_TRUE(calls[0].reference.isEmpty() && calls[0].note.isEmpty());
    EXPECT_FALSE(ConnectionsChanged) << "a new connection is used nowhere yet";
    // The new row is the current one after adding. Items and ConnectionRows() have the same order,
    // so the index of the item finds the id.
    const int added = f.ConnectionRows()[f.vtConn->indexOfTopLevelItem(f.vtConn->currentItem())].id;
    EXPECT_NE(added, used);
    EXPECT_TRUE(f.btnDeleteConn->isEnabled());

    // The used row: no deleting, editing shows its users and marks the change.
    for (int i = 0; i < f.vtConn->topLevelItemCount(); ++i)
        if (f.ConnectionRows()[i].id == used)
            f.vtConn->setCurrentItem(f.vtConn->topLevelItem(i));
    EXPECT_FALSE(f.btnDeleteConn->isEnabled());
    // The Delete key has to obey the same rule as the disabled button, or a used connection could
    // be removed past it.
    QTest::keyClick(f.vtConn, Qt::Key_Delete);
    EXPECT_EQ(f.ConnectionRows().size(), 2);
    f.btnEditConn->click();
    ASSERT_EQ(calls.size(), 2);
    // Editing hands the dialog the full reference, and the note with the users of the connection
    // warns that they are affected.
    EXPECT_EQ(calls[1].reference, QLatin1Char('@') + QString::number(used) + QLatin1Char(';'));
    EXPECT_TRUE(calls[1].note.contains(QStringLiteral("Docs"))) << calls[1].note.toStdString();
    // Only the edit of a used connection sets the flag; adding one above left it false.
    EXPECT_TRUE(ConnectionsChanged);
    SaveTestShot(&f, QStringLiteral("TSettingsForm_connections"));

    // The unused row goes after the question.
    for (int i = 0; i < f.vtConn->topLevelItemCount(); ++i)
        if (f.ConnectionRows()[i].id == added)
            f.vtConn->setCurrentItem(f.vtConn->topLevelItem(i));
    f.btnDeleteConn->click();
    ASSERT_EQ(f.ConnectionRows().size(), 1);
    EXPECT_EQ(f.ConnectionRows()[0].id, used);
    // One box in the whole test: the Delete key on the used row did not even ask.
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("question|Вы уверены, что хотите удалить подключение"))) << boxes_[0].toStdString();
    RegisterConnectionDialog(ckFTP, previous);
}

// Copies the catalogue again and again while a second process writes to it, and checks each copy
// by itself. A copy taken halfway through a transaction would fail the integrity check.
TEST_F(SettingsFrmTest, CopyNowIsWholeWhileAnotherProgramWrites)
{
    load({});
    const QString catalogue = dir_.file(QStringLiteral("VarnokBackup.tid"));
    // The other program writes the catalogue in many small transactions.
    QString script = QStringLiteral("PRAGMA key='t3st''key';\nPRAGMA cipher='aes-128-cbc';\nPRAGMA busy_timeout=10000;\n");
    // There is no BEGIN around the statements, so each INSERT is a transaction of its own, and the
    // 600 of them give the copy many chances to meet a write.
    for (int i = 0; i < 600; ++i)
        script += QStringLiteral("INSERT INTO Ini (name, value) VALUES ('writer%1', '%2');\n").arg(i).arg(QString(200, QLatin1Char('x')));
    QProcess writer;
    writer.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), catalogue});
    ASSERT_TRUE(writer.waitForStarted());
    writer.write(script.toUtf8());
    // The end of its input lets sqlcipher finish after the last statement; otherwise it would wait
    // for more and the loop would stop only at eight copies.
    writer.closeWriteChannel();

    TSettingsForm f;
    f.rbDuplicate->setChecked(true);
    f.edDuplicateSettingsFolder->setText(platform::FromHostPath(dir_.file(QStringLiteral("copies"))));
    int copies = 0;
    // The condition comes last, so at least one copy is made and checked even if the writer is
    // already done. Eight copies are the upper limit.
    do {
        f.btnCopySettingsFile->click();
        ++copies;
        const QString copy = dir_.file(QStringLiteral("copies/VarnokBackup.tid"));
        QProcess check;
        check.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), copy});
        // The copy is opened with the same key and cipher as the catalogue. Inside the SQL text a
        // doubled quote stands for one quote.
        check.write("PRAGMA key='t3st''key';\nPRAGMA cipher='aes-128-cbc';\nPRAGMA integrity_check;\n");
        check.closeWriteChannel();
        ASSERT_TRUE(check.waitForFinished(30000));
        const QString out = QString::fromUtf8(check.readAllStandardOutput());
        // The last line must be "ok" alone. The line break before it keeps a longer message that
        // merely ends in "ok" from passing.
        EXPECT_TRUE(out.endsWith(QStringLiteral("\nok\n"))) << copies << out.toStdString();
    } while (writer.state() != QProcess::NotRunning && copies < 8);
    writer.waitForFinished(60000);
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    // The list is checked first because last() needs at least one entry.
    ASSERT_FALSE(boxes_.isEmpty());
    EXPECT_TRUE(boxes_.last().startsWith(QStringLiteral("info|Резервная копия создана успешно."))) << boxes_.last().toStdString();
    // Hidden files are counted as well. Each copy replaces the one before it, so a single file
    // remains however often the loop ran.
    EXPECT_TRUE(QDir(dir_.file(QStringLiteral("copies"))).entryList(QDir::Files | QDir::Hidden).size() == 1)
        << "no temporary file is left";
}

TEST_F(SettingsFrmTest, TheVolumeBindingFrameRewritesTheFolder)
{
    TestDir usb;
    // Two removable drives: E with the label USB1, and F, a folder inside it, whose label is
    // empty. Only E can be written by its volume name.
    qputenv("VARNOK_DRIVES", ("E=" + usb.path() + "|USB1|removable;F=" + usb.file(QStringLiteral("f")) + "||removable").toUtf8());
    QDir().mkpath(usb.file(QStringLiteral("f")));
    // The mappings and the drive list are renewed after the variable has changed. A minimum gap of
    // 0 seconds keeps an earlier listing from delaying the next one.
    platform::RefreshDriveMappings();
    ClearDrives();
    DriveListTimingSettings().minRefreshGapSec = 0;
    load({});
    TSettingsForm f;
    f.rbDuplicate->setChecked(true);
    f.edDuplicateSettingsFolder->setText(QStringLiteral("E:\\Data"));
    EXPECT_EQ(NormalToVolume(QStringLiteral("E")), QStringLiteral("USB1"));
    EXPECT_EQ(VolumeToNormal(QStringLiteral("USB1")), QStringLiteral("E"));
    // The form is never shown in this test, so isHidden() is used: it tells whether the frame
    // itself was hidden, whatever the state of its parent.
    EXPECT_FALSE(f.VolumeBindFrame->isHidden());
    EXPECT_TRUE(f.VolumeBindFrame->rbDisk->isChecked());
    EXPECT_TRUE(f.VolumeBindFrame->rbVolume->text().endsWith(QStringLiteral("(<USB1>:)")));
    // Only the part before the colon changes: "E:\\Data" becomes "<USB1>:\\Data", and the drive
    // button turns it back.
    f.VolumeBindFrame->rbVolume->click();
    EXPECT_EQ(f.edDuplicateSettingsFolder->text(), QStringLiteral("<USB1>:\\Data"));
    EXPECT_TRUE(f.VolumeBindFrame->rbVolume->isChecked());
    f.VolumeBindFrame->rbDisk->click();
    EXPECT_EQ(f.edDuplicateSettingsFolder->text(), QStringLiteral("E:\\Data"));
    f.edDuplicateSettingsFolder->setText(QStringLiteral("F:\\Data"));
    // Without a label there is no volume to bind to, so the frame offers no choice.
    EXPECT_TRUE(f.VolumeBindFrame->isHidden()) << "a drive without a label";
    // The variable goes first, so that the refresh reads the real drives again; the timings then
    // return to their defaults.
    qunsetenv("VARNOK_DRIVES");
    platform::RefreshDriveMappings();
    ClearDrives();
    DriveListTimingSettings() = DriveListTimings();
}
