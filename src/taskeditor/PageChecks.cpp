/*
 * Decides whether one page of the task editor may be left. CheckTaskPage picks a check by the
 * page's name, and that check either returns true or records a failure through TCheckRun::fail and
 * stops. The outcome travels in TCheckRun::r; the bool results only end a check early. Some checks
 * write tidied values into the editor's task or the switches as they go, so those changes remain
 * even when a later test fails. Checks that depend on the user ask through a message box, and any
 * answer but Yes becomes a failure with an empty message. The look into a destination folder goes
 * through the replaceable function held by DestinationFolderLooker.
 */
#include "taskeditor/PageChecks.h"

#include "catalogue/engine/RunSQLite.h"
#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/net/MailAddress.h"
#include "foundation/stored/QuotaText.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Translate.h"
#include "foundation/text/Validity.h"
#include "scan/NETUtils.h"
#include "taskeditor/TaskEditor.h"

#include <QCoreApplication>
#include <QThread>
#include <future>

namespace {

const QString kCrLf2 = QStringLiteral("\r\n\r\n");

// Translates the label itself, so callers pass the raw text with its number in brackets. A caption
// that is already finished, such as SenderCaption in checkNotice, must be formatted directly
// instead.
QString fieldEmpty(const QString &label) { return Format(Tr(QStringLiteral("[828]Поле \"%s\" не заполнено.")), Tr(label)); }
// Inserts the text untranslated, since it is normally what the user typed; a caller that wants to
// name a field passes Tr(label).
QString invalidChars(const QString &text) { return Format(Tr(QStringLiteral("[37]Строка \"%s\" содержит недопустимые символы.")), text); }
QString invalidChar(const QString &text) { return Format(Tr(QStringLiteral("[37]Строка \"%s\" содержит недопустимый символ.")), text); }
QString valueIncorrect(const QString &text) { return Format(Tr(QStringLiteral("[541]Введенное вами значение \"%s\" некорректно!")), text); }
QString pathIncorrect(const QString &path) { return Format(Tr(QStringLiteral("[906]Путь \"%s\" некорректен.")), path); }

// False for empty text, so an empty field needs its own test.
bool hasInvalidSymbol(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !IsValidSymbol(c); });
}
bool hasLineBreak(const QString &text) { return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')); }

// Starts as passed, so a check that never calls fail lets the page through.
struct TCheckRun {
    TPageCheckResult r;
    // Returns false in every case, so that a check can record the failure and leave in one
    // statement. Page, Caption and MailTab are not touched here; values set before the call stay
    // in the result.
    bool fail(const QString &message, TCheckFocus focus, TCheckFollowUp followUp = TCheckFollowUp::None)
    {
        r.Passed = false;
        r.Message = message;
        r.Focus = focus;
        r.FollowUp = followUp;
        return false;
    }
};

// ---- where a destination and a source are the same place

// A comparable key of a place: local paths with their volume label
// resolved, one separator form, case folded and one trailing separator;
// remote ones by their saved connection and path. Credentials of a share
// take no part.
QString placeKey(const QString &path, int kind, const QString &connection)
{
    // Only local paths go through VolumeToNormal, so that a path written with a volume label and
    // one written with a drive letter can meet in the same key.
    QString p = kind == ckLocal ? VolumeToNormal(path.trimmed()) : path.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // However many separators end the path, exactly one is put back below. It makes prefix tests
    // work on whole folder names: "d:/data/" starts "d:/data/old/" but not "d:/database/".
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    p = p.toCaseFolded() + QLatin1Char('/');
    // A local key leaves the connection out, so access text left over on a local place cannot make
    // two equal paths differ.
    if (kind == ckLocal)
        return QStringLiteral("1|") + p;
    // Kind and connection come before the path, so equal paths on different kinds of storage or
    // through different saved connections give different keys.
    return QString::number(kind) + QLatin1Char('|') + connection + QLatin1Char('|') + p;
}

// The saved-connection reference ("@id;") at the head of an access text.
QString connectionRef(const QString &access)
{
    // Access text without a saved connection gives an empty reference, so its content plays no
    // part in the comparison.
    if (!access.startsWith(QLatin1Char('@')))
        return QString();
    const int end = access.indexOf(QLatin1Char(';'));
    // "@7;abc" gives "@7;" with the semicolon kept; without a semicolon the whole text is the
    // reference.
    return end < 0 ? access : access.left(end + 1);
}

// nested: also a place inside the other, either way.
bool meetsSource(const TTaskEditor &ed, const TStoragePath &dest, bool nested)
{
    const QString d = placeKey(dest.FullPath, dest.TypePath, connectionRef(dest.AccessParam));
    // A task whose source kind is still 0 is treated as having local sources.
    const int kind = ed.Task.SourceKind ? ed.Task.SourceKind : ckLocal;
    for (const TSourceData &s : ed.Task.Sources) {
        // The sources share one kind and one access text, both kept in the task; only the path
        // differs from source to source.
        const QString k = placeKey(s.FullPath, kind, connectionRef(ed.Task.SourceAccessParam));
        // The two startsWith calls cover both directions: the destination inside a source, and a
        // source inside the destination. Without nested only the very same folder counts.
        if (d == k || (nested && (d.startsWith(k) || k.startsWith(d))))
            return true;
    }
    return false;
}

// ---- pages

bool checkName(TCheckRun &c, TTaskEditor &ed, TSQLiteConnection *cn)
{
    // A name already in use leads to a question, not a refusal, so duplicates are possible if the
    // user agrees. The trimmed name serves the test and the messages; the task's own name is not
    // changed here.
    const bool group = ed.IsGroup();
    const QString name = ed.Task.name.trimmed();
    if (name.isEmpty())
        return c.fail(fieldEmpty(group ? QStringLiteral("[963]Наименование группы")
                                       : QStringLiteral("[66]Наименование задания ")),
                      TCheckFocus::Name);
    // Groups (TaskType 0) and tasks (TaskType 1) are compared only among themselves, so a group
    // and a task may share a name without a question.
    QString sql = QStringLiteral("SELECT name FROM Tasks WHERE name=") + InQuote(name) +
                  QStringLiteral(" AND TaskType=") + (group ? QStringLiteral("0") : QStringLiteral("1"));
    // A saved task leaves its own row out; otherwise saving it under an unchanged name would ask
    // about itself.
    if (!ed.IsNew && ed.task_id > 0)
        sql += QStringLiteral(" AND id<>") + QString::number(ed.task_id);
    std::unique_ptr<TSQLiteQuery> qr;
    RunSQLite(cn, sql, true, qr, true, false);
    if (!qr->Eof()) {
        const QString question =
            Format(Tr(group ? QStringLiteral("[310]Группа с именем \"%s\" уже существует!")
                            : QStringLiteral("[231]Задание с именем \"%s\" уже существует!")),
                   name) + kCrLf2 + Tr(QStringLiteral("[85]Продолжить?"));
        // The user has just answered the question, so the message stays empty and only the focus
        // goes back to the name.
        if (QuestBox(question, QString(), 2) != kBoxResultYes)
            return c.fail(QString(), TCheckFocus::Name);
    }
    return true;
}

bool checkBackupType(TCheckRun &c, const TTaskEditor &ed, const TPageCheckSwitches &sw)
{
    // A synchronisation has no full, differential or incremental kind, so the switch for it counts
    // for backup copies only.
    if (ed.Task.BackupType != 0 && (ed.Task.IsSync() || sw.CopyKindChosen))
        return true;
    // Reached only on failure; a page that passes leaves the caption empty.
    c.r.Caption = TaskPageCaption(kPageBackupType);
    // The message names the choices of the one that is missing.
    const QStringList choices = ed.Task.BackupType == 0
                                    ? QStringList{Tr(QStringLiteral("[914]Создание резервных копий")),
                                                  Tr(QStringLiteral("[972]Синхронизация (Update)"))}
                                    : QStringList{Tr(QStringLiteral("[969]Полный (Full)")),
                                                  Tr(QStringLiteral("[970]Разностный (Differential)")),
                                                  Tr(QStringLiteral("[971]Добавочный (Incremental)"))};
    return c.fail(Tr(QStringLiteral("[908]Пожалуйста, выберите значение")) + QStringLiteral(": ")
                      + choices.join(QStringLiteral(", ")),
                  TCheckFocus::None);
}

bool checkArchive(TCheckRun &c, const TTaskEditor &ed, const TPageCheckSwitches &sw)
{
    // The tests follow the chosen format: an encryption switch left ticked for the other format
    // has no effect. The password is tested untrimmed, so one made of spaces counts as filled in.
    const TArchiveSettings &a = ed.Task.ArchiveSettings;
    if (ed.Task.DoArchive == akZip) {
        if (sw.ZipEncrypt && a.Password.isEmpty())
            return c.fail(fieldEmpty(QStringLiteral("[304]Пароль")), TCheckFocus::ZipPassword);
        if (hasInvalidSymbol(a.DoNotCompressTypes))
            return c.fail(invalidChars(a.DoNotCompressTypes), TCheckFocus::DoNotCompress);
    } else if (ed.Task.DoArchive == ak7z && sw.SevenZipEncrypt && a.Password.isEmpty()) {
        return c.fail(fieldEmpty(QStringLiteral("[304]Пароль")), TCheckFocus::SevenZipPassword);
    }
    return true;
}

QString lineBreakMessage(const QString &path)
{
    return pathIncorrect(path) + QStringLiteral(" It contains the line break character.");
}

// Asks before a synchronisation that deletes in the destination runs into
// a folder that holds something, or whose contents could not be seen.
bool confirmDestinationContents(const TStoragePath &dest)
{
    // The path is expanded with the current time first, so that the look and the text of the
    // question are about the same folder name.
    const QString expanded = GetFnByDT(dest.FullPath.trimmed(), NowDT());
    const TFolderLook look = DestinationFolderLooker()(expanded, dest.TypePath, dest.AccessParam);
    QString text;
    // Four outcomes: an existing empty folder and a missing one pass silently, a folder with
    // contents gives the deletion warning, and everything else, including a state of 0 or 1 that
    // came with an error text, gives the warning that the look failed.
    if (look.Exists == 1 && look.Error.isEmpty()) {
        if (look.IsEmpty)
            return true;
        text = Format(Tr(QStringLiteral("[1004]ВНИМАНИЕ! Конечная папка \"%s\" не пустая! Файлы в ней, которых нет в источниках, будут удалены. "
                                          "Чтобы сначала только сравнить папки, используйте \"%s\".")), expanded,
                      Tr(QStringLiteral("[1188]Сканировать")));
    } else if (look.Exists == 0 && look.Error.isEmpty()) {
        // A missing folder holds nothing that could be deleted.
        return true;
    } else {
        text = Format(Tr(QStringLiteral("[9860]Не удалось проверить, пуста ли конечная папка \"%s\": %s")), expanded,
                      look.Error);
    }
    text += kCrLf2 + Tr(QStringLiteral("[85]Продолжить?"));
    QString input;
    bool checked = false;
    // Anything but Yes counts as a refusal, and the caller then fails the page without a second
    // message.
    return CustomBox(text, QString(), 3, 2, kBoxIconWarning, QString(), input, false,
                     Tr(QStringLiteral("[929]Я понимаю риск и согласен с предупреждением")), true, checked) ==
           kBoxResultYes;
}

bool checkSyncDestination(TCheckRun &c, TTaskEditor &ed)
{
    // The tests on the text come first and the look into the folder last, because the look may
    // take time and ends in a question that would be pointless for a path refused anyway.
    TStoragePath &dest = ed.UpdatePath;
    const QString path = dest.FullPath.trimmed();
    const qint8 valid = IsValidPath(path, dest.TypePath != ckLocal);
    // Only 1 is accepted. A negative result is reported as invalid characters, and any other as an
    // empty field. Both ask the window to open the folder chooser, which the later failures do
    // not.
    if (valid != 1)
        return c.fail(valid < 0 ? invalidChars(path) : fieldEmpty(QStringLiteral("[297]Конечная папка")),
                      TCheckFocus::UpdatePath, TCheckFollowUp::ChooseUpdatePath);
    if (hasLineBreak(path))
        return c.fail(lineBreakMessage(path), TCheckFocus::UpdatePath);
    if (ed.Task.DoArchive != akPlainCopy)
        return c.fail(QStringLiteral("Updating of archives is not supported."), TCheckFocus::UpdatePath);
    TSyncRules &rules = ed.Task.SyncRules;
    // The template matters only when replaced files are renamed by date; with other kinds its text
    // is neither trimmed nor tested.
    if (rules.ReplaceKind == srRenameByDate) {
        rules.R_template = rules.R_template.trimmed();
        // A reference to the trimmed text in the task, so the tests below look at exactly what
        // will be stored.
        const QString &t = rules.R_template;
        if (t.isEmpty())
            return c.fail(fieldEmpty(QStringLiteral("[739]по шаблону")), TCheckFocus::SyncTemplate);
        if (hasInvalidSymbol(t))
            return c.fail(invalidChars(t), TCheckFocus::SyncTemplate);
        // Both brackets must be present: "copy[" is refused as an incorrect value.
        if (!t.contains(QLatin1Char('[')) || !t.contains(QLatin1Char(']')))
            return c.fail(valueIncorrect(t), TCheckFocus::SyncTemplate);
    }
    // Nesting is refused here in both directions, unlike for backup copies, since source and
    // destination trees would otherwise overlap and a synchronisation may delete in the
    // destination.
    if (meetsSource(ed, dest, true))
        return c.fail(pathIncorrect(path), TCheckFocus::UpdatePath);
    // Case, outer spaces and the way a volume is written do not count as a change of the
    // destination.
    const auto normal = [](const QString &p) { return VolumeToNormal(p.trimmed()).toCaseFolded(); };
    // Compared with the task as it was loaded. Of the access text only the saved connection's
    // reference counts, so edits to the rest of it do not bring the question up.
    const bool changed = ed.IsNew || normal(path) != normal(ed.Loaded.UpdatePath.FullPath) ||
                         dest.TypePath != ed.Loaded.UpdatePath.TypePath ||
                         connectionRef(dest.AccessParam) != connectionRef(ed.Loaded.UpdatePath.AccessParam);
    // The question comes only when the rules delete and the destination is new or changed, so
    // saving an existing task again with the same folder does not repeat it.
    if (rules.Delete > 0 && changed && !confirmDestinationContents(dest))
        return c.fail(QString(), TCheckFocus::UpdatePath);
    return true;
}

bool checkCopiesDestinations(TCheckRun &c, TTaskEditor &ed)
{
    TTaskRecord &t = ed.Task;
    // An empty list makes the window open the menu of storage kinds after the message, so the user
    // can add a destination at once.
    if (t.StoragePaths.isEmpty())
        return c.fail(Tr(QStringLiteral("[379]Не указано ни одной папки для хранения резервных копий.")),
                      TCheckFocus::StorageList, TCheckFollowUp::StorageKindsMenu);
    for (const TStoragePath &p : t.StoragePaths) {
        // Only a negative result refuses an entry here, whereas checkSyncDestination insists on 1.
        if (IsValidPath(p.FullPath, p.TypePath != ckLocal) < 0)
            return c.fail(invalidChars(p.FullPath), TCheckFocus::StorageList);
        if (hasLineBreak(p.FullPath))
            return c.fail(lineBreakMessage(p.FullPath), TCheckFocus::StorageList);
        // Backup copies may lie inside a source folder or above it; only a destination equal to a
        // source is refused.
        if (meetsSource(ed, p, false))
            return c.fail(pathIncorrect(p.FullPath), TCheckFocus::StorageList);
    }
    // Kept untranslated because fieldEmpty translates it; the call to invalidChars has to do so
    // itself. That message names the field rather than the template typed into it.
    const QString label = QStringLiteral("[386]Шаблон наименования резервных копий");
    // A dot is refused for zip archives only: "daily.1" fails for zip and passes this test for 7z
    // and plain copies.
    if (hasInvalidSymbol(t.TemplateNaming) || (t.DoArchive == akZip && t.TemplateNaming.contains(QLatin1Char('.'))))
        return c.fail(invalidChars(Tr(label)), TCheckFocus::TemplateNaming);
    if (t.TemplateNaming.trimmed().isEmpty()) {
        QString message = fieldEmpty(label);
        // A plain copy without a folder name is what a synchronisation does, so the message points
        // the user to it.
        if (t.DoArchive == akPlainCopy)
            message += kCrLf2 + Tr(QStringLiteral("[1140]Если вы хотите копировать файлы без создания папки, то "
                                                  "выберите тип резервного копирования \"Синхронизация\"."));
        return c.fail(message, TCheckFocus::TemplateNaming);
    }
    // The limits are whole numbers in their boxes; with none of them ticked
    // nothing would ever be deleted, so the automatic deletion goes off.
    if (!t.QuotaFullBackups.isEmpty()) {
        TQuotaFullBackups q = ParseQuotaFullBackups(t.QuotaFullBackups);
        // The text is packed again only when the switch really changes; otherwise the stored quota
        // text stays exactly as it was.
        if (q.DeleteOldBackups && !q.IsQuotaCount && !q.IsQuotaPeriod && !q.IsQuotaSize) {
            q.DeleteOldBackups = false;
            t.QuotaFullBackups = PackQuotaFullBackups(q);
        }
    }
    return true;
}

bool checkConditions(TCheckRun &c, const TTaskEditor &ed)
{
    // Conditions that are off are skipped, so blank fields in them do no harm. Only blankness is
    // tested: whether the file, the host or the program exists is not looked at.
    const TRunConditions &cond = ed.Task.Cond;
    // Object type 2 is a file; any other value is reported as a folder.
    if (cond.FileObject.IsEnabled && cond.FileObject.ObjectPath.trimmed().isEmpty())
        return c.fail(fieldEmpty(cond.FileObject.ObjectType == 2 ? QStringLiteral("[425]Файл") : QStringLiteral("[405]Папка")),
                      TCheckFocus::CondPath);
    if (cond.Host.IsEnabled && cond.Host.Host.trimmed().isEmpty())
        return c.fail(fieldEmpty(QStringLiteral("[451]IP-адрес или имя машины")), TCheckFocus::CondHost);
    if (cond.App.IsEnabled && cond.App.App.trimmed().isEmpty())
        return c.fail(Tr(QStringLiteral("[474]Файл не выбран.")), TCheckFocus::CondApp);
    return true;
}

bool checkProgram(TCheckRun &c, const TExecuteCommand &e, bool runAsOther, bool after)
{
    if (!e.NeedExecute)
        return true;
    // One check serves both programs: after selects which controls get the focus and adds the ban
    // on shutdown below.
    const TCheckFocus line = after ? TCheckFocus::CommandLine2 : TCheckFocus::CommandLine1;
    const QString command = e.CommandLine.trimmed();
    if (command.isEmpty())
        return c.fail(fieldEmpty(QStringLiteral("[433]Строка запуска")), line);
    // One '#' anywhere refuses the line, and the message shows the whole command.
    if (command.contains(QLatin1Char('#')))
        return c.fail(invalidChar(command), line);
    // The test is on the start of the line in lower case, so "Shutdown /s" is refused with its
    // arguments. It applies only to the program run after the task.
    if (after && command.toLower().startsWith(QStringLiteral("shutdown")))
        return c.fail(valueIncorrect(command), line);
    // The account fields are looked at only when the switch is on, so a leftover user name without
    // a password does not block the page.
    if (runAsOther) {
        const TCheckFocus user = after ? TCheckFocus::User2 : TCheckFocus::User1;
        if (e.AccountUser.isEmpty())
            return c.fail(fieldEmpty(QStringLiteral("[1232]Пользователь")), user);
        if (e.AccountPassword.isEmpty())
            return c.fail(fieldEmpty(QStringLiteral("[304]Пароль")), after ? TCheckFocus::Password2 : TCheckFocus::Password1);
        // The stored text cannot hold these characters in the account name.
        if (!CheckExecuteCommand(e).isEmpty())
            return c.fail(invalidChars(e.AccountUser), user);
    }
    return true;
}

bool checkSchedule(TCheckRun &c, const TTaskEditor &ed, const TPageCheckSwitches &sw)
{
    const TTaskRecord &t = ed.Task;
    // A task that is not scheduled passes whatever its codes hold. The small schedule is needed in
    // addition to the main one, and only while its own switch is on.
    if (t.IsScheduled && (t.RaspisCode.IsEmpty() || (t.IsScheduledSmall && t.RaspisCodeSmall.IsEmpty())))
        return c.fail(Format(Tr(QStringLiteral("[594]Расписание не задано!<br>Укажите расписание, нажав кнопку \"%s\".")),
                             sw.ScheduleButtonCaption),
                      TCheckFocus::None);
    return true;
}

// Trims the recipients in place; the message of the first fault, else empty.
QString recipientsFault(QString &recipients, const QString &refused)
{
    // The parameter refers to the task's field, so the trimmed text is kept even when an address
    // below is refused.
    recipients = recipients.trimmed();
    if (recipients.isEmpty())
        return fieldEmpty(QStringLiteral("[635]Получатели"));
    // Commas become semicolons in a copy only, so both separators are understood while the stored
    // text keeps the user's own.
    QString list = recipients;
    list.replace(QLatin1Char(','), QLatin1Char(';'));
    // The split keeps empty parts, so the gap in "a;;b" is handed to IsValidEmail like an address.
    for (const QString &part : list.split(QLatin1Char(';'))) {
        const QString address = part.trimmed();
        // The address is lowered before the search, so refused must be given in lower case. The
        // message quotes the whole recipient text, not the address at fault.
        if (IsValidEmail(address) != 1 || address.toLower().contains(refused))
            return Format(Tr(QStringLiteral("[442]Неверно указана строка получателей: %s<br>E-mail адреса должны быть "
                                            "указаны верно и следовать через запятую.")),
                          recipients);
    }
    return QString();
}

bool checkNotice(TCheckRun &c, TTaskEditor &ed, const TPageCheckSwitches &sw)
{
    TTaskRecord &t = ed.Task;
    // With notices off nothing is trimmed or tested, so unfinished mail settings do not block the
    // page.
    if (t.EmailNotifyType <= ntNone)
        return true;
    // Set before the tests so that every failure below brings the e-mail tab forward; it is taken
    // back once all of them have passed.
    c.r.MailTab = true;
    t.Subject = t.Subject.trimmed();
    if (t.Subject.isEmpty())
        return c.fail(fieldEmpty(QStringLiteral("[703]Тема сообщения")), TCheckFocus::Subject);
    if (t.EmailNotifyConnection.isEmpty())
        return c.fail(Format(Tr(QStringLiteral("[828]Поле \"%s\" не заполнено.")), sw.SenderCaption), TCheckFocus::SmtpList);
    // At least one of the two reports must be chosen, since each has its own recipients and
    // without either nobody would get the message.
    if (!t.isDetailedReport && !t.isShortReport)
        return c.fail(Tr(QStringLiteral("[569]Не указаны получатели")), TCheckFocus::None);
    if (t.isDetailedReport) {
        const QString fault = recipientsFault(t.DetailedRecipients, QStringLiteral("varnok-"));
        if (!fault.isEmpty())
            return c.fail(fault, TCheckFocus::DetailedRecipients);
    }
    // The text refused here lacks the hyphen of the one for the detailed report, so the short
    // report turns away more addresses.
    if (t.isShortReport) {
        const QString fault = recipientsFault(t.ShortRecipients, QStringLiteral("varnok"));
        if (!fault.isEmpty())
            return c.fail(fault, TCheckFocus::ShortRecipients);
    }
    c.r.MailTab = false;
    return true;
}

bool checkSecurity(TCheckRun &c, TTaskEditor &ed, TPageCheckSwitches &sw)
{
    if (!sw.ArchiveExtOn)
        return true;
    // Dots, commas and spaces are removed everywhere, not only at the ends: ".my ext" becomes
    // "myext".
    QString ext = ed.Task.ArchiveExt.trimmed();
    ext.remove(QLatin1Char('.')).remove(QLatin1Char(',')).remove(QLatin1Char(' '));
    // The ordinary archive extensions give no protection of their own, so they count as no
    // extension: ".ZIP" becomes "ZIP", is cleared, and the option goes off.
    if (ext.compare(QStringLiteral("zip"), Qt::CaseInsensitive) == 0 || ext.compare(QStringLiteral("7z"), Qt::CaseInsensitive) == 0)
        ext.clear();
    ed.Task.ArchiveExt = ext;
    if (ext.isEmpty()) {
        // An empty extension switches the option off and passes instead of failing. The window
        // learns of it through the switches, which is why they are taken by non-const reference.
        sw.ArchiveExtOn = false;
        return true;
    }
    // The cleaned text is already in the task at this point, so the message shows that and not
    // what was typed.
    if (hasInvalidSymbol(ext))
        return c.fail(invalidChars(ext), TCheckFocus::ArchiveExt);
    return true;
}

} // namespace

TFolderLooker &DestinationFolderLooker()
{
    // Created on the first call and shared from then on; assigning to the returned reference
    // replaces the look for all later calls.
    static TFolderLooker looker = [](const QString &path, int kind, const QString &accessParam) {
        BusyPanelOn(QStringLiteral("  ") + Tr(QStringLiteral("[80]Пожалуйста, подождите ...")));
        // Captures by copy, so the worker has its own path and access text and does not depend on
        // the caller's strings.
        auto work = std::async(std::launch::async, [=] {
            TFolderLook look;
            // The state comes back as the return value, and the other two fields of look are
            // handed to the call to be filled.
            look.Exists = CheckObjectExists(path, false, kind, accessParam, true, false, look.IsEmpty, look.Error);
            return look;
        });
        // Events may be processed only on the application's own thread; elsewhere, or without an
        // application object, the loop below simply waits.
        const bool mainThread = QCoreApplication::instance() &&
                                QThread::currentThread() == QCoreApplication::instance()->thread();
        // Between waits of 5 ms the main thread handles pending events, so the busy panel can
        // repaint. User input is held back, so the task cannot be edited under the running check.
        while (work.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            if (mainThread)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // The panel goes off before get, which rethrows an exception from the worker; in the other
        // order such an exception would leave the panel on.
        BusyPanelOff();
        return work.get();
    };
    return looker;
}

TPageCheckResult CheckTaskPage(TTaskEditor &editor, TPageCheckSwitches &switches, TSQLiteConnection *cn,
                               const QString &page, int tag)
{
    TCheckRun c;
    c.r.Page = page;
    // Comes before any check, so a page the row does not have neither asks questions nor changes
    // the task.
    if (tag == 0)
        return c.r;
    // The checks' return values are dropped because c.r holds the outcome. The two programs are
    // the exception: && keeps the second check from overwriting the first one's failure. A page
    // name without a branch passes.
    if (page == kPageTaskName || page == kPageGroupName)
        checkName(c, editor, cn);
    else if (page == kPageBackupType)
        checkBackupType(c, editor, switches);
    else if (page == kPageSourceData) {
        if (editor.Task.Sources.isEmpty())
            c.fail(Tr(QStringLiteral("[118]Не указаны исходные данные.")), TCheckFocus::SourceList);
    } else if (page == kPageArchive)
        checkArchive(c, editor, switches);
    else if (page == kPageStorages)
        editor.Task.IsSync() ? checkSyncDestination(c, editor) : checkCopiesDestinations(c, editor);
    else if (page == kPageCond)
        checkConditions(c, editor);
    else if (page == kPageExternalApp)
        checkProgram(c, editor.Task.ExecuteCommand_1, switches.RunAsOther1, false) &&
            checkProgram(c, editor.Task.ExecuteCommand_2, switches.RunAsOther2, true);
    else if (page == kPageSchedule)
        checkSchedule(c, editor, switches);
    else if (page == kPageNotification)
        checkNotice(c, editor, switches);
    else if (page == kPageSecurity)
        checkSecurity(c, editor, switches);
    return c.r;
}
