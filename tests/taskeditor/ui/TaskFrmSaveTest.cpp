// OK of the task window on a stored task: every page is checked first, a
// failing page keeps the window open with nothing written, a passing save
// writes what the controls show and closes the window. Finish of the wizard
// saves the new row; Cancel writes nothing.
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteQuery.h"
#include "support/BoxRecorder.h"
#include "support/TestShots.h"
#include "taskeditor/ui/TaskFormTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace taskfixtures;

// A window whose page checks fail on one page and record the pages checked.
class TCheckedTaskForm : public TTaskForm {
public:
    QString failingPage;
    QStringList checked;
    bool CheckPage(const QString &page, int tag) override
    {
        checked << page + QLatin1Char('/') + QString::number(tag);
        return page != failingPage;
    }
};

class TaskFrmSaveTest : public TaskFormTest {
protected:
    QString storedName(int id)
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), QStringLiteral("SELECT name FROM Tasks WHERE id=%1").arg(id), true, qr, true, false);
        return qr->Fields(0).AsString();
    }
    // Every value of every row of Tasks, row by row.
    QStringList tasksTable()
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), QStringLiteral("SELECT * FROM Tasks ORDER BY id"), true, qr, true, false);
        QStringList rows;
        for (; !qr->Eof(); qr->Next()) {
            QStringList values;
            for (int i = 0; i < qr->FieldCount(); ++i)
                values << qr->Fields(i).AsString();
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }
};

TEST_F(TaskFrmSaveTest, OkChecksEveryPageThenWritesTheControls)
{
    const int id = save(fullZip());
    BoxRecorder boxes({kBoxResultYes});
    TCheckedTaskForm f;
    open(f, id);
    f.edName->setText(QStringLiteral("Renamed"));
    f.failingPage = kPageSchedule;
    f.btnOK->click();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(storedName(id), QStringLiteral("Documents"));
    EXPECT_TRUE(f.checked.contains(kPageTaskName + QStringLiteral("/1")));
    EXPECT_TRUE(f.checked.last().startsWith(kPageSchedule));

    f.failingPage.clear();
    f.checked.clear();
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TaskForm-save")));
    f.btnOK->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.checked.size(), f.Editor.Flow.Pages().size());
    EXPECT_EQ(storedName(id), QStringLiteral("Renamed"));
    EXPECT_EQ(f.task_id, id);
}

// OK saves what the window offers: a ticked box that is hidden (plain
// copies chosen) is saved off, and a list with no choice (a stored value out
// of range) saves the protective default.
TEST_F(TaskFrmSaveTest, OkSavesWhatIsShownAndChosen)
{
    const auto stored = [this](int id, const char *column) {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(cn_.get(), QStringLiteral("SELECT %1 FROM Tasks WHERE id=%2").arg(QLatin1String(column)).arg(id), true, qr,
                  true, false);
        return qr->Fields(0).AsString();
    };
    const int id = save(fullZip());
    RunSQLite(cn_.get(), QStringLiteral("UPDATE Tasks SET EncryptedFilesAction=7 WHERE id=%1").arg(id), true, false);
    BoxRecorder boxes({kBoxResultYes});
    TCheckedTaskForm f;
    open(f, id);
    ASSERT_TRUE(f.chkArchToTempFirst->isChecked());
    EXPECT_EQ(f.cbEncryptedFilesAction->currentIndex(), -1);
    f.rbPlainCopy->click();
    EXPECT_TRUE(f.chkArchToTempFirst->isHidden());
    EXPECT_TRUE(f.chkArchToTempFirst->isChecked());
    f.btnOK->click();
    ASSERT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(stored(id, "IsArchToTempFirst"), QStringLiteral("0"));
    EXPECT_EQ(stored(id, "EncryptedFilesAction"), QStringLiteral("1"));
}

TEST_F(TaskFrmSaveTest, FinishOfTheWizardSavesTheNewGroupWithItsTickedTask)
{
    const int loose = save(incrementalFromFtp());
    BoxRecorder boxes({kBoxResultYes}); // no notice chosen: go on
    TTaskForm f;
    prepare(f, tkGroup, 0);
    f.show();
    f.edGroupName->setText(QStringLiteral("Evening"));
    ASSERT_EQ(f.vtFreeTasks->topLevelItemCount(), 1);
    f.vtFreeTasks->topLevelItem(0)->setCheckState(0, Qt::Checked);
    f.btnNext->click();
    f.btnNext->click();
    ASSERT_EQ(f.ActivePage(), kPageNotification);
    ASSERT_EQ(f.btnNext->text(), QStringLiteral("[514]Готово"));
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("TaskForm-finish")));
    f.btnNext->click();

    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Accepted);
    ASSERT_GT(f.task_id, 0);
    EXPECT_EQ(storedName(f.task_id), QStringLiteral("Evening"));
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn_.get(), QStringLiteral("SELECT TaskType, parent_id, (SELECT parent_id FROM Tasks WHERE id=%1) FROM Tasks WHERE id=%2")
                             .arg(loose)
                             .arg(f.task_id),
              true, qr, true, false);
    EXPECT_EQ(qr->Fields(0).AsInteger(), tkGroup);
    EXPECT_EQ(qr->Fields(1).AsInteger(), kTopLevelParent);
    EXPECT_EQ(qr->Fields(2).AsInteger(), f.task_id) << "the ticked task moved into the group";
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("[1005]")));
}

TEST_F(TaskFrmSaveTest, CancelWritesNothing)
{
    const int id = save(fullZip());
    const QStringList before = tasksTable();
    const struct {
        const char *what;
        int id;
        int boxesAsked; // a new row asks before it closes
    } windows[] = {{"new task", 0, 1}, {"stored task", id, 0}};
    for (const auto &w : windows) {
        SCOPED_TRACE(w.what);
        BoxRecorder boxes({kBoxResultYes});
        TTaskForm f;
        open(f, w.id);
        f.edName->setText(QStringLiteral("Changed"));
        if (w.id == 0) {
            f.btnNext->click();
            f.rbCopies->click();
            f.btnNext->click();
            ASSERT_EQ(f.ActivePage(), kPageSourceData);
        }
        f.btnCancel->click();
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(f.result(), QDialog::Rejected);
        EXPECT_EQ(boxes.boxes.size(), w.boxesAsked);
        EXPECT_EQ(tasksTable(), before);
    }
}

} // namespace
