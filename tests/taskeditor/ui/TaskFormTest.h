#pragma once
// The task editor window's tests on a real catalogue: the dialogs the window
// opens are answered by each test, and the program's openers are put back after it.
#include "taskeditor/TaskCatalogueFixture.h"
#include "taskeditor/ui/TaskFormOpeners.h"
#include "taskeditor/ui/TaskFrm.h"
#include "taskeditor/ui/TaskOptionOpeners.h"

#include <QComboBox>

namespace taskfixtures {

class TaskFormTest : public TaskCatalogueTest {
protected:
    void SetUp() override
    {
        TaskCatalogueTest::SetUp();
        saved_ = TaskFormOpeners();
        savedOptions_ = TaskOptionOpeners();
    }
    void TearDown() override
    {
        TaskFormOpeners() = saved_;
        TaskOptionOpeners() = savedOptions_;
        TaskCatalogueTest::TearDown();
    }
    // The inputs of a row of the kind; the group box holds the entry for no group.
    static void prepare(TTaskForm &f, quint8 type, int id)
    {
        f.TaskType_in = type;
        f.task_id = id;
        f.cbGroups->addItem(QStringLiteral("<none>"), kTopLevelParent);
    }
    // Shows the window for a new task (id 0) or a stored one, on the page asked for.
    static void open(TTaskForm &f, int id, const QString &page = QString())
    {
        prepare(f, tkTask, id);
        f.NeedSelectPage_in = page;
        f.show();
    }

    TTaskFormOpeners saved_;
    TTaskOptionOpeners savedOptions_;
};

} // namespace taskfixtures
