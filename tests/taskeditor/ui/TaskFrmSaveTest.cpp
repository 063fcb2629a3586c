// OK of the task window on a stored task: every page is checked first, a
// failing page keeps the window open with nothing written, a passing save
// writes what the controls show and closes the window.
#include "catalogue/RunSQLite.h"
#include "catalogue/SQLiteQuery.h"
#include "support/BoxRecorder.h"
#include "support/TestShots.h"
#include "taskeditor/ui/TaskFormTest.h"

#include <QLineEdit>
#include <QPushButton>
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

} // namespace
