// The data module's commands on widgets: the window place applied to a
// real window, the language menu's marks, the balloon, the header menu of
// a list, and the report window prepared without being shown.
#include "support/CatalogueBuilder.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"

#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "main/DMCommands.h"
#include "ui/Balloon.h"
#include "ui/HeaderPopup.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Runs the data module's commands on real widgets with a fresh catalogue for each test. SetUp
// makes the catalogue, publishes its connection through GV and loads the parameters, in that
// order, since the commands reach the stored settings through these globals. Message boxes are
// answered with OK and kept in a list, so a test can check both that a box came and what it said.
// TearDown withdraws the handler and the global connection before the members they refer to are
// destroyed.
class DMCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        GV.cnSQLite = cn_.get();
        LoadParams(cn_.get());
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes_ << r;
            return BoxAnswer{kBoxResultOk};
        });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        GV.cnSQLite = nullptr;
        ClearParams();
    }
    // Reloads the parameters from the catalogue before reading, so the checks see what was really
    // written and not a value left in memory.
    QString stored(const char *name) const
    {
        LoadParams(cn_.get());
        return GetParam(QLatin1String(name), QString());
    }

    TestDir dir_;
    // Declared after the folder it is built on; members are built in this order and destroyed in
    // reverse.
    TestInstallation installation_{dir_};
    std::unique_ptr<TSQLiteConnection> cn_;
    QList<BoxRequest> boxes_;
};

} // namespace

TEST_F(DMCommandsTest, TheWindowPlaceIsStoredAndAppliedAgain)
{
    QMainWindow window;
    window.setGeometry(60, 50, 640, 480);
    window.show();
    // The geometry is read once the window is on screen, because a window manager may still move
    // it while it is being shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    MainFormSavePos(&window);
    // The position is taken from the window itself, as the platform may not honour the requested
    // 60, 50; the size is expected exactly.
    EXPECT_EQ(stored("MainForm_NormalState"), QStringLiteral("top=%1#left=%2#width=640#height=480")
                                                  .arg(window.geometry().top())
                                                  .arg(window.geometry().left()));
    QMainWindow next;
    MainFormRestorePos(&next);
    EXPECT_EQ(next.geometry().size(), QSize(640, 480));
    EXPECT_EQ(next.windowState(), Qt::WindowNoState);

    // The older form, and an empty value: maximised.
    QString error;
    // The older form stores edges instead of a size. With left=20 and right=720 the width is 700,
    // and with top=10 and bottom=510 the height is 500.
    SetParam(cn_.get(), QStringLiteral("MainForm_NormalState"), QStringLiteral("top=10#left=20#right=720#bottom=510"),
             true, error);
    MainFormRestorePos(&next);
    EXPECT_EQ(next.geometry(), QRect(20, 10, 700, 500));
    window.showMaximized();
    MainFormSavePos(&window);
    // A maximised window is stored as an empty value, which the restore below reads back as
    // maximised.
    EXPECT_EQ(stored("MainForm_NormalState"), QString());
    MainFormRestorePos(&next);
    EXPECT_TRUE(next.windowState() & Qt::WindowMaximized);
}

TEST_F(DMCommandsTest, ChoosingALanguageMovesTheMarkAndStoresItAtOnce)
{
    QMenu menu;
    QAction *ru = menu.addAction(QStringLiteral("Русский"));
    ru->setObjectName(QStringLiteral("ItemLangRU"));
    QAction *en = menu.addAction(QStringLiteral("English"));
    en->setObjectName(QStringLiteral("ItemLangEN"));
    // Setting the initial mark must not count as a choice by the user: no box appears here, while
    // the trigger below brings one.
    SelectLanguageInMenu(QStringLiteral("ru"), &menu, true);
    EXPECT_TRUE(ru->isChecked());
    EXPECT_FALSE(en->isChecked());
    EXPECT_TRUE(boxes_.isEmpty());

    // The test connects nothing to the action itself, so the reaction to this trigger was attached
    // by SelectLanguageInMenu.
    en->trigger();
    EXPECT_FALSE(ru->isChecked());
    EXPECT_TRUE(en->isChecked());
    // The mark is the menu's check mark, not a part of the caption.
    EXPECT_EQ(ru->text(), QStringLiteral("Русский"));
    EXPECT_EQ(en->text(), QStringLiteral("English"));
    EXPECT_EQ(stored("Lang"), QStringLiteral("en"));
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("[1143]Язык"));
    EXPECT_TRUE(boxes_[0].text.startsWith(QStringLiteral("[4]")));
    EXPECT_TRUE(boxes_[0].text.contains(QStringLiteral("\r\n[1170]")));
}

TEST_F(DMCommandsTest, TheBalloonShowsBesideItsControlAndAClickClosesIt)
{
    QWidget window;
    window.setGeometry(50, 50, 400, 300);
    QLabel control(QStringLiteral("Control"), &window);
    control.setGeometry(20, 20, 80, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TBalloon balloon;
    int clicks = 0;
    QObject::connect(&balloon, &TBalloon::clicked, [&clicks] { ++clicks; });
    balloon.ActivateHint(&control, QStringLiteral("Header"), QStringLiteral("Text"), TBalloon::Info, 50000);
    EXPECT_TRUE(balloon.isVisible());
    // The bottom left corner of the control in screen coordinates. The balloon must share its x
    // and start no higher than that y.
    const QPoint below = control.mapToGlobal(QPoint(0, control.height()));
    EXPECT_EQ(balloon.pos().x(), below.x());
    EXPECT_GT(balloon.pos().y(), below.y() - 1);
    SaveTestShot(&balloon, QStringLiteral("Balloon"));
    QTest::mouseClick(&balloon, Qt::LeftButton);
    // One click both emits the signal and hides the balloon, long before the 50000 ms run out.
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(balloon.isVisible());
    // Now the time limit does the closing: after 30 ms the balloon must vanish without a click.
    balloon.ActivateHint(&control, QStringLiteral("H"), QStringLiteral("T"), TBalloon::None, 30);
    QTRY_VERIFY(!balloon.isVisible());
}

TEST_F(DMCommandsTest, TheHeaderMenuCannotHideTheFirstColumn)
{
    QStandardItemModel model(1, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date")});
    QTreeView tree;
    tree.setModel(&model);
    // Hidden before the menu is built, so that its third item has to start unchecked.
    tree.setColumnHidden(2, true);
    std::unique_ptr<QMenu> menu(VTHeaderPopupMenu(&tree, nullptr));
    const QList<QAction *> items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    // The first column's item is disabled, which keeps at least one column in view.
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_TRUE(items[1]->isEnabled() && items[1]->isChecked());
    EXPECT_FALSE(items[2]->isChecked());
    // Unchecking the item hides the column at once, without the menu ever being opened.
    items[1]->toggle();
    EXPECT_TRUE(tree.isColumnHidden(1));
}

TEST_F(DMCommandsTest, AReportLeftHiddenKeepsItsRestartBox)
{
    TErrorReportRequest request;
    request.caption = QStringLiteral("[502]Caption");
    request.memo = QStringLiteral("memo");
    // The box follows the stored setting, not a built-in tick.
    EXPECT_FALSE(ShowErrorReport(request));
    // The same request with restart set now returns true, so the result follows the box even
    // though the window was never shown.
    request.restart = true;
    EXPECT_TRUE(ShowErrorReport(request));
}
