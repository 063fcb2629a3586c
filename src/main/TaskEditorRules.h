#pragma once
// Decisions of the main window around the task editor, without widgets:
// the group box's entries, the group of a new task, the limit on full
// copies before and after an edit, and when the configure-service hint
// follows the first task.
#include <QList>
#include <QString>

#include "foundation/stored/Records.h"

// One entry of the editor's group box: its text and the group id (-1: none).
struct TGroupComboItem {
    QString text;
    int id = -1;
};
// "<none>" first, then every group of the top level as name + " (" + its
// schedule text, or "Schedule <not set>" without one, + ")".
QList<TGroupComboItem> GroupComboItems(const QList<TTask> &topLevel);

// The group a new task goes to: the focused group, the focused task's
// group, or -1 (no focus, or a task at the top level).
int NewTaskGroupId(const TTask *focused);

// The count limit of full copies a quota text sets: the count when both the
// deleting of old copies and the count quota are on, else -1. An empty text
// (a row written before quotas existed) sets none.
int CountLimitOf(const QString &quotaText);

// Whether the new limit asks nothing: none set, or not lower than an old
// limit that was set.
bool CountLimitStops(int oldLimit, int newLimit);

// Whether creating a task is followed by the configure-service hint: the
// catalogue holds exactly one task or group, the configure button shows,
// the service is installed (1) and runs as "LocalSystem".
bool FirstTaskServiceHintDue(int taskCount, bool configureVisible, int installed, const QString &account);

// The configure-service hint's text for the service's display name: both
// sentences wrapped every 70 characters, a blank line between them.
QString ServiceHintText(const QString &serviceName);
