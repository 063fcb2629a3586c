// The run conditions, external programs, schedule, notice, security and
// other settings pages of the task editor window, offscreen, with their
// dialogs answered by the test.
#include "support/BoxRecorder.h"
#include "support/DrivesFromTable.h"
#include "support/TestShots.h"
#include "taskeditor/ui/TaskFormTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using TaskFrmRunOptionsTest = taskfixtures::TaskFormTest;

} // namespace

// Works on the two equal groups of controls, one for the program before the task and one for the
// program after it. The first half checks which controls each choice enables; the second fills in
// a command line through the menu of the "..." button.
TEST_F(TaskFrmRunOptionsTest, ExternalProgramsRunHiddenAndTakeProgramsFromTheMenu)
{
    // Letter D leads to a folder of the test directory and has the volume name TOOLS, while E has
    // an empty name. That difference separates the two menu cases below.
    DrivesFromTable drives(dir_, QStringLiteral("D=@D|TOOLS|removable;E=@E||fixed"));
    const QString script = dir_.write(QStringLiteral("D/bin/run.sh"), "#!/bin/sh\n");
    // The desktop entry names the script by its real path plus an argument, so the form has to
    // read the entry and turn that path back into one with a drive.
    dir_.write(QStringLiteral("D/bin/run.desktop"), "[Desktop Entry]\nExec=" + script.toUtf8() + " -q\n");
    dir_.write(QStringLiteral("E/tool"), "");
    BoxRecorder boxes;
    TTaskForm f;
    open(f, save(taskfixtures::fullZip()), kPageExternalApp);
    TTaskForm::TProgramControls &b = f.Before, &a = f.After;
    EXPECT_TRUE(b.edCommandLine->isEnabled());
    EXPECT_TRUE(b.edUser->isEnabled()); // another account is stored
    EXPECT_TRUE(b.chkBreakIfExitCode->isEnabled());
    EXPECT_TRUE(b.spExitCode->isEnabled());
    EXPECT_FALSE(a.edCommandLine->isEnabled());
    EXPECT_EQ(b.edUser->toolTip(), QStringLiteral("[1234]Например, Domain\\Username"));

    // Whatever the state box holds, the run box puts back a hidden window.
    b.cbWindowState->setCurrentIndex(0);
    // Two clicks switch the run box off and on again, which tests both directions and leaves it
    // ticked, as stored.
    for (int i = 0; i < 2; ++i) {
        b.chkExecute->click();
        EXPECT_EQ(b.cbWindowState->currentText(), QStringLiteral("HIDE"));
        EXPECT_FALSE(b.cbWindowState->isEnabled());
    }
    // Without waiting there is no exit code to judge, so the controls that depend on it are
    // disabled.
    b.rbNoWait->click();
    EXPECT_FALSE(b.chkBreakIfExitCode->isEnabled());
    EXPECT_FALSE(b.spExitCode->isEnabled());
    EXPECT_TRUE(b.spWaitMax->isHidden());
    b.rbWaitMax->click();
    EXPECT_FALSE(b.spWaitMax->isHidden());
    EXPECT_TRUE(b.spExitCode->isEnabled());
    b.rbCurrentUser->click();
    EXPECT_FALSE(b.edPassword->isEnabled());

    // The "..." of the group after the task: a desktop entry through the volume item.
    QStringList answers{QStringLiteral("D:\\bin\\run.desktop"), QStringLiteral("E:\\tool")};
    // Stands in for the file dialog and hands out one answer per menu choice, in order: the
    // desktop entry first, then the file on the drive without a name.
    TaskOptionOpeners().SelectAppFile = [&](QWidget *) { return answers.takeFirst(); };
    a.chkExecute->click();
    a.btnCommandLine->click();
    ASSERT_TRUE(f.pmAppFile->isVisible());
    EXPECT_EQ(f.pmAppFile->actions().at(1)->text(), QStringLiteral(" [112]Путь с именем тома"));
    f.pmAppFile->actions().at(1)->trigger();
    f.pmAppFile->close();
    // The path from the entry, D:\bin\run.sh, gets its letter replaced by the volume name and is
    // put in quotes, and the argument -q follows outside them.
    EXPECT_EQ(a.edCommandLine->text(), QStringLiteral("\"<TOOLS>:\\bin\\run.sh\" -q"));
    EXPECT_TRUE(boxes.boxes.isEmpty());
    // A drive without a name: written as it is, with the warning.
    f.pmAppFile->actions().at(1)->trigger();
    // The menu was not opened again, yet the path goes to the group after the task, the one whose
    // button opened it last.
    EXPECT_EQ(a.edCommandLine->text(), QStringLiteral("E:\\tool"));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("[996]Имя диска не задано.")});
    // Both choices have left the command line of the other group as it was stored.
    EXPECT_EQ(b.edCommandLine->text(), QStringLiteral("C:\\tools\\before.cmd /x"));
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TTaskForm_ExternalApp")));
}

// Two schedules and the count of small copies exclude each other: while the second schedule is on,
// it decides when small copies run and the count is hidden. The editor is replaced by a function
// that records what it is given and returns a prepared code.
TEST_F(TaskFrmRunOptionsTest, TheSecondScheduleTakesOverTheCountOfSmallCopies)
{
    TTaskRecord stored = taskfixtures::differential7z(kTopLevelParent);
    // Both codes are packed from the record before the form opens, to compare later with what the
    // form hands to the editor.
    const QString mainCode = PackScheduleCode(stored.RaspisCode, true);
    const QString smallCode = PackScheduleCode(stored.RaspisCodeSmall, false);
    TTaskForm f;
    open(f, save(stored), kPageSchedule);
    EXPECT_TRUE(f.pnlSchedule->isVisible());
    EXPECT_EQ(f.lblScheduleSmallTitle->text(), QStringLiteral("[858]Расписание для разностных копий"));
    EXPECT_EQ(f.lblScheduleTitle->text(), QStringLiteral("[856]Расписание для полных копий"));
    // isHidden() asks about the widget's own state. isVisible() would be false here in either
    // case, because the count sits on a page that is not in front.
    EXPECT_TRUE(f.spQuotaSmall->isHidden());
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TTaskForm_Schedule")));

    // The title toggles its box; off, the count of small copies shows again.
    QTest::mouseClick(f.lblScheduleSmallTitle, Qt::LeftButton);
    EXPECT_FALSE(f.chkScheduleSmall->isChecked());
    EXPECT_EQ(f.lblScheduleTitle->text(), QStringLiteral("[589]Расписание"));
    EXPECT_FALSE(f.btnEditScheduleSmall->isEnabled());
    EXPECT_FALSE(f.spQuotaSmall->isHidden());
    // The second schedule is switched on again because its edit button is disabled without it and
    // would ignore the click below.
    f.chkScheduleSmall->click();

    // The editor of the second schedule gets the main one; an unchanged answer marks nothing.
    QList<TScheduleEditCall> calls;
    QString answer = smallCode;
    // The function reads answer by reference, so changing that variable changes the next reply.
    // The return type is spelled out because an empty string, which removes the schedule, must
    // stay distinct from no value at all.
    TaskOptionOpeners().EditSchedule = [&](QWidget *, const TScheduleEditCall &call) -> std::optional<QString> {
        calls << call;
        return answer;
    };
    f.btnEditScheduleSmall->click();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls.at(0).IsSmall);
    EXPECT_EQ(calls.at(0).RaspisCode, smallCode);
    EXPECT_EQ(calls.at(0).RaspisCode_full, mainCode);
    EXPECT_EQ(calls.at(0).Caption, QStringLiteral("[858]Расписание для разностных копий"));
    // The editor returned the code it was given, and that must not count as a change.
    EXPECT_FALSE(f.Editor.ScheduleChanged);
    answer.clear(); // the second schedule removed: its summary shows
    f.btnEditScheduleSmall->click();
    EXPECT_TRUE(f.Editor.ScheduleChanged);
    EXPECT_EQ(f.lblScheduleSmall->text(),
              QStringLiteral("[36]<не задано>. [854]Действует общее расписание. [32]Количество разностных копий между полными: 5"));

    f.rbNoSchedule->click();
    EXPECT_FALSE(f.pnlSchedule->isVisible());

    // A new task: switching the schedule on opens the editor at once.
    TTaskForm fresh;
    open(fresh, 0);
    fresh.GoToPage(kPageSchedule);
    // Drops the calls made for the first form, so the count below starts from zero.
    calls.clear();
    answer = mainCode;
    fresh.rbSchedule->click();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_FALSE(calls.at(0).IsSmall);
    EXPECT_TRUE(fresh.pnlSchedule->isVisible());
    // No type with small copies has been chosen for this new task, so a second schedule is not
    // offered.
    EXPECT_TRUE(fresh.chkScheduleSmall->isHidden());
    EXPECT_TRUE(fresh.Editor.ScheduleChanged);
    // A radio button emits clicked even when it is already selected, so the handler runs again and
    // has to notice the existing schedule.
    fresh.rbSchedule->click(); // a schedule is set now: no editor
    EXPECT_EQ(calls.size(), 1);
}

// Each block opens its own form on a different kind of task, while one recorder serves all three;
// a block that leaves messages behind has to clear them for the next.
TEST_F(TaskFrmRunOptionsTest, OtherSettingsAndSecurityFollowTheSources)
{
    using namespace taskfixtures;
    BoxRecorder boxes;
    {
        TTaskForm f;
        open(f, save(synchronisation()), kPageOther);
        // Synchronisation offers neither replacing nor checking an earlier backup, so both boxes
        // are disabled.
        EXPECT_FALSE(f.chkReplaceBackup->isChecked());
        EXPECT_FALSE(f.chkReplaceBackup->isEnabled());
        EXPECT_FALSE(f.chkCheckPrevBackup->isEnabled());
        EXPECT_TRUE(f.chkCheckFreeSpace->isChecked()); // unticked for new tasks only
        // The thread counts follow the place of the sources: local files enable this one, and the
        // FTP task in the next block enables the other.
        EXPECT_TRUE(f.spLocalThreads->isEnabled());
        EXPECT_FALSE(f.spFTPThreads->isEnabled());
        EXPECT_TRUE(f.chkCopyNTFS->isEnabled());
        f.chkCopyNTFS->click(); // not a differential or incremental task: no notice
        EXPECT_TRUE(boxes.boxes.isEmpty());
        f.cbActionAfterTask->setCurrentIndex(1);
        EXPECT_TRUE(f.lblActionAfterTaskWarning->isVisible());
        f.cbActionAfterTask->setCurrentIndex(0);
        EXPECT_FALSE(f.lblActionAfterTaskWarning->isVisible());
    }
    {
        TTaskForm f;
        open(f, save(incrementalFromFtp()), kPageOther);
        EXPECT_FALSE(f.chkCopyNTFS->isEnabled());
        EXPECT_FALSE(f.spLocalThreads->isEnabled());
        EXPECT_TRUE(f.spFTPThreads->isEnabled());
        EXPECT_FALSE(f.chkStopGroupIfError->isEnabled()); // in no group
        // The archive attribute cannot be read on a server: refused, back to the first choice.
        f.cbArchBitControl->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so
        // the signal is sent by hand to reach the handler.
        emit f.cbArchBitControl->activated(1);
        EXPECT_EQ(f.cbArchBitControl->currentIndex(), 0);
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes.at(0).kind, BoxKind::Warning);
        EXPECT_EQ(boxes.boxes.at(0).text, QStringLiteral("You can not select \"[1165]По атрибуту \"Архивный\"\" for the source "
                                                          "files located on remote server (FTP/SFTP/Cloud)."));
        // Plain copies keep no protective extension.
        f.chkArchiveExt->setChecked(true);
        // The box was ticked from code; going to the page makes the form work out its state again,
        // which unticks and disables it.
        f.GoToPage(kPageSecurity);
        EXPECT_FALSE(f.chkArchiveExt->isChecked());
        EXPECT_FALSE(f.chkArchiveExt->isEnabled());
        EXPECT_FALSE(f.edArchiveExt->isEnabled());
        // The next block expects its own notice to be the first in the list.
        boxes.boxes.clear();
    }
    {
        // Permissions switched on in a differential task that had them off: the next copy is full.
        TTaskRecord stored = differential7z(kTopLevelParent);
        TTaskForm f;
        open(f, save(stored), kPageOther);
        EXPECT_TRUE(f.chkCopyNTFS->isEnabled());
        // Permissions were off in the stored task, so this click is a real change and must
        // announce the full copy exactly once.
        f.chkCopyNTFS->click();
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes.at(0).text, QStringLiteral("[34]Внимание!<br><br>[248]Будет создана полная резервная копия."));
        EXPECT_EQ(boxes.boxes.at(0).caption, f.chkCopyNTFS->text());
        f.GoToPage(kPageSecurity);
        // This task packs into 7z, so the extension is available, unlike for the plain copies
        // above.
        EXPECT_TRUE(f.chkArchiveExt->isEnabled());
        f.chkArchiveExt->click();
        EXPECT_TRUE(f.edArchiveExt->isEnabled());
        EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TTaskForm_Security")));
    }
}

// Checks that the conditions page and the notice page enable their controls as boxes are ticked,
// and that the "..." buttons open the dialog that fits the chosen kind of object.
TEST_F(TaskFrmRunOptionsTest, ConditionsAndNoticeEnableTheirControls)
{
    TTaskForm f;
    open(f, save(taskfixtures::fullZip()), kPageCond);
    EXPECT_TRUE(f.edCondHost->isEnabled()); // stored on
    EXPECT_FALSE(f.btnCondPath->isEnabled());
    EXPECT_FALSE(f.lblBatteryPercent->isEnabled());
    // The file and program conditions are off in the stored task, so these clicks turn them on and
    // enable their buttons.
    f.chkCondFile->click();
    f.chkCondApp->click();
    EXPECT_TRUE(f.btnCondPath->isEnabled());

    QStringList titles;
    // Both replacement dialogs add their title to one list, so its order later proves which of
    // them opened for which kind: item 1 asks for a file, item 0 for a folder.
    TaskOptionOpeners().OpenFile = [&](QWidget *, const QString &title) {
        titles << title;
        return QStringLiteral("C:\\flag.txt");
    };
    TaskOptionOpeners().SelectFolder = [&](QWidget *, const QString &title) {
        titles << title;
        return QStringLiteral(" ");
    };
    TaskOptionOpeners().ChooseProgram = [](QWidget *) { return QStringLiteral("C:\\tools\\sync.sh"); };
    f.cbCondObjectType->setCurrentIndex(1);
    f.btnCondPath->click();
    EXPECT_EQ(f.edCondPath->text(), QStringLiteral("C:\\flag.txt"));
    f.cbCondObjectType->setCurrentIndex(0);
    f.btnCondPath->click(); // a blank folder changes nothing
    EXPECT_EQ(f.edCondPath->text(), QStringLiteral("C:\\flag.txt"));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("[489]Укажите файл"), QStringLiteral("[490]Укажите папку")}));
    f.btnCondApp->click();
    // Only the file name of the chosen program is kept: C:\tools\sync.sh gives sync.sh.
    EXPECT_EQ(f.edCondApp->text(), QStringLiteral("sync.sh"));
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TTaskForm_Cond")));

    f.GoToPage(kPageNotification);
    EXPECT_FALSE(f.edSubject->isEnabled()); // no notice stored
    EXPECT_FALSE(f.cbSMTP->isEnabled());
    EXPECT_FALSE(f.btnTestMail->isEnabled());
    f.cbEmailNotify->setCurrentIndex(1);
    EXPECT_TRUE(f.edSubject->isEnabled());
    EXPECT_TRUE(f.chkShort->isEnabled());
    // Switching the notice on is not enough for a test mail; the button waits until a report is
    // ticked, which the short one below does.
    EXPECT_FALSE(f.btnTestMail->isEnabled());
    f.chkShort->click();
    EXPECT_TRUE(f.edShortRecipients->isEnabled());
    // Ticking the short report opens its own recipients and leaves those of the detailed one
    // closed.
    EXPECT_FALSE(f.edDetailedRecipients->isEnabled());
    EXPECT_TRUE(f.btnTestMail->isEnabled());
}
