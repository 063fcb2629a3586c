/*
 * Exercises the list of scanned entries at two levels: the tree model fed straight from memory,
 * and the Qt frame that shows it. sampleList supplies a flat vector of entries linked by parent
 * index; treeOf puts a tree over it, and a test then builds either the tree or a flat list and
 * reads texts, colours, marks and menus by node number. The frame tests go through init, drive the
 * real widgets with clicks and keys, and read the outcome from the view's model and from signals.
 * The file opener, catalogue connection and icon worker are process-wide, so a test that sets one
 * also puts it back or stops it.
 */
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "scan/FilesListTree.h"
#include "scan/ui/FilesListFram.h"
#include "scan/ui/FilesListItemModel.h"
#include "ui/DeepIcon.h"
#include "support/CatalogueBuilder.h"
#include "support/QtPrinters.h"
#include "support/TestInstallation.h"
#include "support/TempDir.h"
#include "support/TestShots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// C:\src (root) with a folder "Sub" holding a.txt (new) and b.lnk, a file
// z.txt (modified, hidden), a deleted d.txt and a failed f.exe; a second
// root C:\more with one file when asked for.
PMassSourceFiles sampleList(bool twoRoots = false)
{
    PMassSourceFiles l;
    // Appends one entry and returns its index, which later calls pass as the parent; -1 marks a
    // root. Indexes follow the order of the calls: root 0, z.txt 1, Sub 2, a.txt 3, b.lnk 4, d.txt
    // 5, f.exe 6. Tests use these numbers directly, so inserting an entry in the middle would
    // shift them.
    auto add = [&](qint64 parent, const QString &name, bool isFile, bool isEnd, qint8 need, quint8 result = 0, int attr = 0) {
        TSourceFile e;
        e.Parent_ix = parent;
        e.SourcePath = name;
        e.IsFile = isFile;
        e.IsEndNode = isEnd;
        e.NeedAction = need;
        e.ResultAction = result;
        e.Attr = attr;
        // Files share one size, so expected totals are multiples of it: two matching files give 2
        // * 1234 = 2468.
        e.Size = isFile ? 1234 : 0;
        e.ModifDate = 45000.5;
        e.CreationDate = 45000.25;
        // Roots alone get a destination path. The bar in it is replaced by the separator in use,
        // so "src|x" is expected as src\x under the storage prefix and as src/x where the storage
        // separator is a slash.
        if (parent == -1)
            e.DestPath = QStringLiteral("src|x");
        l.push_back(e);
        return qint64(l.size()) - 1;
    };
    const qint64 root = add(-1, QStringLiteral("C:\\src"), false, false, 0);
    add(root, QStringLiteral("z.txt"), true, true, 2, 1, 0x2);
    const qint64 sub = add(root, QStringLiteral("Sub"), false, false, 0);
    add(sub, QStringLiteral("a.txt"), true, true, 1, 1);
    add(sub, QStringLiteral("b.lnk"), true, true, 0);
    add(root, QStringLiteral("d.txt"), true, true, 3, 0);
    add(root, QStringLiteral("f.exe"), true, true, 1, 2);
    // Entry 6 is f.exe, the one with ResultAction 2, and entry 3 is a.txt, the only one with
    // permissions.
    l[6].FailedReason = QStringLiteral("locked");
    l[3].Permissions = QStringLiteral("[0]");
    if (twoRoots) {
        const qint64 more = add(-1, QStringLiteral("C:\\more"), false, false, 0);
        add(more, QStringLiteral("m.txt"), true, true, 1, 1);
    }
    return l;
}

// The tree keeps a pointer to the caller's vector, not a copy, so the vector has to outlive the
// returned tree. It also works the other way: image indexes found while building show up in the
// caller's entries.
TFilesListTree treeOf(PMassSourceFiles &files, const QString &mode)
{
    TFilesListTree t;
    t.Files = &files;
    t.Mode = mode;
    // Ends in a backslash because the root's destination path is expected right behind it, as in
    // D:\dst\src\x.
    t.StoragePref = QStringLiteral("D:\\dst\\");
    t.CheckSupport = IsViewMode(mode);
    return t;
}

// Finds a node by the entry's own name, not its full path, and returns -1 when there is none.
// Callers expand the folders above an entry before asking for it.
int nodeNamed(const TFilesListTree &t, const QString &name)
{
    for (int n = 0; n < t.NodeCount(); ++n)
        if ((*t.Files)[size_t(t.At(n).Ix)].SourcePath == name)
            return n;
    return -1;
}

// Keeps the order of the given nodes, so comparing the result checks sorting as well as content.
QStringList names(const TFilesListTree &t, const std::vector<int> &nodes, int column = 0)
{
    QStringList out;
    for (int n : nodes)
        out << t.CellText(n, column);
    return out;
}

} // namespace

TEST(FilesListTree, ColumnsOfEachMode)
{
    // Each row picks one column of one mode. The same index means different things per mode:
    // column 4 is the destination path in ScanSync but the size in ScanBackup, so column numbers
    // can't be carried from one mode to another.
    const struct {
        const char *mode;
        int col;
        const char *caption;
        int width;
    } cases[] = {
        {"ScanSync", 4, "[141]В конечной папке \"D:\\dst\"", 350}, {"ViewSync", 0, "[791]Исходное расположение", 350},
        {"ScanBackup", 1, "[706]Путь, который будет внутри рез.копии", 400}, {"ScanBackup", 4, "[173]Размер [[787]байт]", 120},
        {"ViewBackup", 3, "[173]Размер [[787]байт]", 110}, {"ViewBackupSummary", 5, "[430]Путь внутри резервной копии", 400},
        {"ViewBackup", 6, "[508]Текст ошибки", 800},
    };
    for (const auto &c : cases) {
        const QList<TFrameColumn> cols = FrameColumns(QString::fromLatin1(c.mode), QStringLiteral("D:\\dst"));
        // Must be fatal, since the next lines index the list with c.col, which goes up to 6.
        ASSERT_EQ(cols.size(), 7);
        EXPECT_EQ(cols[c.col].Caption, QString::fromUtf8(c.caption)) << c.mode;
        EXPECT_EQ(cols[c.col].Width, c.width) << c.mode;
    }
    EXPECT_EQ(FrameColumns(QStringLiteral("ViewBackup"), QString())[4].Align, 2);
}

TEST(FilesListTree, CellTextsAndColours)
{
    PMassSourceFiles files = sampleList();
    TFilesListTree t = treeOf(files, QStringLiteral("ScanBackup"));
    // The build makes the single root a top node; its children are looked at only after Expand.
    ASSERT_EQ(t.BuildFilesTreeSD(), 1);
    const int root = t.TopNodes().front();
    ASSERT_TRUE(t.Expand(root));
    // Folders first, then files, each by name ignoring case.
    EXPECT_EQ(names(t, t.ChildrenOf(root)), (QStringList{QStringLiteral("Sub"), QStringLiteral("d.txt"), QStringLiteral("f.exe"), QStringLiteral("z.txt")}));
    const int z = nodeNamed(t, QStringLiteral("z.txt")), d = nodeNamed(t, QStringLiteral("d.txt")), f = nodeNamed(t, QStringLiteral("f.exe"));
    EXPECT_EQ(t.CellText(root, 1), QStringLiteral("D:\\dst\\src\\x"));
    EXPECT_EQ(t.CellText(z, 1), QStringLiteral("D:\\dst\\src\\x\\z.txt"));
    // d.txt is marked for deletion (NeedAction 3), so it gets no path inside the backup, unlike
    // z.txt above.
    EXPECT_EQ(t.CellText(d, 1), QString());
    EXPECT_EQ(t.CellText(z, 4), QStringLiteral("1,234"));
    EXPECT_EQ(t.CellText(root, 4), QString());
    EXPECT_EQ(t.CellText(z, 6), QString());
    EXPECT_EQ(t.CellText(f, 6), QStringLiteral("locked"));
    // An index past the seven columns yields the word "none" rather than an empty text.
    EXPECT_EQ(t.CellText(z, 9), QStringLiteral("none"));
    EXPECT_EQ(t.TextColour(z), kModifiedColour); // the status wins over "hidden"
    EXPECT_EQ(t.TextColour(d), kDeletedColour);
    EXPECT_EQ(t.TextColour(f), kFailedColour);
    // -1 means the node has no colour of its own.
    EXPECT_EQ(t.TextColour(root), -1);

    // View: the root's backup path from its DestPath; local permissions as "+".
    TFilesListTree v = treeOf(files, QStringLiteral("ViewBackup"));
    v.StorageSlesh = QStringLiteral("/");
    v.BuildFilesTreeSD();
    v.Expand(v.TopNodes().front());
    v.Expand(nodeNamed(v, QStringLiteral("Sub")));
    EXPECT_EQ(v.CellText(v.TopNodes().front(), 5), QStringLiteral("src/x"));
    EXPECT_EQ(v.CellText(nodeNamed(v, QStringLiteral("a.txt")), 4), QStringLiteral("+"));
    EXPECT_EQ(v.CellText(nodeNamed(v, QStringLiteral("b.lnk")), 4), QString());
    // Remote sources show the permission text; dates move by the time difference.
    TFilesListTree r = treeOf(files, QStringLiteral("ScanSync"));
    r.LocalSources = false;
    r.SourceSlesh = QStringLiteral("/");
    // SourceSlesh changes source paths only: the destination column checked below still uses
    // backslashes.
    r.BuildFilesTreeSD();
    r.Expand(r.TopNodes().front());
    r.Expand(nodeNamed(r, QStringLiteral("Sub")));
    const int a = nodeNamed(r, QStringLiteral("a.txt"));
    EXPECT_EQ(r.CellText(a, 5), QStringLiteral("[0]"));
    EXPECT_EQ(r.CellText(a, 4), QStringLiteral("D:\\dst\\src\\x\\Sub\\a.txt"));
    const QString plain = r.CellText(a, 2);
    // Sign and DeltaHour are applied when the text is asked for, so the same node gives another
    // date without a rebuild. The test compares for difference and doesn't depend on the date
    // format.
    r.Sign = 1;
    r.DeltaHour = 2;
    EXPECT_NE(r.CellText(a, 2), plain);
}

TEST(FilesListTree, FlatListFiltersAndIconOrders)
{
    PMassSourceFiles files = sampleList();
    TFilesListTree t = treeOf(files, QStringLiteral("ViewSync"));
    QStringList orders;
    // Returns ten times the kind, which makes the kind visible in the stored index: the 20 found
    // on b.lnk below means it was looked up as kind 2.
    t.IconLookup = [](int kind, const QString &, bool) { return kind * 10; };
    // Records each order as path@entry index, so both arguments are checked in one string.
    t.IconOrder = [&](const QString &path, qint64 ix) { orders << path + QLatin1Char('@') + QString::number(ix); };
    qint64 count = 0, size = 0;
    // The first argument picks NeedAction 1, which matches a.txt and f.exe whatever their result.
    // Count and size come back through the references. The order is by full path ignoring case, so
    // f.exe precedes Sub\a.txt.
    EXPECT_EQ(t.BuildFilesList(1, 0, QString(), count, size), 2);
    EXPECT_EQ(names(t, t.TopNodes()), (QStringList{QStringLiteral("C:\\src\\f.exe"), QStringLiteral("C:\\src\\Sub\\a.txt")}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(size, 2468);
    // The second argument drops f.exe, whose ResultAction is 2, and leaves a.txt. The single order
    // so far comes from the first list, where f.exe was shown.
    EXPECT_EQ(t.BuildFilesList(1, 1, QString(), count, size), 1); // completed ones only
    EXPECT_EQ(orders, (QStringList{QStringLiteral("C:\\src\\f.exe@6")})) << "b.lnk was not shown yet";
    // The filter is matched against the path, not just the name, and ignores case: "sub\" finds
    // both files in Sub.
    EXPECT_EQ(t.BuildFilesList(0, 0, QStringLiteral("sub\\"), count, size), 2);
    EXPECT_EQ(orders, (QStringList{QStringLiteral("C:\\src\\f.exe@6"), QStringLiteral("C:\\src\\Sub\\b.lnk@4")}));
    EXPECT_EQ(files[4].ImageIndex, 20);
    // Remote lists order no shell icons.
    for (TSourceFile &e : files)
        e.ImageIndex = -1;
    // The image indexes were reset first, so a missing order below comes from the list being
    // remote and not from icons already known.
    orders.clear();
    t.LocalSources = false;
    t.BuildFilesList(0, 0, QString(), count, size);
    EXPECT_TRUE(orders.isEmpty());
}

TEST(FilesListTree, CheckMarksStandForWholeFolders)
{
    PMassSourceFiles files = sampleList();
    TFilesListTree t = treeOf(files, QStringLiteral("ViewBackup"));
    t.BuildFilesTreeSD();
    const int root = t.TopNodes().front();
    t.Expand(root);
    const int sub = nodeNamed(t, QStringLiteral("Sub"));
    t.Expand(sub);
    const int a = nodeNamed(t, QStringLiteral("a.txt"));
    EXPECT_FALSE(t.At(nodeNamed(t, QStringLiteral("f.exe"))).Checkable) << "a failed child has no check box";
    // A mark covers the whole folder, so no marked node has a marked node above or below it.
    // Marking a.txt takes the mark off Sub, marking Sub again takes it off a.txt, and marking the
    // root takes it off Sub.
    t.SetChecked(sub, true);
    t.SetChecked(a, true);
    EXPECT_FALSE(t.At(sub).Checked);
    EXPECT_TRUE(t.At(a).Checked);
    t.SetChecked(sub, true);
    EXPECT_TRUE(t.At(sub).Checked);
    EXPECT_FALSE(t.At(a).Checked);
    t.SetChecked(root, true);
    EXPECT_FALSE(t.At(sub).Checked);
}

TEST(FilesListTree, StatusButtonsAndMenus)
{
    TFilesListCounts c;
    c.New = 3;
    c.Modified = 1;
    // Three new and one modified entry exist, but none is done and none failed, and the backup
    // view then offers no buttons at all.
    EXPECT_TRUE(StatusButtons(QStringLiteral("ViewBackup"), c).isEmpty()) << "nothing added or updated";
    c.NewDone = 2;
    c.Failed = 1;
    const QList<TStatusButton> b = StatusButtons(QStringLiteral("ViewBackup"), c);
    // One completed new file is enough to bring up the modified button too, although its hint says
    // 0 of 1. Hints count done against planned: NewDone 2 of New 3.
    ASSERT_EQ(b.size(), 3);
    EXPECT_EQ(b[0].Hint, QStringLiteral("[92]Добавлено (2 [158]из 3)"));
    EXPECT_EQ(b[1].Hint, QStringLiteral("[325]Обновлено (0 [158]из 1)"));
    EXPECT_EQ(b[2].Name, QStringLiteral("skipped"));
    // Unlike the backup view, the sync view keeps its three buttons with all counts at zero.
    EXPECT_EQ(StatusButtons(QStringLiteral("ViewSync"), TFilesListCounts{}).size(), 3);
    EXPECT_EQ(StatusButtons(QStringLiteral("ScanBackup"), TFilesListCounts{})[2].Caption, QStringLiteral("[668]Удаленные"));

    PMassSourceFiles files = sampleList();
    TFilesListTree t = treeOf(files, QStringLiteral("ScanBackup"));
    t.BuildFilesTreeSD();
    t.Expand(t.TopNodes().front());
    // -1 stands for a click outside the nodes and gives a menu without "open".
    const TFilesListMenu none = t.MenuFor(-1), folder = t.MenuFor(t.TopNodes().front()), file = t.MenuFor(nodeNamed(t, QStringLiteral("z.txt")));
    EXPECT_FALSE(none.Open);
    EXPECT_TRUE(folder.Open && !folder.Notepad && !folder.RestoreVisible);
    EXPECT_TRUE(file.Open && file.Notepad && file.Browse);
    // Turning on check support takes "open" away from the folder's menu and adds the separator,
    // with the tree itself unchanged.
    t.CheckSupport = true;
    EXPECT_FALSE(t.MenuFor(t.TopNodes().front()).Open);
    EXPECT_TRUE(t.MenuFor(t.TopNodes().front()).Separator);
}

namespace {

class FrameTest : public ::testing::Test {
protected:
    // Init hands the frame the entries and the mode, and rbAllFilesClick then selects the full
    // tree. show comes last but is needed: Qt reports isVisible as false for children of a window
    // that isn't shown.
    void init(const QString &mode, const QString &sourceData = QString(), const QString &extra = QString())
    {
        TStoragePath dest;
        dest.FullPath = QStringLiteral("D:\\dst");
        frame_.resize(900, 400);
        frame_.Init(&frame_, &files_, -1, 0, mode, sourceData, dest, extra);
        frame_.rbAllFilesClick();
        frame_.show();
    }
    // Reads the top rows only. In the tree these are the roots; in a filtered flat list they are
    // the matching files with their full paths.
    QStringList topTexts() const
    {
        QStringList out;
        const QAbstractItemModel *m = frame_.vtFilesList->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString();
        return out;
    }
    void clickLabel(QLabel *label) { QTest::mouseClick(label, Qt::LeftButton); }
    // Declared before frame_ and so destroyed after it, because the frame is given a pointer to
    // this vector. A test that wants other entries assigns to files_ before calling init.
    PMassSourceFiles files_ = sampleList();
    TFilesListFrame frame_;
};

} // namespace

TEST_F(FrameTest, OneRootOpensExpandedAndTheFilterSwitchesToAFlatList)
{
    init(QStringLiteral("ScanBackup"));
    ASSERT_EQ(topTexts(), QStringList{QStringLiteral("C:\\src")});
    EXPECT_TRUE(frame_.vtFilesList->isExpanded(frame_.vtFilesList->model()->index(0, 0)));
    // Stays hidden in a scan mode even though f.exe carries an error text.
    EXPECT_TRUE(frame_.vtFilesList->isColumnHidden(6));
    // Counts a.txt and the failed f.exe, both planned as new.
    EXPECT_EQ(frame_.lblNew->text(), QStringLiteral("[142]Новые (2)"));
    EXPECT_TRUE(frame_.lblSkipped->isVisible());
    EXPECT_TRUE(frame_.lblCountInTree->text().startsWith(QStringLiteral("[226]файлов: 5 ")));
    SaveTestShot(&frame_, QStringLiteral("FilesListFrame"));

    QTest::keyClicks(frame_.edFilter, QStringLiteral(".TXT"));
    // Typing alone isn't relied on: Return applies the filter, ignoring case, and unchecks "all
    // files" as the tree gives way to a flat list. Return on an empty field goes back to the tree.
    QTest::keyClick(frame_.edFilter, Qt::Key_Return);
    EXPECT_FALSE(frame_.rbAllFiles->isChecked());
    EXPECT_EQ(topTexts(), (QStringList{QStringLiteral("C:\\src\\d.txt"), QStringLiteral("C:\\src\\Sub\\a.txt"), QStringLiteral("C:\\src\\z.txt")}));
    frame_.edFilter->clear();
    QTest::keyClick(frame_.edFilter, Qt::Key_Return);
    EXPECT_TRUE(frame_.rbAllFiles->isChecked());
    EXPECT_EQ(topTexts(), QStringList{QStringLiteral("C:\\src")});

    // "new" filters 200 ms after the click, "modified" at once.
    clickLabel(frame_.lblNew);
    EXPECT_EQ(topTexts(), QStringList{QStringLiteral("C:\\src")});
    EXPECT_TRUE(frame_.TimerFilter->isActive());
    // Longer than the 200 ms delay, and it runs the event loop, without which the timer couldn't
    // fire.
    QTest::qWait(350);
    EXPECT_EQ(topTexts(), (QStringList{QStringLiteral("C:\\src\\f.exe"), QStringLiteral("C:\\src\\Sub\\a.txt")}));
    clickLabel(frame_.lblModified);
    EXPECT_EQ(topTexts(), QStringList{QStringLiteral("C:\\src\\z.txt")});
}

TEST_F(FrameTest, SeveralRootsStayCollapsedViewSyncShowsCompletedOnly)
{
    files_ = sampleList(true);
    init(QStringLiteral("ViewSync"));
    // C:\more was added last but comes first, since roots are sorted by name. Rows and entry
    // indexes therefore differ here.
    ASSERT_EQ(topTexts(), (QStringList{QStringLiteral("C:\\more"), QStringLiteral("C:\\src")}));
    EXPECT_FALSE(frame_.vtFilesList->isExpanded(frame_.vtFilesList->model()->index(0, 0)));
    EXPECT_FALSE(frame_.vtFilesList->isColumnHidden(6)) << "a failed entry shows the error column";
    clickLabel(frame_.lblNew);
    QTest::qWait(350);
    EXPECT_EQ(topTexts(), (QStringList{QStringLiteral("C:\\more\\m.txt"), QStringLiteral("C:\\src\\Sub\\a.txt")}));
    // f.exe was left out of the new files above because it failed, and shows up under this label
    // instead.
    clickLabel(frame_.lblSkipped);
    EXPECT_EQ(topTexts(), QStringList{QStringLiteral("C:\\src\\f.exe")});

    // Checking a node goes to the parent.
    QSignalSpy checked(&frame_, &TFilesListFrame::MESS_Checked);
    frame_.rbAllFiles->click();
    QAbstractItemModel *m = frame_.vtFilesList->model();
    ASSERT_TRUE(m->setData(m->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    ASSERT_EQ(checked.size(), 1);
    // Row 1 is C:\src, which is entry 0. The signal carries the entry index, not the row, followed
    // by 1 for checked.
    EXPECT_EQ(checked[0][0].toLongLong(), 0);
    EXPECT_EQ(checked[0][1].toInt(), 1);
}

TEST_F(FrameTest, ViewBackupWithNothingDoneHasNoAddedOrUpdatedButtons)
{
    for (TSourceFile &e : files_)
        e.ResultAction = 0;
    init(QStringLiteral("ViewBackup"));
    // isHidden tells the button's own state, whereas isVisible would also depend on its parents.
    EXPECT_TRUE(frame_.rbNew->isHidden());
    EXPECT_TRUE(frame_.rbModified->isHidden());
    EXPECT_TRUE(frame_.rbSkipped->isHidden());
    // f.exe still has its text "locked" here, so the column follows ResultAction and not the
    // presence of a text.
    EXPECT_TRUE(frame_.vtFilesList->isColumnHidden(6));
}

TEST_F(FrameTest, ExtraObjectsFileAndMenusBySource)
{
    TestDir dir;
    const QString extra = dir.write(QStringLiteral("extra.txt"), "[702]Лишние, [178]объектов: 1\r\n---\r\n2: D:\\dst\\x\r\n");
    QStringList opened;
    // Plain auto makes a copy of the opener. A reference would be overwritten by the next line and
    // leave nothing to restore.
    auto saved = TFilesListFrame::FileOpener();
    TFilesListFrame::FileOpener() = [&](const QString &file) {
        opened << file;
        return 0;
    };
    init(QStringLiteral("ScanSync"), QString(), extra);
    EXPECT_TRUE(frame_.pnlExtraFiles->isVisible());
    // The label takes the first line of the file without its line break; the dashes and the object
    // line are left out.
    EXPECT_EQ(frame_.lblExtraFiles->text(), QStringLiteral("[702]Лишние, [178]объектов: 1"));
    EXPECT_EQ(frame_.lblExtraFiles->palette().color(QPalette::WindowText), QColor(Qt::red));
    clickLabel(frame_.lblExtraFiles);
    EXPECT_EQ(opened, QStringList{extra});
    // The replacement refers to the local list "opened", so it must be gone before the test
    // returns. The checks above are EXPECTs, which carry on after a failure and so reach this
    // line.
    TFilesListFrame::FileOpener() = saved;

    // Local sources: a double click on a file opens it.
    QSignalSpy actions(&frame_, &TFilesListFrame::MESS_PopupMenuAction);
    QAbstractItemModel *m = frame_.vtFilesList->model();
    const QModelIndex root = m->index(0, 0);
    // Folders come first, so the rows under the root are Sub, d.txt, f.exe, z.txt.
    const QModelIndex file = m->index(3, 0, root);
    ASSERT_EQ(file.data().toString(), QStringLiteral("z.txt"));
    frame_.vtFilesListNodeDblClick(file);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0][0].toInt(), 1);
    frame_.vtFilesListNodeDblClick(root);
    EXPECT_EQ(actions.size(), 1) << "a node with children is not opened";

    // A remote source in the preview: no menu, no "open", permission texts.
    PMassSourceFiles remote = sampleList();
    remote[0].SourcePath = QStringLiteral("/src");
    TMassSourceData objects;
    TSourceData o;
    o.FullPath = QStringLiteral("/src");
    objects << o;
    CatalogueRetrySettings().retryPauseMs = 1;
    TestInstallation installation(dir);
    auto cn = MakeTestCatalogue(dir.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
    // Init looks up the connection by the id in the source data through this global. It is cleared
    // right after Init, before cn goes out of scope.
    GV.cnSQLite = cn.get();
    InstallConnectionDataTypeLookup(cn.get());
    const int id = AddConnection(cn.get(), ckFTP, QStringLiteral("FTPAddress=h#TimeDifference=02:00"));
    frame_.Init(&frame_, &remote, -1, 0, QStringLiteral("ScanSync"), PackSourceData(ckFTP, objects, QStringLiteral("@%1;").arg(id)), {},
                QString());
    GV.cnSQLite = nullptr;
    EXPECT_EQ(frame_.SourceData_Type, ckFTP);
    EXPECT_EQ(frame_.SourceSlesh, QStringLiteral("/"));
    frame_.rbAllFilesClick();
    // The double click below hits z.txt again, yet the signal count stays at the 1 reached with
    // the local source.
    EXPECT_FALSE(frame_.HasPopupMenu());
    frame_.vtFilesListNodeDblClick(m->index(3, 0, m->index(0, 0)));
    EXPECT_EQ(actions.size(), 1);
}

// Shortcuts and programs of a local list go to the icon worker when their
// node is first shown, by full path and entry index.
TEST_F(FrameTest, ShellIconOrdersOfShownNodes)
{
    // Started before init, because f.exe is ordered as soon as the root opens expanded.
    StartDeepIconThread();
    init(QStringLiteral("ScanBackup"));
    TDeepIconThread *icons = DeepIconThread();
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(icons->QueuedCount(), 1); // f.exe; b.lnk lies in the collapsed "Sub"
    QAbstractItemModel *m = frame_.vtFilesList->model();
    const QModelIndex sub = m->index(0, 0, m->index(0, 0));
    ASSERT_EQ(sub.data().toString(), QStringLiteral("Sub"));
    // Opening Sub shows b.lnk for the first time, which adds the second order.
    frame_.vtFilesList->expand(sub);
    EXPECT_EQ(icons->QueuedCount(), 2);
    icons->AddOrder(QStringLiteral("C:\\src\\Sub\\b.lnk"), 4);
    EXPECT_EQ(icons->QueuedCount(), 2) << "the same path is one request";
    // The worker is shared by the process and would otherwise keep running into later tests.
    StopDeepIconThread();
}
