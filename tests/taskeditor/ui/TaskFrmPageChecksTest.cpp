// The page checks in the window offscreen: Next stays on a page that fails
// with its message and focus, and moves on once the page is right.
#include "support/BoxRecorder.h"
#include "support/TestShots.h"
#include "taskeditor/ui/TaskFormTest.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Presses Next on pages that are not filled in properly and checks that the window stays there,
// shows one message per attempt and puts the focus on the field at fault. A BoxRecorder answers
// the messages and keeps them in order, so the growing count ties each message to its click. The
// first test corrects each fault before walking on, so its steps depend on one another; the second
// looks at a fault hidden behind another tab.
class TaskFrmPageChecksTest : public taskfixtures::TaskFormTest {};

TEST_F(TaskFrmPageChecksTest, NextStaysOnAFailingPageWithItsMessageAndFocus)
{
    BoxRecorder boxes({kBoxResultOk});
    TTaskForm f;
    open(f, 0);
    f.activateWindow();
    // A name made of blanks alone counts as empty.
    f.edName->setText(QStringLiteral("   "));
    f.btnNext->click();
    EXPECT_EQ(f.ActivePage(), kPageTaskName);
    // The count is asserted, not just expected, because the next lines index into the list.
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("[828]Поле \"[66]Наименование задания \" не заполнено."));
    // focusWidget() of a window names the child that holds the focus within it, even while the
    // window itself is not active.
    EXPECT_EQ(f.focusWidget(), f.edName);

    f.edName->setText(QStringLiteral("Documents"));
    f.btnNext->click();
    EXPECT_EQ(f.ActivePage(), kPageBackupType);
    f.btnNext->click();
    EXPECT_EQ(f.ActivePage(), kPageBackupType) << "neither copies nor synchronisation chosen";
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("[908]Пожалуйста, выберите значение: [914]Создание резервных копий, "
                                                  "[972]Синхронизация (Update)"));
    EXPECT_FALSE(f.pnlCopyTypes->isVisible()) << "no copy type shows under an unchosen mode";
    EXPECT_EQ(boxes.boxes[1].caption, TaskPageCaption(kPageBackupType));
    f.rbCopies->click();
    EXPECT_TRUE(f.pnlCopyTypes->isVisible());
    // Choosing copies also selects full copies, so the page is complete after one click and Next
    // passes.
    EXPECT_TRUE(f.rbFull->isChecked());
    f.btnNext->click();
    EXPECT_EQ(f.ActivePage(), kPageSourceData);
    f.btnNext->click();
    EXPECT_EQ(f.ActivePage(), kPageSourceData) << "no source yet";
    ASSERT_EQ(boxes.boxes.size(), 3);
    EXPECT_EQ(boxes.boxes[2].text, QStringLiteral("[118]Не указаны исходные данные."));
    EXPECT_EQ(f.focusWidget(), f.vtSourceData);
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TaskForm-bad-page")));
}

TEST_F(TaskFrmPageChecksTest, ANoticeFaultBringsTheEmailTabForward)
{
    BoxRecorder boxes({kBoxResultOk});
    TTaskForm f;
    // The task kind is given to prepare(), which leaves showing the window to the test.
    prepare(f, tkGroup, 0);
    f.show();
    f.edGroupName->setText(QStringLiteral("Nightly"));
    // Two steps lead from the group name to the notices, where the fault is planted.
    f.btnNext->click();
    f.btnNext->click();
    ASSERT_EQ(f.ActivePage(), kPageNotification);
    EXPECT_EQ(f.pcNotification->tabText(0), QStringLiteral("[618]Отчет по e-mail"));
    f.cbEmailNotify->setCurrentIndex(1);
    f.edSubject->setText(QStringLiteral("  "));
    // Another tab is put in front so that the e-mail tab can come back only through the failed
    // check.
    f.pcNotification->setCurrentIndex(2);
    f.btnNext->click();

    // A closed window would mean that the group had been accepted.
    EXPECT_TRUE(f.isVisible()) << "nothing saved";
    EXPECT_EQ(f.pcNotification->currentWidget(), f.tsEmail);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("[828]Поле \"[703]Тема сообщения\" не заполнено."));
    EXPECT_EQ(f.focusWidget(), f.edSubject);
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TaskForm-notice-tab")));
}

} // namespace
