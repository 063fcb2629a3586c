/*
 * Builds the names proposed for backup copies by putting a prefix, taken from the task name or
 * from the template in use, before a fixed list of date templates. The first "[" of a template
 * marks where its prefix ends, and the functions that rename a template rely on it. Task names go
 * through namePrefix on both sides of a comparison, so a loaded template is matched in the form in
 * which it was built. The remaining functions derive the example name, the suffix choices and the
 * enabled copy-type controls from plain values.
 */
#include "taskeditor/NamingTemplates.h"

#include "foundation/stored/CatalogueCodes.h"
#include "foundation/stored/TaskTexts.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Translate.h"
#include "foundation/text/Validity.h"

const QStringList &BackupNamingTemplates()
{
    // Built once, on the first call. The empty string in front shifts the date templates by one,
    // so index 1 is the first of them.
    static const QStringList list = QStringList{QString()} + SyncDateTemplates();
    return list;
}

QString SafeTemplatePrefix(const QString &prefix)
{
    QString out = prefix;
    // Has to come before the loop, which then turns the double quote into "_". Done afterwards, it
    // would leave a double quote in the prefix.
    out.replace(QLatin1Char('\''), QLatin1Char('"'));
    for (QChar &c : out)
        if (!IsValidSymbol(c))
            c = QLatin1Char('_');
    return out;
}

namespace {

// The prefix a task name gives, with a "'" (which the name field turns into
// a double quote) made "_" like every other character a file name refuses.
QString namePrefix(const QString &name) { return SafeTemplatePrefix(GetPrefix(name)); }

} // namespace

TNamingList RebuildNamingTemplates(const QString &oldText, int oldIndex, const QString &taskName, bool isNew,
                                   const QString &oldTaskName)
{
    QString text = oldText;
    QString prefix;
    if (!text.trimmed().isEmpty()) {
        const int bracket = int(text.indexOf(QLatin1Char('[')));
        // "Docs_[...]" gives the prefix "Docs_", and "Docs" without a bracket gives "Docs_" too.
        prefix = bracket > 0 ? text.left(bracket) : text + QLatin1Char('_');
        prefix = SafeTemplatePrefix(prefix);
    } else {
        const QString name = taskName.trimmed();
        prefix = namePrefix(name.isEmpty() ? QStringLiteral("Task") : name);
    }
    // An existing task was renamed while its template still begins with the old name's prefix.
    // With name prefixes "Old_" and "New_", "Old_[...]" keeps "[...]" and becomes "New_[...]". The
    // rest is cut with the old prefix length, so it must be taken before prefix is replaced.
    if (!isNew && taskName != oldTaskName && text.startsWith(namePrefix(oldTaskName))) {
        const QString rest = text.mid(prefix.size());
        prefix = namePrefix(taskName);
        text = prefix + rest;
    }

    TNamingList out;
    for (const QString &t : BackupNamingTemplates())
        out.items << prefix + t;
    if (out.items[0].endsWith(QLatin1Char('_')))
        out.items[0].chop(1);
    // A negative index means the box held typed text, which is kept as it is or after the rename
    // above. With no text at all the first date template is chosen.
    if (oldIndex < 0) {
        if (!text.isEmpty())
            out.freeText = text;
        else
            out.selected = 1;
    } else {
        // The list has the same length and order at each rebuild, so an index from the previous
        // one still means the same template, now with the new prefix.
        out.selected = oldIndex;
    }
    return out;
}

QString TemplateAfterNameLeft(bool synchronises, const QString &templateText, const QString &oldTaskName,
                              const QString &taskName)
{
    if (synchronises || templateText.isEmpty() || !templateText.startsWith(namePrefix(oldTaskName)))
        return templateText;
    // Everything before the bracket is replaced, including text typed after the old prefix:
    // "Old_x_[...]" becomes "New_[...]". Without a bracket only the new prefix remains.
    const int bracket = int(templateText.indexOf(QLatin1Char('[')));
    return namePrefix(taskName) + (bracket >= 0 ? templateText.mid(bracket) : QString());
}

QString BackupNameExample(bool synchronises, const QString &templateText, int archiveKind,
                          const QString &protectiveExt, TDateTime now)
{
    if (synchronises || templateText.isEmpty())
        return QString();
    // The protective extension replaces ".zip" or ".7z" and is not added to it. A plain copy
    // without one gets no extension.
    QString ext;
    if (!protectiveExt.isEmpty())
        ext = QLatin1Char('.') + protectiveExt;
    else if (archiveKind == akZip)
        ext = QStringLiteral(".zip");
    else if (archiveKind == ak7z)
        ext = QStringLiteral(".7z");
    const QString kind = archiveKind == akPlainCopy ? Tr(QStringLiteral("[405]Папка")) : Tr(QStringLiteral("[1138]Архив"));
    return Tr(QStringLiteral("[1137]Пример")) + QStringLiteral(": ") + kind + QStringLiteral(" \"")
           + GetFnByDT(templateText, now) + ext + QLatin1Char('"');
}

TAppendChoice AppendToTemplateChoice(int backupType, bool isNew)
{
    TAppendChoice c;
    if (backupType == bkDifferential) {
        c.caption = Tr(QStringLiteral("[1014]Добавлять к имени разностной копии текст"));
        c.items = {QString(), QStringLiteral(" (diff)"), QStringLiteral(" (differential)"),
                   QLatin1Char(' ') + Tr(QStringLiteral("[1013] (разностная)"))};
    } else if (backupType == bkIncremental) {
        c.caption = Tr(QStringLiteral("[769]Добавлять к имени добавочной копии текст"));
        c.items = {QString(), QStringLiteral(" (inc)"), QStringLiteral(" (incremental)"),
                   QLatin1Char(' ') + Tr(QStringLiteral("[1012] (добавочная)"))};
    } else {
        return c;
    }
    c.visible = true;
    // Index 3 is the translated suffix in both lists above, so their order and this number must
    // change together.
    if (isNew)
        c.preselect = 3;
    return c;
}

TCopyTypeControls CopyTypeControls(TCopyType type, bool secondScheduleOn)
{
    TCopyTypeControls c;
    c.createIfUnchanged = type == TCopyType::Full;
    // A second schedule switches off the two count controls but leaves the delete controls as the
    // copy type sets them.
    c.incCount = type == TCopyType::Incremental && !secondScheduleOn;
    c.incDelete = type == TCopyType::Incremental;
    c.diffCount = type == TCopyType::Differential && !secondScheduleOn;
    c.diffDelete = type == TCopyType::Differential;
    return c;
}
