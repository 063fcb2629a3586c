#include "taskeditor/ui/TaskFormOpeners.h"

TTaskFormOpeners &TaskFormOpeners()
{
    static TTaskFormOpeners openers;
    return openers;
}
