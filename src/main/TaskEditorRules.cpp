/*
 * Works out, from records and plain values alone, what the main window offers or asks around the
 * editing of a task. The functions keep no state and do not call one another; a group id or a
 * count limit of -1 means none throughout.
 */
#include "main/TaskEditorRules.h"

#include "foundation/stored/QuotaText.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Translate.h"

namespace {
// Characters a line of the configure-service hint holds.
constexpr int kServiceHintLineWidth = 70;
} // namespace

QList<TGroupComboItem> GroupComboItems(const QList<TTask> &topLevel)
{
    // The first entry has the id -1, which NewTaskGroupId also returns for no group, so that value
    // has an entry too.
    QList<TGroupComboItem> items{{Tr(QStringLiteral("[803]<Нет>")), -1}};
    for (const TTask &t : topLevel) {
        if (t.TaskType != 0)
            continue;
        // Both conditions count: a schedule text left in a record whose schedule is switched off
        // is shown as not set.
        const QString schedule = t.IsScheduled && !t.RaspisString.isEmpty()
                                     ? t.RaspisString
                                     : Tr(QStringLiteral("[589]Расписание")) + QLatin1Char(' ')
                                           + Tr(QStringLiteral("[36]<не задано>"));
        items << TGroupComboItem{t.name + QStringLiteral(" (") + schedule + QLatin1Char(')'), t.id};
    }
    return items;
}

int NewTaskGroupId(const TTask *focused)
{
    if (!focused)
        return -1;
    return focused->TaskType == 0 ? focused->id : focused->parent_id;
}

int CountLimitOf(const QString &quotaText)
{
    if (quotaText.isEmpty())
        return -1;
    const TQuotaFullBackups quota = ParseQuotaFullBackups(quotaText);
    return quota.DeleteOldBackups && quota.IsQuotaCount ? quota.QuotaCount : -1;
}

bool CountLimitStops(int oldLimit, int newLimit)
{
    // With an old limit of 5, a new 5 or 7 gives true and 3 gives false. With no old limit, 3
    // gives false as well.
    return newLimit == -1 || (oldLimit != -1 && newLimit >= oldLimit);
}

bool FirstTaskServiceHintDue(int taskCount, bool configureVisible, int installed, const QString &account)
{
    return taskCount == 1 && configureVisible && installed == 1 && account == QLatin1String("LocalSystem");
}

QString ServiceHintText(const QString &serviceName)
{
    // The name is inserted before the wrapping, so its length counts towards the line width.
    const QString first = Format(
        Tr(QStringLiteral("[1159]Эта кнопка позволяет настроить службу %s, которая необходима для выполнения задания.")),
        serviceName);
    const QString second = Tr(QStringLiteral("[1133]Под учетной записью root служба не видит сетевые папки, подключенные в сеансе "
                                             "пользователя. Для доступа к сетевым папкам укажите учетную запись пользователя."));
    return FormatTextPerenoss(first, kServiceHintLineWidth) + QStringLiteral("\r\n\r\n")
           + FormatTextPerenoss(second, kServiceHintLineWidth);
}
