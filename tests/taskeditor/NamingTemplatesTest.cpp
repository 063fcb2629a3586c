/*
 * Pins how the task editor names backups: the fixed list of date templates, how a task name
 * becomes the prefix in front of them, and how that prefix follows a rename. Rebuilding the list
 * and leaving the name field obey the same rule, so a prefix that does not belong to the old name
 * survives. Further tests cover which controls a copy type gets, the example name rendered for a
 * fixed moment, and the suffixes offered for differential and incremental copies. The calls get
 * their input as arguments and are judged by what they return, so the tests share no fixture.
 */
#include "foundation/stored/CatalogueCodes.h"
#include "support/QtPrinters.h"
#include "taskeditor/NamingTemplates.h"

#include <gtest/gtest.h>

TEST(NamingTemplates, TheListFromTheTaskName)
{
    // Checked with ASSERT because the next lines index up to 18, the last of the 19 entries.
    ASSERT_EQ(BackupNamingTemplates().size(), 19);
    EXPECT_EQ(BackupNamingTemplates()[0], QString());
    EXPECT_EQ(BackupNamingTemplates()[1], QStringLiteral("[YYYY]-[MM]-[DD] [hh]-[mm]"));
    EXPECT_EQ(BackupNamingTemplates()[18], QStringLiteral("[YYYY]-[MM]-[DD] ([DayOfWeek])"));

    // A new task with no earlier text gets its prefix from the name: outer blanks are trimmed and
    // the inner one becomes an underscore. Entry 0 has an empty template and so is the bare
    // prefix, while entry 1 joins prefix and template with an underscore. The index -1 passed in
    // comes back as 1, the date and time template.
    const TNamingList fresh = RebuildNamingTemplates(QString(), -1, QStringLiteral(" My Task "), true, QString());
    EXPECT_EQ(fresh.items[0], QStringLiteral("My_Task"));
    EXPECT_EQ(fresh.items[1], QStringLiteral("My_Task_[YYYY]-[MM]-[DD] [hh]-[mm]"));
    EXPECT_EQ(fresh.selected, 1);
    // An empty name still needs a prefix, so Task takes its place.
    EXPECT_EQ(RebuildNamingTemplates(QString(), -1, QString(), true, QString()).items[0], QStringLiteral("Task"));
}

TEST(NamingTemplates, RebuildKeepsRenamesAndMendsThePrefix)
{
    // Index -1 marks a text that is not from the list. It comes back in freeText with its own date
    // part, and only the prefix is exchanged, so A_[YY][MM][DD]_[hh][mm] becomes
    // B_[YY][MM][DD]_[hh][mm]. With an index from the list the selection stays and freeText is
    // empty.
    const struct {
        const char *oldText;
        int oldIndex;
        const char *name, *oldName;
        bool isNew;
        const char *item1;
        int selected;
        const char *freeText;
    } cases[] = {
        // Renaming A to B carries the date template over.
        {"A_[YYYY]-[MM]-[DD] [hh]-[mm]", 1, "B", "A", false, "B_[YYYY]-[MM]-[DD] [hh]-[mm]", 1, ""},
        {"A_[YY][MM][DD]_[hh][mm]", -1, "B", "A", false, "B_[YYYY]-[MM]-[DD] [hh]-[mm]", -1, "B_[YY][MM][DD]_[hh][mm]"},
        // A template of another prefix stays.
        {"Copy_[YYYY]", -1, "B", "A", false, "Copy_[YYYY]-[MM]-[DD] [hh]-[mm]", -1, "Copy_[YYYY]"},
        // No "[" in it: the whole text becomes the prefix.
        {"Plain", -1, "A", "A", false, "Plain_[YYYY]-[MM]-[DD] [hh]-[mm]", -1, "Plain"},
        // Characters a file name cannot hold never reach the prefix.
        {"a:b?'c_[YYYY]", 2, "A", "A", false, "a_b__c_[YYYY]-[MM]-[DD] [hh]-[mm]", 2, ""},
    };
    for (const auto &c : cases) {
        // The call takes isNew before the old name, unlike the order of the row's fields.
        const TNamingList l = RebuildNamingTemplates(QString::fromUtf8(c.oldText), c.oldIndex, QString::fromUtf8(c.name),
                                                     c.isNew, QString::fromUtf8(c.oldName));
        EXPECT_EQ(l.items[1], QString::fromUtf8(c.item1)) << c.oldText;
        EXPECT_EQ(l.selected, c.selected) << c.oldText;
        EXPECT_EQ(l.freeText, QString::fromUtf8(c.freeText)) << c.oldText;
    }
    // Apostrophe, colon, blank and question mark each turn into one underscore and neighbours are
    // not merged, so the colon and blank after the s give two.
    EXPECT_EQ(RebuildNamingTemplates(QString(), -1, QStringLiteral("It's: mine?"), true, QString()).items[0],
              QStringLiteral("It_s__mine_"));
}

TEST(NamingTemplates, LeavingTheNameFieldAndCopyTypes)
{
    // With false as first argument the prefix Old gives way to the cleaned new name, New_one; with
    // true the template is left alone. X is not the old name, so that template is kept even with
    // false.
    const QString tpl = QStringLiteral("Old_[YYYY]-[MM]");
    EXPECT_EQ(TemplateAfterNameLeft(false, tpl, QStringLiteral("Old"), QStringLiteral("New one")),
              QStringLiteral("New_one_[YYYY]-[MM]"));
    EXPECT_EQ(TemplateAfterNameLeft(true, tpl, QStringLiteral("Old"), QStringLiteral("New")), tpl);
    EXPECT_EQ(TemplateAfterNameLeft(false, QStringLiteral("X_[YYYY]"), QStringLiteral("Old"), QStringLiteral("New")),
              QStringLiteral("X_[YYYY]"));

    // With second set, the incremental and differential types each lose one of their two controls
    // and keep the other.
    const struct {
        TCopyType type;
        bool second;
        TCopyTypeControls want;
    } cases[] = {
        {TCopyType::Full, false, {true, false, false, false, false}},
        {TCopyType::Incremental, false, {false, true, true, false, false}},
        {TCopyType::Incremental, true, {false, false, true, false, false}},
        {TCopyType::Differential, false, {false, false, false, true, true}},
        {TCopyType::Differential, true, {false, false, false, false, true}},
    };
    for (const auto &c : cases) {
        const TCopyTypeControls got = CopyTypeControls(c.type, c.second);
        EXPECT_EQ(got.createIfUnchanged, c.want.createIfUnchanged) << int(c.type) << c.second;
        EXPECT_EQ(got.incCount, c.want.incCount) << int(c.type) << c.second;
        EXPECT_EQ(got.incDelete, c.want.incDelete) << int(c.type) << c.second;
        EXPECT_EQ(got.diffCount, c.want.diffCount) << int(c.type) << c.second;
        EXPECT_EQ(got.diffDelete, c.want.diffDelete) << int(c.type) << c.second;
    }
}

TEST(NamingTemplates, ExampleNameAndSuffixChoice)
{
    // One-digit month, day and minute make the zero padding visible: 03, 05 and 07.
    const TDateTime at = EncodeDateTime(2026, 3, 5, 14, 7);
    // The kind decides between folder and archive wording and supplies the ending, unless ext
    // gives one: bak replaces 7z. A synchronisation or an empty template yields no example.
    const struct {
        bool sync;
        const char *templ;
        int kind;
        const char *ext, *want;
    } cases[] = {
        {false, "Docs_[YYYY]-[MM]-[DD] [hh]-[mm]", akPlainCopy, "", "[1137]Пример: [405]Папка \"Docs_2026-03-05 14-07\""},
        {false, "Docs_[YYYY]-[MM]-[DD] [hh]-[mm]", akZip, "", "[1137]Пример: [1138]Архив \"Docs_2026-03-05 14-07.zip\""},
        {false, "Docs_[YYYY]-[MM]-[DD] [hh]-[mm]", ak7z, "", "[1137]Пример: [1138]Архив \"Docs_2026-03-05 14-07.7z\""},
        {false, "Docs_[YYYY]-[MM]-[DD] [hh]-[mm]", ak7z, "bak", "[1137]Пример: [1138]Архив \"Docs_2026-03-05 14-07.bak\""},
        {true, "Docs_[YYYY]-[MM]-[DD] [hh]-[mm]", akZip, "", ""},
        {false, "", akZip, "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BackupNameExample(c.sync, QString::fromUtf8(c.templ), c.kind, QString::fromUtf8(c.ext), at),
                  QString::fromUtf8(c.want))
            << c.want;

    EXPECT_FALSE(AppendToTemplateChoice(bkFull, true).visible);
    const TAppendChoice diff = AppendToTemplateChoice(bkDifferential, true);
    EXPECT_TRUE(diff.visible);
    EXPECT_TRUE(diff.caption.startsWith(QStringLiteral("[1014]")));
    // Stops on a short list, since items[3] is read below.
    ASSERT_EQ(diff.items.size(), 4);
    EXPECT_EQ(diff.items.mid(0, 3), (QStringList{QString(), QStringLiteral(" (diff)"), QStringLiteral(" (differential)")}));
    EXPECT_TRUE(diff.items[3].startsWith(QStringLiteral(" [1013]")));
    // With true the last entry, index 3, is preselected; the incremental call with false gets -1,
    // no preselection.
    EXPECT_EQ(diff.preselect, 3);
    const TAppendChoice inc = AppendToTemplateChoice(bkIncremental, false);
    EXPECT_TRUE(inc.caption.startsWith(QStringLiteral("[769]")));
    EXPECT_EQ(inc.items[1], QStringLiteral(" (inc)"));
    EXPECT_EQ(inc.items[2], QStringLiteral(" (incremental)"));
    EXPECT_EQ(inc.preselect, -1);
}
