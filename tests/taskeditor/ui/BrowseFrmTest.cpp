// The source chooser driven through its widgets on test drives and shares
// of the connector table.
#include "foundation/shares/NetworkConnect.h"
#include "foundation/system/Launch.h"
#include "foundation/text/CommonStrings.h"
#include "support/BoxRecorder.h"
#include "support/ConnectableShare.h"
#include "support/DrivesFromTable.h"
#include "support/ModalDriver.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"
#include "taskeditor/ExpandButtonsRefresh.h"
#include "taskeditor/ui/BrowseFrm.h"
#include "taskeditor/ui/SourceTreeModel.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Drives the source chooser through its widgets on temporary folders that a table presents as
// drives and shares. The fixture builds the folders, and a test then sets the _in fields, calls
// Init, acts on the widgets and reads the dialog result and SourceDataMass_out. Expand buttons are
// decided by a separate thread and the count label is updated with a delay, so the tests let
// events run before they check either. Message boxes go to a recorder, which lets a test demand
// one particular box or none at all.
void touchBrowseFile(const QString &path)
{
    QFile f(path);
    // On failure ASSERT_TRUE leaves this function with a plain return, so the return type has to
    // stay void; the caller carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
}

// Reduces the result to its paths in their order, so that one comparison checks the number, order
// and content of the objects.
QStringList browsePaths(const TMassSourceData &objects)
{
    QStringList paths;
    for (const TSourceData &o : objects)
        paths << o.FullPath;
    return paths;
}

// The top-level rows' names and the path of the view's current node.
QStringList rowNames(QTreeView *view, const QModelIndex &parent = QModelIndex())
{
    // Only rows the model already reports are read. Nothing is fetched here, so a folder has to be
    // listed before its children show up.
    QStringList names;
    for (int r = 0; r < view->model()->rowCount(parent); ++r)
        names << view->model()->index(r, 0, parent).data().toString();
    return names;
}

// Without a current node the index is invalid and the result is an empty string.
QString currentPath(QTreeView *view)
{
    return view->currentIndex().data(TSourceTreeModel::PathRole).toString();
}

QModelIndex childNamed(QTreeView *view, const QModelIndex &parent, const QString &name)
{
    // A missing name gives -1 and so an invalid index. Qt models take that for the root, so a
    // misspelt name passed on to hasChildren asks about the whole tree.
    const int row = int(rowNames(view, parent).indexOf(name));
    return row < 0 ? QModelIndex() : view->model()->index(row, 0, parent);
}

// Members are built in order and destroyed in reverse: dir_ comes first because install_ is made
// from it and the share serves a folder inside it.
class BrowseFormOnTestDrives : public ::testing::Test {
protected:
    void SetUp() override
    {
        TranslateCommonStrings();
        // mkpath creates missing parents too, so this call also makes D, Docs and Deep. Deep gets
        // a subfolder while OnlyFiles gets just a file, which is the difference the expand buttons
        // have to show.
        QDir().mkpath(dir_.file(QStringLiteral("D/Docs/Deep/Deeper")));
        QDir().mkpath(dir_.file(QStringLiteral("D/Docs/OnlyFiles")));
        QDir().mkpath(dir_.file(QStringLiteral("D/.cache")));
        QDir().mkpath(dir_.file(QStringLiteral("E/Photos")));
        touchBrowseFile(dir_.file(QStringLiteral("D/Docs/OnlyFiles/a.txt")));
        touchBrowseFile(dir_.file(QStringLiteral("D/Docs/notes.txt")));
        // The local folder that stands behind network drive N in the table.
        QDir().mkpath(dir_.file(QStringLiteral("N")));
        QDir().mkpath(dir_.file(QStringLiteral("share/sub")));
        touchBrowseFile(dir_.file(QStringLiteral("share/report.txt")));
        // Built here and not with the members, because the shared folder has to exist first. Tests
        // must use this name and password to get in.
        share_.emplace(QStringLiteral("srv"), QStringLiteral("docs"), dir_.file(QStringLiteral("share")),
                       QStringLiteral("alice"), QStringLiteral("Pa55word"));
    }
    void TearDown() override { share_.reset(); }
    // D has a label, E has none, and N carries the UNC path \\srv\docs as an extra field, which
    // the network page shows when the drive is picked.
    QString table() const
    {
        return QStringLiteral("D=@D|WORK|fixed;E=@E||removable;N=%1|NAS|network|\\\\srv\\docs")
            .arg(dir_.file(QStringLiteral("N")));
    }
    // Lets events run until the condition holds (at most 5 s: a busy machine is slow).
    static void waitUntil(const std::function<bool()> &done)
    {
        // Running out of time is not reported here; the caller's next expectation fails instead.
        // The condition is tested before the first wait, so a condition that already holds costs
        // nothing.
        for (int i = 0; i < 500 && !done(); ++i)
            QTest::qWait(10);
    }
    // Lets the expand-button refresh finish, its results arrive and the counter timer fire.
    static void settle()
    {
        // The thread's end is not enough, since its results still have to be delivered and the
        // label's timer has to fire; ten timer delays leave room for both.
        waitUntil([] { return !TBrowseForm::RunningRefresh(); });
        QTest::qWait(10 * TBrowseForm::kCounterDelayMs);
    }

    TestDir dir_;
    TestInstallation install_{dir_};
    // Optional so that SetUp can choose the moment of creation and TearDown can end the share
    // while its folder still exists.
    std::optional<ConnectableShare> share_;
};

} // namespace

TEST_F(BrowseFormOnTestDrives, LocalTreeChecksCountsAndReturnsTheTopmostChecked)
{
    // The table and the recorder are declared before the form, so they are destroyed after it and
    // stay in force for its whole life.
    DrivesFromTable drives(dir_, table());
    BoxRecorder boxes;
    TBrowseForm f;
    f.CheckSupport_in = true;
    f.selectedPath_in = QStringLiteral("D:\\Docs\\Deep");
    // Set before Init, because the network page's title is expected to repeat this text.
    f.lblTitle->setText(QStringLiteral("Check files and folders"));
    f.Init();
    f.show();
    settle();

    // Disks without the network drive; the preselected path opened up to it.
    const QStringList disks = rowNames(f.vtLocal);
    // D is row 1 and E is row 2, and the checks below rely on those positions. The assertion also
    // guards the index on the next line.
    ASSERT_EQ(disks.size(), 3) << qPrintable(disks.join('|'));
    EXPECT_EQ(disks[1], "WORK (D:)");
    EXPECT_EQ(currentPath(f.vtLocal), "D:\\Docs\\Deep");
    EXPECT_EQ(f.lblTitleNetwork->text(), "Check files and folders");
    const QModelIndex d = f.vtLocal->model()->index(1, 0);
    EXPECT_EQ(rowNames(f.vtLocal, d), (QStringList{".cache", "Docs"}));
    const QModelIndex cache = childNamed(f.vtLocal, d, ".cache");
    // The hidden folder is listed like the others and differs only in its colour.
    EXPECT_EQ(cache.data(Qt::ForegroundRole).value<QColor>(), QColor(0x777777)) << "hidden items are grey";
    // The refresh gave the listed folders their expand buttons: Deep holds a folder, OnlyFiles files only.
    const QModelIndex docs = childNamed(f.vtLocal, d, "Docs");
    EXPECT_TRUE(f.vtLocal->model()->hasChildren(childNamed(f.vtLocal, docs, "Deep")));
    EXPECT_FALSE(f.vtLocal->model()->hasChildren(childNamed(f.vtLocal, docs, "OnlyFiles")));

    // Checking the disk and then a folder on it: the disk turns mixed and cannot be clicked.
    EXPECT_TRUE(f.vtLocal->model()->setData(d, Qt::Checked, Qt::CheckStateRole));
    // Accepted although the disk above it is already checked; the more precise choice takes over
    // from the disk.
    EXPECT_TRUE(f.vtLocal->model()->setData(docs, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(d.data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
    EXPECT_FALSE(f.vtLocal->model()->flags(d) & Qt::ItemIsUserCheckable);
    // The flag only keeps the view from offering the click, so the model has to refuse the change
    // by itself as well.
    EXPECT_FALSE(f.vtLocal->model()->setData(d, Qt::Unchecked, Qt::CheckStateRole));
    // The label follows the check marks after a delay, and its bold font shows that the new text
    // has arrived.
    waitUntil([&] { return f.lblCheckedLocal->font().bold(); });
    // The count is 1 because only Docs counts; the mixed disk does not.
    EXPECT_EQ(f.lblCheckedLocal->text(), "[870]Выбрано объектов: 1. [897]Для подтверждения выбора нажмите \"[810]OK\".");
    EXPECT_TRUE(f.lblCheckedLocal->font().bold());
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("BrowseForm")));

    // A disk pulled out after the listing: expanding it (the view lists it) shows nothing, its button goes.
    const QModelIndex e = f.vtLocal->model()->index(2, 0);
    EXPECT_TRUE(f.vtLocal->model()->hasChildren(e));
    // If the folder were still there, expanding would list Photos and the checks below would test
    // nothing about a missing disk.
    ASSERT_TRUE(dir_.removeTree(QStringLiteral("E")));
    // The view asks the model to fetch the rows on expanding, so the failed listing happens here,
    // on the first attempt to look inside.
    f.vtLocal->expand(e);
    EXPECT_FALSE(f.vtLocal->model()->canFetchMore(e)) << "listed by expanding";
    EXPECT_EQ(f.vtLocal->model()->rowCount(e), 0);
    EXPECT_FALSE(f.vtLocal->model()->hasChildren(e));

    f.btnOK->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // Only the topmost checked node is returned: neither the mixed disk above Docs nor the folders
    // below it appear.
    EXPECT_EQ(browsePaths(f.SourceDataMass_out), QStringList{"D:\\Docs"});
    EXPECT_TRUE(boxes.boxes.isEmpty()) << qPrintable(boxes.texts().join('|'));
}

TEST_F(BrowseFormOnTestDrives, WithoutCheckBoxesTheFocusedNodeIsShownAndReturned)
{
    DrivesFromTable drives(dir_, table());
    BoxRecorder boxes;
    TBrowseForm f;
    // Without files in the tree the preselected notes.txt would have no row to be focused.
    f.isShowFiles_in = true;
    f.selectedPath_in = QStringLiteral("D:\\Docs\\notes.txt");
    f.Init();
    f.show();
    settle();
    waitUntil([&] { return !f.lblCheckedLocal->text().isEmpty(); });
    // An invalid check state, unlike an unchecked one, means that the view draws no check box at
    // all.
    EXPECT_FALSE(f.vtLocal->currentIndex().data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(currentPath(f.vtLocal), "D:\\Docs\\notes.txt");
    EXPECT_EQ(f.lblCheckedLocal->text(), "D:\\Docs\\notes.txt");
    // A file opened with the desktop's opener; a failure names the file.
    LaunchProgramsRef().desktopOpener = dir_.file(QStringLiteral("no-such-opener"));
    // The signal is emitted directly and its handler finishes before the next line, so the opener
    // that does not exist is still set when it is used.
    emit f.vtLocal->doubleClicked(f.vtLocal->currentIndex());
    // The programs are shared by the whole process, so the defaults are put back before anything
    // can fail and leave the test.
    LaunchProgramsRef() = LaunchPrograms();
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
    EXPECT_TRUE(boxes.boxes[0].text.endsWith("\r\nD:\\Docs\\notes.txt")) << qPrintable(boxes.boxes[0].text);

    // Enter in the tree confirms the dialog just as the OK button does.
    QTest::keyClick(f.vtLocal, Qt::Key_Return);
    EXPECT_EQ(f.result(), QDialog::Accepted);
    ASSERT_EQ(f.SourceDataMass_out.size(), 1);
    EXPECT_EQ(f.SourceDataMass_out[0].ObjectType, otFile);
}

TEST_F(BrowseFormOnTestDrives, NetworkPageOpensPicksAndReturnsWithCredentials)
{
    DrivesFromTable drives(dir_, table());
    // The packed form of the same name and password that the share accepts; returned objects must
    // carry exactly this string.
    const QString access = PackAccessParam(QStringLiteral("alice"), QStringLiteral("Pa55word"));
    {
        // Wrong credentials: Open refuses with an error box that keeps the password out.
        BoxRecorder boxes;
        TBrowseForm f;
        f.CheckSupport_in = true;
        f.Init();
        f.btnNetworkClick();
        f.cbNetFolder->setEditText(QStringLiteral("\\\\srv\\docs"));
        f.edLogin->setText(QStringLiteral("alice"));
        f.edPassword->setText(QStringLiteral("wrong-secret"));
        f.btnOpen->click();
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
        EXPECT_FALSE(boxes.boxes[0].text.contains("wrong-secret"));
        // A refused Open leaves the tree empty.
        EXPECT_EQ(f.vtNetwork->model()->rowCount(), 0);

        // A typed file, Enter in the path box (OK) without Open: the file alone, with the credentials.
        f.cbNetFolder->setEditText(QStringLiteral("\\\\srv\\docs\\report.txt"));
        f.edPassword->setText(QStringLiteral("Pa55word"));
        // The earlier refusal does not block the dialog: with the tree still empty, OK takes the
        // typed path and finds out by itself that it is a file.
        QTest::keyClick(f.cbNetFolder->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(f.result(), QDialog::Accepted);
        ASSERT_EQ(browsePaths(f.SourceDataMass_out), QStringList{"\\\\srv\\docs\\report.txt"});
        EXPECT_EQ(f.SourceDataMass_out[0].ObjectType, otFile);
        EXPECT_EQ(f.SourceDataMass_out[0].ObjectAccessParam, access);
    }
    {
        // A UNC path to preselect: the network page with the path and its credentials.
        BoxRecorder boxes;
        TBrowseForm f;
        f.CheckSupport_in = true;
        f.isShowFiles_in = true;
        f.selectedPath_in = QStringLiteral("\\\\srv\\docs\\sub");
        f.AccessParam_in = access;
        f.Init();
        f.show();
        // Page 1 is the network page; the UNC path alone selects it, without a click on the
        // button.
        EXPECT_EQ(f.pages->currentIndex(), 1);
        EXPECT_TRUE(f.btnNetwork->isChecked());
        EXPECT_EQ(f.cbNetFolder->currentText(), "\\\\srv\\docs\\sub");
        EXPECT_EQ(f.edLogin->text(), "alice");
        EXPECT_EQ(f.edPassword->text(), "Pa55word");

        // A mapped drive picked from the box leaves its UNC path.
        ASSERT_EQ(f.cbNetFolder->count(), 1);
        f.cbNetFolder->setCurrentIndex(0);
        // A combo box emits activated only for a user's choice, not for setCurrentIndex, so the
        // signal is sent by hand.
        emit f.cbNetFolder->activated(0);
        // The item's text is replaced by the path a little later. An index of -1 then means free
        // text, so the path is not tied to the item any more.
        waitUntil([&] { return f.cbNetFolder->currentIndex() == -1; });
        EXPECT_EQ(f.cbNetFolder->currentText(), "\\\\srv\\docs");
        EXPECT_EQ(f.cbNetFolder->currentIndex(), -1);

        // Enter in the password box opens; the preselected path is focused in the tree.
        QTest::keyClick(f.edPassword, Qt::Key_Return);
        settle();
        ASSERT_EQ(rowNames(f.vtNetwork), QStringList{"docs"}) << qPrintable(boxes.texts().join('|'));
        const QModelIndex top = f.vtNetwork->model()->index(0, 0);
        EXPECT_TRUE(f.vtNetwork->isExpanded(top));
        // Folders come before files: by name alone, report.txt would stand before sub.
        EXPECT_EQ(rowNames(f.vtNetwork, top), (QStringList{"sub", "report.txt"}));
        // The box now holds only \\srv\docs, yet the tree goes down to sub, so the preselected
        // path outlives the change in the box.
        EXPECT_EQ(currentPath(f.vtNetwork), "\\\\srv\\docs\\sub");
        EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("BrowseForm-network")));
        // OK with nothing checked returns the focused node, with the credentials.
        f.btnOK->click();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        ASSERT_EQ(browsePaths(f.SourceDataMass_out), QStringList{"\\\\srv\\docs\\sub"});
        EXPECT_EQ(f.SourceDataMass_out[0].ObjectAccessParam, access);
        EXPECT_TRUE(boxes.boxes.isEmpty()) << qPrintable(boxes.texts().join('|'));
    }
}

TEST_F(BrowseFormOnTestDrives, NetworkNeighbourhoodPicksAKnownShare)
{
    // An entry pairs a UNC path with the local folder that serves it. The variable belongs to the
    // process and is removed again after the click.
    qputenv("VARNOK_SHARES", QStringLiteral("\\\\nas\\pub=%1").arg(dir_.file(QStringLiteral("share"))).toUtf8());
    BoxRecorder boxes;
    TBrowseForm f;
    f.Init();
    f.btnNetworkClick();
    QStringList offered;
    // Has to be set up before the click, which does not return until the modal dialog is closed.
    WhenModalShown<QInputDialog>([&](QInputDialog *d) {
        offered = d->comboBoxItems();
        d->setTextValue(QStringLiteral("\\\\nas\\pub"));
        d->accept();
    });
    f.btnAreaNetworkClick();
    qunsetenv("VARNOK_SHARES");
    EXPECT_TRUE(offered.contains("\\\\nas\\pub")) << qPrintable(offered.join('|'));
    EXPECT_EQ(f.cbNetFolder->currentText(), "\\\\nas\\pub");
    // Picking a share opens it at once, with no click on Open and no credentials typed.
    EXPECT_EQ(rowNames(f.vtNetwork), QStringList{"pub"}) << qPrintable(boxes.texts().join('|'));
}

TEST_F(BrowseFormOnTestDrives, ExclusionModeListsTheRootAndRefusesAnEmptyChoice)
{
    DrivesFromTable drives(dir_, table());
    BoxRecorder boxes;
    TBrowseForm f;
    f.CheckSupport_in = true;
    f.isShowFiles_in = true;
    // With a root folder the tree starts at the contents of that folder instead of the disks.
    f.RootFolder_in = QStringLiteral("D:\\Docs");
    f.pnlPathLocal->show();
    f.edRootPathLocal->setText(f.RootFolder_in);
    f.pnlButtons->hide();
    f.pnlTop->hide();
    f.Init();
    f.show();
    settle();
    EXPECT_EQ(f.windowTitle(), "[860]Исключаемые подпапки/файлы");
    EXPECT_EQ(rowNames(f.vtLocal), (QStringList{"Deep", "OnlyFiles", "notes.txt"}));
    // In the folder-only tree OnlyFiles had no expand button; here its a.txt counts as a child.
    EXPECT_TRUE(f.vtLocal->model()->hasChildren(f.vtLocal->model()->index(1, 0))) << "files are listed";
    EXPECT_TRUE(f.pnlBottom->isHidden());
    // The bottom panel is hidden, so the OK button has to move to the count panel to stay within
    // reach.
    EXPECT_EQ(f.btnOK->parentWidget()->objectName(), "pnlCountLocal");
    EXPECT_EQ(f.lblCheckedLocal->text(), "[870]Выбрано объектов: 0");
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("BrowseForm-exclusion")));

    // Nothing is checked, so OK warns and leaves the dialog open, whereas the network page above
    // returned its focused node.
    f.btnOK->click();
    EXPECT_TRUE(f.isVisible());
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith("[916]"));
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_EQ(f.result(), QDialog::Rejected);
}

TEST_F(BrowseFormOnTestDrives, ClosingStopsTheRefreshWithoutWaiting)
{
    constexpr int kWide = 1000;
    // Each folder gets a subfolder, so a refresh that ran to its end would give all 1000 of them
    // an expand button.
    for (int i = 0; i < kWide; ++i)
        QDir().mkpath(dir_.file(QStringLiteral("D/Wide/f%1/sub").arg(i)));
    DrivesFromTable drives(dir_, table());
    TBrowseForm f;
    f.CheckSupport_in = true;
    f.RootFolder_in = QStringLiteral("D:\\Wide");
    f.Init();
    // The guarded pointer turns null if the thread object is deleted, and it still reaches the
    // thread after the form has let go of it.
    QPointer<TRefreshExpandButtonsThread> refresh = TBrowseForm::RunningRefresh();
    // Init must have started the refresh and it must still be running, or there would be nothing
    // to stop.
    ASSERT_TRUE(refresh);
    f.reject();
    // The form gives up the thread at once; the thread itself may need a moment more, which the
    // wait below allows for.
    EXPECT_EQ(TBrowseForm::RunningRefresh(), nullptr);
    ASSERT_TRUE(refresh->wait(10000));
    // Stopped before its next folder: only part of the wide tree was decided.
    QCoreApplication::sendPostedEvents(&f);
    int decided = 0;
    for (int r = 0; r < f.vtLocal->model()->rowCount(); ++r)
        decided += f.vtLocal->model()->hasChildren(f.vtLocal->model()->index(r, 0));
    EXPECT_LT(decided, kWide);
}
