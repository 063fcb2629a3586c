// The task editor opened from the main window under the program's own
// application object: an exception that escapes an event handler is caught
// there and the program goes on, so a fault shows as the user would meet it
// (an editor shown anyway, its OK writing), not as an error of the test.
#include "MainWindowFixture.h"
#include "TaskEditorDriver.h"

#include "catalogue/engine/RunSQLite.h"
#include "main/QKApplication.h"

#include <QTimer>

namespace {

class EditorUnderAppTest : public MainWindowFixture {
protected:
    // Every column of the task's row, as stored.
    QList<QVariant> row(int id)
    {
        std::unique_ptr<TSQLiteQuery> qr;
        RunSQLite(GV.cnSQLite, QStringLiteral("SELECT * FROM Tasks WHERE id=%1").arg(id), true, qr, true, false);
        QList<QVariant> values;
        for (int i = 0; qr && !qr->IsEmpty() && i < qr->FieldCount(); ++i)
            values << qr->Fields(i).Value();
        return values;
    }
};

} // namespace

// A stored row that does not load opens no editor: its error is shown and
// the row stays as it was (an empty editor's OK would have overwritten it).
TEST_F(EditorUnderAppTest, DamagedRowOpensNoEditor)
{
    ASSERT_TRUE(qobject_cast<QKApplication *>(QCoreApplication::instance()));
    const int id = AddTask(GV.cnSQLite, {{QStringLiteral("name"), QStringLiteral("Damaged")},
                                         {QStringLiteral("DoArchive"), 1},
                                         {QStringLiteral("ArchiveSettings"), QStringLiteral("[broken")}});
    const QList<QVariant> stored = row(id);
    ASSERT_FALSE(stored.isEmpty());
    TMainFormSmt &w = open();
    w.show();
    EditorBoxAnswers boxes;
    bool editorShown = false;
    // Were the editor shown, this presses its OK.
    QTimer::singleShot(0, [&editorShown] {
        if (auto *form = qobject_cast<TTaskForm *>(QApplication::activeModalWidget())) {
            editorShown = true;
            SaveTestShot(form, QStringLiteral("TTaskForm-damaged-row"));
            form->btnOK->click();
            if (form->isVisible())
                form->reject();
        }
    });
    w.AddEditTask(id, 1, QString());
    QCoreApplication::processEvents();
    EXPECT_FALSE(editorShown);
    ASSERT_EQ(boxes.asked.size(), 1) << boxes.texts().toStdString();
    EXPECT_TRUE(boxes.asked[0].text.contains(QStringLiteral("ArchiveSettings"))) << boxes.texts().toStdString();
    EXPECT_EQ(row(id), stored);
    SaveTestShot(&w, QStringLiteral("TMainFormSmt-damaged-row"));
}
