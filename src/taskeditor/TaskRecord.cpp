#include "taskeditor/TaskRecord.h"
