// The window place text at several dpi and from the older form, the screen
// size kept once per change, the information box, the console's prompt and
// the version-history page.
#include "support/CatalogueFixture.h"

#include "support/RecordedCalls.h"

#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "catalogue/startup/SmallCommands.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/system/Launch.h"

namespace {

// Checks small startup commands by their visible results: returned texts, stored parameters, trace
// lines, message boxes and started programs. The fixture answers each box with answer_ and keeps
// the request in boxes_, so a test sets answer_ before the call and reads boxes_ after it.
// Programs are started through a recording program, whose calls are read back from a file.
class SmallCommandsTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        QString error;
        SetParam(cn_.get(), QStringLiteral("Lang"), QStringLiteral("en"), true, error);
        // The handler reads answer_ at the time of each box, so a test can change it between
        // calls. It holds this, so TearDown has to remove it before the fixture goes.
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes_ << r;
            BoxAnswer a{answer_.result, answer_.inputText};
            return a;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        LaunchProgramsRef() = {};
        CatalogueTest::TearDown();
    }
    QList<BoxRequest> boxes_;
    BoxAnswer answer_{kBoxResultOk};
};

} // namespace

TEST_F(SmallCommandsTest, TheWindowPlaceRoundTripsAtEveryDpiAndReadsTheOlderForm)
{
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        const QRect at96(40, 30, 800, 600);
        // At 144 dpi the factor is 1.5, so 40, 30, 800, 600 become 60, 45, 1200, 900. The numbers
        // divide evenly, so the integer arithmetic loses nothing on the way back.
        const QRect onScreen(at96.left() * dpi / 96, at96.top() * dpi / 96, at96.width() * dpi / 96,
                             at96.height() * dpi / 96);
        // The text holds 96 dpi units, so it is the same for both screens.
        const QString text = MainFormNormalStateText(onScreen, true, dpi);
        EXPECT_EQ(text, QStringLiteral("top=30#left=40#width=800#height=600"));
        const TWindowPlace place = ParseMainFormNormalState(text, dpi);
        EXPECT_FALSE(place.maximised);
        EXPECT_EQ(QRect(*place.left, *place.top, *place.width, *place.height), onScreen);
    }
    // Not in the normal state: empty, which reads back maximised.
    EXPECT_EQ(MainFormNormalStateText(QRect(0, 0, 10, 10), false, 96), QString());
    EXPECT_TRUE(ParseMainFormNormalState(QString(), 144).maximised);

    // The older form: width and height from right and bottom.
    TWindowPlace old = ParseMainFormNormalState(QStringLiteral("top=20#left=10#right=810#bottom=620"), 144);
    // Width is 810 - 10 = 800 and height 620 - 20 = 600; scaling from 96 to 144 dpi then gives
    // 1200 and 900, with the corner at 15, 30.
    EXPECT_EQ(QRect(*old.left, *old.top, *old.width, *old.height), QRect(15, 30, 1200, 900));

    // A damaged text applies the parts that read as numbers.
    const TWindowPlace damaged = ParseMainFormNormalState(QStringLiteral("top=x#left=12#width=500"), 96);
    EXPECT_FALSE(damaged.maximised);
    EXPECT_EQ(damaged.left, 12);
    // "x" is no number, so top is dropped. The width reads well but is dropped too, as it comes
    // without a height.
    EXPECT_FALSE(damaged.top || damaged.width || damaged.height);
}

TEST_F(SmallCommandsTest, AChangedScreenSizeIsStoredOnceAndClosesTheAlert)
{
    QSize screen(1920, 1080);
    TDMHooks hooks;
    hooks.screenSize = [&screen] { return screen; };
    hooks.pixelsPerInch = [] { return 120; };
    TDM dm(hooks);
    int closed = 0;
    auto close = [&closed] { ++closed; };
    dm.WMDisplayChange(close);
    EXPECT_EQ(GetParam(QStringLiteral("screen"), QString()), QStringLiteral("1920x1080"));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(trace().contains(
        QLatin1String("WM_DISPLAYCHANGE: Screen resolution has changed to 1920 x 1080, Screen.PixelsPerInch: 120")));
    // Emptied so that any line written by the second call would show; with the size unchanged it
    // must neither trace nor close the alert.
    clearTrace();
    dm.WMDisplayChange(close);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(trace().isEmpty()) << trace().toStdString();
}

TEST_F(SmallCommandsTest, TheInfoBoxAndTheHistoryPage)
{
    const QString text = ProgramInfoText();
    EXPECT_TRUE(text.startsWith(QLatin1String("MemoryUsed: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[404]Дата модификации (VarnokBackup.exe): ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n\r\n") + GV.WorkPath + QStringLiteral("VarnokBackup.tid, ")))
        << text.toStdString();

    const QString record = dir_.file(QStringLiteral("calls.rec"));
    // A started program gets its environment at the start, so the recorder's variables must be set
    // before the click.
    qputenv("VARNOK_RECORD_FILE", record.toUtf8());
    qputenv("VARNOK_RECORD_ACTION", "record");
    LaunchProgramsRef().desktopOpener = RecordArgsProgram();
    // The page name takes the edition in lower case, "Smt" giving "smt". GV is global, so the
    // edition is cleared right after the click.
    GV.Edition = QStringLiteral("Smt");
    TDM dm;
    dm.ItemHistoryClick();
    GV.Edition.clear();
    const QList<QStringList> calls = WaitForRecordedCalls(record, 1);
    qunsetenv("VARNOK_RECORD_FILE");
    qunsetenv("VARNOK_RECORD_ACTION");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].value(0).endsWith(QLatin1String("/ru/backup-history-smt.html"))) << calls[0].value(0).toStdString();
}

TEST_F(SmallCommandsTest, OnlyTheRightConsoleWordOpensIt)
{
    // The word must match exactly, case included, and a cancelled box refuses even the right word.
    const struct {
        int result;
        const char *word;
        bool expected;
    } cases[] = {{kBoxResultOk, "vexlomar", true},
                 {kBoxResultOk, "Vexlomar", false},
                 {kBoxResultOk, "", false},
                 {kBoxResultCancel, "vexlomar", false}};
    for (const auto &c : cases) {
        answer_ = BoxAnswer{c.result, QLatin1String(c.word)};
        boxes_.clear();
        EXPECT_EQ(AskDebugSQLAccess(), c.expected) << c.word << c.result;
        // A wrong word is not asked for again: one call shows one box.
        ASSERT_EQ(boxes_.size(), 1);
        EXPECT_EQ(boxes_[0].caption, QStringLiteral("DebugSQL"));
        EXPECT_TRUE(boxes_[0].password);
        EXPECT_EQ(boxes_[0].prompt, QStringLiteral("[263]Введите пароль"));
    }
}
