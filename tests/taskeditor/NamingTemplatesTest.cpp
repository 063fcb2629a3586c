#include "support/QtPrinters.h"
#include "taskeditor/NamingTemplates.h"

#include <gtest/gtest.h>

TEST(NamingTemplates, TheListFromTheTaskName)
{
    ASSERT_EQ(BackupNamingTemplates().size(), 19);
    EXPECT_EQ(BackupNamingTemplates()[0], QString());
    EXPECT_EQ(BackupNamingTemplates()[1], QStringLiteral("[YYYY]-[MM]-[DD] [hh]-[mm]"));
    EXPECT_EQ(BackupNamingTemplates()[18], QStringLiteral("[YYYY]-[MM]-[DD] ([DayOfWeek])"));

    const TNamingList fresh = RebuildNamingTemplates(QString(), -1, QStringLiteral(" My Task "), true, QString());
    EXPECT_EQ(fresh.items[0], QStringLiteral("My_Task"));
    EXPECT_EQ(fresh.items[1], QStringLiteral("My_Task_[YYYY]-[MM]-[DD] [hh]-[mm]"));
    EXPECT_EQ(fresh.selected, 1);
    EXPECT_EQ(RebuildNamingTemplates(QString(), -1, QString(), true, QString()).items[0], QStringLiteral("Task"));
}

TEST(NamingTemplates, RebuildKeepsRenamesAndMendsThePrefix)
{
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
        const TNamingList l = RebuildNamingTemplates(QString::fromUtf8(c.oldText), c.oldIndex, QString::fromUtf8(c.name),
                                                     c.isNew, QString::fromUtf8(c.oldName));
        EXPECT_EQ(l.items[1], QString::fromUtf8(c.item1)) << c.oldText;
        EXPECT_EQ(l.selected, c.selected) << c.oldText;
        EXPECT_EQ(l.freeText, QString::fromUtf8(c.freeText)) << c.oldText;
    }
    EXPECT_EQ(RebuildNamingTemplates(QString(), -1, QStringLiteral("It's: mine?"), true, QString()).items[0],
              QStringLiteral("It_s__mine_"));
}

TEST(NamingTemplates, LeavingTheNameFieldAndCopyTypes)
{
    const QString tpl = QStringLiteral("Old_[YYYY]-[MM]");
    EXPECT_EQ(TemplateAfterNameLeft(false, tpl, QStringLiteral("Old"), QStringLiteral("New one")),
              QStringLiteral("New_one_[YYYY]-[MM]"));
    EXPECT_EQ(TemplateAfterNameLeft(true, tpl, QStringLiteral("Old"), QStringLiteral("New")), tpl);
    EXPECT_EQ(TemplateAfterNameLeft(false, QStringLiteral("X_[YYYY]"), QStringLiteral("Old"), QStringLiteral("New")),
              QStringLiteral("X_[YYYY]"));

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
