/*
 * Checks the titles, texts and enabled states of the schedule page for a main schedule and an
 * optional second one. Inputs go through SchedulePageLayout, and its texts are compared with the
 * display text of the same code or, where the second schedule isn't set, with ShowScheduleText,
 * whose wording the first test pins down.
 */
#include "support/QtPrinters.h"
#include "taskeditor/SchedulePageRules.h"
#include "taskeditor/TaskRecordFixtures.h"

#include "foundation/display/ScheduleDisplay.h"
#include "foundation/text/QKError.h"

#include <gtest/gtest.h>

TEST(SchedulePageRules, TheSummaryOfASecondScheduleNotSet)
{
    // A full copy gets the bare text; the count of 8 is ignored.
    EXPECT_EQ(ShowScheduleText(false, bkFull, 8, false), QStringLiteral("[36]<не задано>"));
    // A first argument of true adds that the main schedule applies. The count follows for
    // differential and incremental copies either way.
    EXPECT_EQ(ShowScheduleText(true, bkDifferential, 5, false),
              QStringLiteral("[36]<не задано>. [854]Действует общее расписание. [32]Количество разностных копий между полными: 5"));
    EXPECT_EQ(ShowScheduleText(false, bkIncremental, 12, false),
              QStringLiteral("[36]<не задано>. [22]Количество добавочных копий между полными: 12"));
    // With true as the last argument the call throws instead of returning a text.
    EXPECT_THROW(ShowScheduleText(true, bkIncremental, 12, true), EAssertionFailed);
}

TEST(SchedulePageRules, TitlesAndTextsFollowTheCopyTypeAndTheSecondScheduleBox)
{
    const QString daily = PackScheduleCode(taskfixtures::daily("21:00"), true);
    const QString noon = PackScheduleCode(taskfixtures::daily("12:00"), false);
    const struct {
        quint8 type;
        bool ticked;
        // Serves as a flag only: any non-empty value puts the noon schedule in as the second code.
        const char *smallCode;
        bool offered, enabled;
        // The main title speaks of full copies only when the second schedule is both offered and
        // ticked; a full copy with the tick set keeps the plain title. A null second title means
        // it isn't checked.
        const char *mainTitle, *smallTitle;
    } cases[] = {
        {bkFull, true, "", false, false, "[589]Расписание", nullptr},
        {bkSync, false, "", false, false, "[589]Расписание", nullptr},
        {bkDifferential, false, "", true, false, "[589]Расписание", "[858]Расписание для разностных копий"},
        {bkDifferential, true, "x", true, true, "[856]Расписание для полных копий", "[858]Расписание для разностных копий"},
        {bkIncremental, true, "", true, true, "[856]Расписание для полных копий", "[857]Расписание для добавочных копий"},
    };
    for (const auto &c : cases) {
        TSchedulePageInput in;
        in.BackupType = c.type;
        in.ScheduleOn = true;
        in.SmallTicked = c.ticked;
        in.MainCode = daily;
        in.SmallCode = *c.smallCode ? noon : QString();
        in.QuotaSmall = 3;
        const TSchedulePageLayout out = SchedulePageLayout(in);
        EXPECT_EQ(out.SmallOffered, c.offered) << int(c.type) << c.ticked;
        EXPECT_EQ(out.SmallEnabled, c.enabled) << int(c.type) << c.ticked;
        EXPECT_EQ(out.MainTitle, QString::fromUtf8(c.mainTitle)) << int(c.type) << c.ticked;
        if (c.smallTitle)
            EXPECT_EQ(out.SmallTitle, QString::fromUtf8(c.smallTitle));
        EXPECT_EQ(out.MainText, GetRaspisString_Display(daily));
        // A second schedule that isn't offered has an empty text. An offered one without a code
        // shows the not-set text with the count of 3, even while its box is unticked.
        if (!c.offered)
            EXPECT_EQ(out.SmallText, QString());
        else if (*c.smallCode)
            EXPECT_EQ(out.SmallText, GetRaspisString_Display(noon));
        else
            EXPECT_EQ(out.SmallText, ShowScheduleText(true, c.type, 3, false));
    }
    TSchedulePageInput none;
    EXPECT_EQ(SchedulePageLayout(none).MainText, QStringLiteral("[36]<не задано>"));
}
