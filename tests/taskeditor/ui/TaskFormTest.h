#pragma once
// The task editor window's tests on a real catalogue: the dialogs the window
// opens are answered by each test, and the program's openers are put back after it.
#include "taskeditor/TaskCatalogueFixture.h"
#include "taskeditor/ui/TaskFormOpeners.h"
#include "taskeditor/ui/TaskFrm.h"

#include <QComboBox>

namespace taskfixtures {

class TaskFormTest : public TaskCatalogueTest {
protected:
    void SetUp() override
    {
        TaskCatalogueTest::SetUp();
        saved_ = TaskFormOpeners();
    }
    void TearDown() override
    {
        TaskFormOpeners() = saved_;
        TaskCatalogueTest::TearDown();
    }
    // The inputs of a row of the kind; the group box holds the entry for no group.
    static void prepare(TTaskForm &f, quint8 type, int id)
    {
        f.TaskType_in = type;
        f.task_id = id;
        f.cbGroups->addItem(QStringLiteral("<none>"), kTopLevelParent);
    }

    TTaskFormOpeners saved_;
};

} // namespace taskfixtures
