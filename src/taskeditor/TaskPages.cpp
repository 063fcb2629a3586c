/*
 * Describes the editor's pages in one table and decides which of them are shown and in what order.
 * TaggedTaskPages picks the page names for a task or group, and TPageFlow then steps through such
 * a list. Captions and help numbers are looked up in the same table by page name.
 */
#include "taskeditor/TaskPages.h"

#include "foundation/text/Translate.h"

const QList<TTaskPage> &TaskPages()
{
    // The order of the rows is the order of the pages, as TaggedTaskPages keeps it. The list is
    // built once and stays, so pointers from FindTaskPage remain good.
    static const QList<TTaskPage> pages = {
        {kPageTaskName, QStringLiteral("[66]Наименование задания"), 0, 233, 0},
        {kPageGroupName, QStringLiteral("[963]Наименование группы"), 276, 0, 0},
        {kPageBackupType, QStringLiteral("[953]Тип резервного копирования"), 0, 252, 0},
        {kPageSourceData, QStringLiteral("[506]Исходные файлы и папки"), 0, 187, 0},
        {kPageArchive, QStringLiteral("[384]Архивирование"), 0, 253, 0},
        {kPageStorages, QStringLiteral("[468]Куда сохранять резервные копии"), 0, 192, 0},
        {kPageCond, QStringLiteral("[415]Условия выполнения"), 0, 255, 1},
        {kPageExternalApp, QStringLiteral("[432]Запуск внешних приложений"), 0, 264, 1},
        {kPageSchedule, QStringLiteral("[589]Расписание"), 189, 189, 0},
        {kPageNotification, QStringLiteral("[448]Уведомление"), 210, 210, 0},
        {kPageSecurity, QStringLiteral("[539]Безопасность"), 0, 641, 1},
        {kPageOther, QStringLiteral("[234]Прочие настройки"), 0, 274, 1},
    };
    return pages;
}

const TTaskPage *FindTaskPage(const QString &name)
{
    for (const TTaskPage &p : TaskPages())
        if (p.Name == name)
            return &p;
    return nullptr;
}

QString TaskPageCaption(const QString &name)
{
    const TTaskPage *p = FindTaskPage(name);
    // The shared text may carry the blank that pads it as a window's title.
    return p ? Tr(p->Caption).trimmed() : QString();
}

QString StoragesPageTitle(bool syncing)
{
    return syncing ? Tr(QStringLiteral("[694]Конечная папка для синхронизации")) : TaskPageCaption(kPageStorages);
}

QStringList TaggedTaskPages(bool isGroup, bool isNew)
{
    QStringList pages;
    for (const TTaskPage &p : TaskPages()) {
        const QString &n = p.Name;
        // A new task gets 7 pages, since the four settings pages wait until it is edited later; an
        // existing task gets 11 and a group 3.
        bool tagged;
        if (isGroup)
            tagged = n == kPageGroupName || n == kPageSchedule || n == kPageNotification;
        else if (n == kPageGroupName)
            tagged = false;
        else if (n == kPageCond || n == kPageExternalApp || n == kPageSecurity || n == kPageOther)
            tagged = !isNew;
        else
            tagged = true;
        if (tagged)
            pages << n;
    }
    return pages;
}

QString DefaultStartPage(bool isGroup, bool isNew)
{
    // A group opens on its name page whether it is new or stored.
    if (isGroup)
        return kPageGroupName;
    return isNew ? kPageTaskName : kPageSourceData;
}

QString TPageFlow::before(const QString &active) const
{
    const qsizetype i = tagged_.indexOf(active);
    // Covers both the first page (0) and a page not in the list (-1) with an empty name.
    return i > 0 ? tagged_.at(i - 1) : QString();
}

QString TPageFlow::after(const QString &active) const
{
    const qsizetype i = tagged_.indexOf(active);
    // The check for i >= 0 matters: an unlisted page gives -1, and -1 + 1 would return the first
    // page.
    return i >= 0 && i + 1 < tagged_.size() ? tagged_.at(i + 1) : QString();
}

QString TPageFlow::Next(const QString &active, bool syncing) const
{
    // A synchronisation jumps over the archive page in between; other pages follow the usual
    // order.
    if (active == kPageSourceData && syncing && Has(kPageStorages))
        return kPageStorages;
    return after(active);
}

QString TPageFlow::Back(const QString &active, bool syncing) const
{
    // Mirrors the jump in Next, so going back returns to the page the user came from.
    if (active == kPageStorages && syncing && Has(kPageSourceData))
        return kPageSourceData;
    return before(active);
}

int TaskPageHelpNumber(const QString &page, bool isGroup, bool syncSubpage)
{
    const TTaskPage *p = FindTaskPage(page);
    if (!p)
        return 0;
    // This subpage shares its page name with the ordinary storages page, so its help number cannot
    // come from the table.
    if (!isGroup && page == kPageStorages && syncSubpage)
        return 5;
    return isGroup ? p->HelpGroup : p->HelpTask;
}
