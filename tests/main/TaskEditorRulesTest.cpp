// The main window's decisions around the task editor and the tray, without
// a window: the group box, the group of a new task, the limit on full
// copies, the configure-service hint, the tray click and the tray menu.
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "main/TaskEditorRules.h"
#include "main/TrayRules.h"
#include "support/QtPrinters.h"
#include "support/TextLiterals.h"

#include <gtest/gtest.h>

namespace {

// Checks decision functions on values built in memory, mostly as tables of inputs and expected
// results. This helper makes the tasks: type 0 serves as a group and type 1 as a task, a parent of
// -1 means no group, and an empty schedule text leaves the task unscheduled. The tests share no
// state, so they can run in any order.
TTask editorRulesNode(int id, int type, const char *name, int parent = -1, const QString &schedule = QString())
{
    TTask t;
    t.id = id;
    t.TaskType = quint8(type);
    t.name = u8(name);
    t.parent_id = parent;
    t.IsScheduled = !schedule.isEmpty();
    t.RaspisString = schedule;
    return t;
}

} // namespace

TEST(TaskEditorRules, GroupBoxListsNoneThenTheGroupsWithTheirSchedules)
{
    // "Loose" has type 1 and is left out, so two groups and the leading none entry make three
    // items.
    const QList<TGroupComboItem> items = GroupComboItems(
        {editorRulesNode(3, 0, "Office", -1, QStringLiteral("Daily at 12:00")), editorRulesNode(4, 1, "Loose"),
         editorRulesNode(5, 0, "Home")});
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].text, Tr(QStringLiteral("[803]<Нет>")));
    EXPECT_EQ(items[0].id, -1);
    EXPECT_EQ(items[1].text, QStringLiteral("Office (Daily at 12:00)"));
    EXPECT_EQ(items[1].id, 3);
    // "Home" has no schedule, so the brackets hold the translated "not set" wording instead of
    // staying empty.
    EXPECT_EQ(items[2].text, QStringLiteral("Home (") + Tr(QStringLiteral("[589]Расписание")) + QLatin1Char(' ')
                                 + Tr(QStringLiteral("[36]<не задано>")) + QLatin1Char(')'));
    EXPECT_EQ(items[2].id, 5);
}

TEST(TaskEditorRules, NewTaskGoesToTheFocusedGroupOrTheFocusedTasksGroup)
{
    const TTask group = editorRulesNode(3, 0, "Office");
    const TTask inGroup = editorRulesNode(7, 1, "Mail", 3);
    const TTask loose = editorRulesNode(8, 1, "Loose");
    EXPECT_EQ(NewTaskGroupId(nullptr), -1);
    EXPECT_EQ(NewTaskGroupId(&group), 3);
    // The focused task has id 7 and parent 3; the new task becomes its sibling, so the answer is 3
    // and not 7.
    EXPECT_EQ(NewTaskGroupId(&inGroup), 3);
    EXPECT_EQ(NewTaskGroupId(&loose), -1);
}

TEST(TaskEditorRules, CountLimitNeedsDeletingAndTheCountQuota)
{
    struct Case {
        const char *quota;
        int limit;
    };
    // The first number of QuotaCount switches the quota and the second is the limit: "1,5" gives
    // 5, but "0,5" gives -1, as does switched-off deleting or an empty text.
    const Case cases[] = {
        {"DeleteOldBackups=1#Alg=3#QuotaCount=1,5#QuotaPeriod=0,30#QuotaSize=0,2", 5},
        {"DeleteOldBackups=0#Alg=3#QuotaCount=1,5#QuotaPeriod=0,30#QuotaSize=0,2", -1},
        {"DeleteOldBackups=1#Alg=3#QuotaCount=0,5#QuotaPeriod=1,30#QuotaSize=0,2", -1},
        {"", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CountLimitOf(u8(c.quota)), c.limit) << c.quota;
    // A limit that is not a number throws, so damaged text is not mistaken for "no limit".
    EXPECT_ANY_THROW(CountLimitOf(QStringLiteral("DeleteOldBackups=1#Alg=3#QuotaCount=1,x")));
}

TEST(TaskEditorRules, OnlyALoweredOrNewLimitGoesOn)
{
    struct Case {
        int oldLimit, newLimit;
        bool stops;
    };
    // Here -1 means no limit, so a plain comparison would not do: -1 to 2 goes on although 2 is
    // greater, and 5 to -1 stops although -1 is smaller.
    const Case cases[] = {
        {5, 2, false}, {-1, 2, false}, {5, 5, true}, {2, 5, true}, {5, -1, true}, {-1, -1, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CountLimitStops(c.oldLimit, c.newLimit), c.stops) << c.oldLimit << " -> " << c.newLimit;
}

TEST(TaskEditorRules, ServiceHintFollowsOnlyTheFirstTaskOfALocalSystemService)
{
    const QString ls = QStringLiteral("LocalSystem");
    // Each refused call below differs from this one in a single argument, so each condition is
    // tested alone.
    EXPECT_TRUE(FirstTaskServiceHintDue(1, true, 1, ls));
    EXPECT_FALSE(FirstTaskServiceHintDue(2, true, 1, ls));
    EXPECT_FALSE(FirstTaskServiceHintDue(1, false, 1, ls));
    EXPECT_FALSE(FirstTaskServiceHintDue(1, true, 0, ls));
    EXPECT_FALSE(FirstTaskServiceHintDue(1, true, 1, QStringLiteral("backup")));

    const QString text = ServiceHintText(QStringLiteral("Varnok Backup Summit"));
    // A double line break separates the two paragraphs, while wrapping inserts single ones.
    const QStringList parts = text.split(QStringLiteral("\r\n\r\n"));
    ASSERT_EQ(parts.size(), 2) << text.toStdString();
    // Wrapping only turned blanks into line breaks.
    EXPECT_EQ(QString(parts[0]).replace(QStringLiteral("\r\n"), QStringLiteral(" ")),
              Format(Tr(QStringLiteral("[1159]Эта кнопка позволяет настроить службу %s, которая необходима для выполнения "
                                       "задания.")),
                     QStringLiteral("Varnok Backup Summit")));
    EXPECT_EQ(QString(parts[1]).replace(QStringLiteral("\r\n"), QStringLiteral(" ")),
              Tr(QStringLiteral("[1133]Под учетной записью root служба не видит сетевые папки, подключенные в сеансе "
                                "пользователя. Для доступа к сетевым папкам укажите учетную запись пользователя.")));
    // Every line is broken at the first blank from its 70th character on.
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // A word that crosses the 70th character stays whole, so a line may be longer than 70, but
        // no blank may follow in the part beyond.
        EXPECT_FALSE(line.left(70).contains(QLatin1String("\r")));
        EXPECT_FALSE(line.mid(70).contains(QLatin1Char(' '))) << line.toStdString();
    }
    // The paragraph gap accounts for two breaks, so more than three means that wrapping added at
    // least two.
    EXPECT_GT(text.count(QStringLiteral("\r\n")), 3);
}

TEST(TrayRules, ClickDecisionAndMenuEnabling)
{
    struct Click {
        bool left, loginOpen, busy;
        TrayClickStep step;
    };
    // Being busy blocks a left click, except while the login is open; other buttons do nothing in
    // either case.
    const Click clicks[] = {
        {false, false, false, TrayClickStep::Nothing},
        {false, true, false, TrayClickStep::Nothing},
        {true, false, false, TrayClickStep::ShowProgram},
        {true, false, true, TrayClickStep::Nothing},
        {true, true, true, TrayClickStep::ShowProgram},
    };
    for (const Click &c : clicks)
        EXPECT_EQ(TrayClickDecision(c.left, c.loginOpen, c.busy), c.step) << c.left << c.loginOpen << c.busy;

    EXPECT_TRUE(TrayClickShowsAlert(false, 4));
    EXPECT_FALSE(TrayClickShowsAlert(true, 4));
    EXPECT_FALSE(TrayClickShowsAlert(false, -1));

    struct Menu {
        bool alert;
        int running;
        bool process, cancel, pause;
    };
    // Cancel and pause depend on the running id alone, while showing the process also needs the
    // alert flag to be off.
    const Menu menus[] = {
        {false, -1, false, false, false},
        {false, 4, true, true, true},
        {true, 4, false, true, true},
    };
    for (const Menu &m : menus) {
        const TTrayMenuEnabling on = TrayMenuEnabling(m.alert, m.running);
        EXPECT_EQ(on.showProcess, m.process);
        EXPECT_EQ(on.cancel, m.cancel);
        EXPECT_EQ(on.pause, m.pause);
    }
}
