// The page checks in the window offscreen: Next stays on a page that fails
// with its message and focus, and moves on once the page is right.
#include "support/BoxRecorder.h"
#include "support/TestShots.h"
#include "taskeditor/ui/TaskFormTest.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

class TaskFrmPageChecksTest : public taskfixtures::TaskFormTest {};

TEST_F(TaskFrmPageChecksTest, NextStaysOnAFailingPageWithItsMessageAndFocus)
{
    BoxRecorder boxes({kBoxResultOk});
    TTaskForm f;
    open(f, 0);
    f.activateWindow();
    f.edName->setText(QStringLiteral("   "));
    f.btnNext->click();
    EXPECT_EQ(f.ActivePage(), kPageTaskName);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("[828]Поле \"[66]Наименование задания \" не заполнено."));
    EXPECT_EQ(f.focusWidget(), f.edName);

    f.edName->setText(QStringLiteral("Documents"));
    f.btnNext->click();
    EXPECT_EQ(f.ActivePage(), kPageBackupType);
    f.btnNext->click();
    EXPECT_EQ(f.ActivePage(), kPageBackupType) << "neither copies nor synchronisation chosen";
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("[908]Пожалуйста, выберите значение"));
    EXPECT_EQ(boxes.boxes[1].caption, TaskPageCaption(kPageBackupType));
    f.rbCopies->click();
    f.btnNext->click();
    EXPECT_EQ(f.ActivePage(), kPageSourceData);
    f.btnNext->click();
    EXPECT_EQ(f.ActivePage(), kPageSourceData) << "no source yet";
    ASSERT_EQ(boxes.boxes.size(), 3);
    EXPECT_EQ(boxes.boxes[2].text, QStringLiteral("[118]Не указаны исходные данные."));
    EXPECT_EQ(f.focusWidget(), f.vtSourceData);
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TaskForm-bad-page")));
}

} // namespace
