// The source chooser's trees and what its OK returns, on real folders, test
// drives and shares of the connector table.
#include "foundation/files/DriveList.h"
#include "foundation/shares/NetworkConnect.h"
#include "foundation/text/CommonStrings.h"
#include "support/BoxRecorder.h"
#include "support/ConnectableShare.h"
#include "support/DrivesFromTable.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "taskeditor/BrowseState.h"
#include "taskeditor/TaskRecord.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "catalogue/stores/SavedConnections.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "support/CatalogueBuilder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Keeps the order of the objects, so a comparison with its result checks the sequence as well as
// the paths.
QStringList pathsOf(const TMassSourceData &objects)
{
    QStringList paths;
    for (const TSourceData &o : objects)
        paths << o.FullPath;
    return paths;
}

// The name is whatever follows the last backslash: "D:\\A\\B" gives "B", while a disk such as
// "D:\\" gives an empty name. Tests using it for disks therefore compare paths, not names.
TSourceData folderObject(const QString &path)
{
    return TSourceTree::NewObject(path.section(QLatin1Char('\\'), -1), path, otFolder, false);
}

// The parent folder must exist already, because opening a file creates no folders. A failed ASSERT
// here leaves only this helper; the calling test records the failure and runs on.
void touchFile(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
}

} // namespace

TEST(SourceTree, CheckMarksFollowTheirOwnRule)
{
    TSourceTree t;
    const int disk = t.AddNode(TSourceTree::kNoNode, folderObject(QStringLiteral("D:\\")));
    const int a = t.AddNode(disk, folderObject(QStringLiteral("D:\\A")));
    const int b = t.AddNode(a, folderObject(QStringLiteral("D:\\A\\B")));
    const int c = t.AddNode(disk, folderObject(QStringLiteral("D:\\C")));
    using C = TSourceTree::Check;

    // Checking a disk and then a folder on it: the disk is mixed, only the folder returns.
    t.SetChecked(disk, true);
    // The whole disk is returned while nothing below it is checked. Once A is checked, the disk
    // turns Mixed, and mixed nodes are left out of CheckedObjects.
    EXPECT_EQ(pathsOf(t.CheckedObjects()), QStringList{"D:\\"});
    t.SetChecked(a, true);
    EXPECT_EQ(t.CheckOf(disk), C::Mixed);
    EXPECT_EQ(pathsOf(t.CheckedObjects()), QStringList{"D:\\A"});
    // A mixed node can't be toggled by hand: Toggle returns false and changes nothing. Its state
    // follows from the marks below it.
    EXPECT_FALSE(t.Toggle(disk));
    EXPECT_EQ(t.CheckOf(disk), C::Mixed);

    // Deeper: A turns mixed too; unchecking B turns A back, the disk stays mixed.
    t.SetChecked(b, true);
    t.SetChecked(c, true);
    EXPECT_EQ(t.CheckOf(a), C::Mixed);
    // Only B and C count here. The disk and A are both Mixed, so neither is counted or returned.
    EXPECT_EQ(t.CheckedCount(), 2);
    EXPECT_EQ(pathsOf(t.CheckedObjects()), (QStringList{"D:\\A\\B", "D:\\C"}));
    // A goes back to Checked, not Unchecked, since Mixed remembers that the node itself had been
    // checked. The disk stays Mixed because A and C are still checked below it.
    EXPECT_TRUE(t.Toggle(b));
    EXPECT_EQ(t.CheckOf(a), C::Checked);
    EXPECT_EQ(t.CheckOf(disk), C::Mixed);
    t.SetChecked(a, false);
    t.SetChecked(c, false);
    // With A and C unchecked, no mark is left under the disk, so the check it was given at the
    // start shows again.
    EXPECT_EQ(t.CheckOf(disk), C::Checked);

    // Checking an ancestor clears every mark below it.
    t.SetChecked(b, true);
    // B lies two levels down and A between them is unchecked, yet the disk still turns Mixed: a
    // mark reaches every checked ancestor, not just the direct parent.
    EXPECT_EQ(t.CheckOf(disk), C::Mixed);
    t.SetChecked(disk, false);
    t.SetChecked(disk, true);
    EXPECT_EQ(t.CheckOf(b), C::Unchecked);
    // The one remaining mark is the disk's own.
    EXPECT_EQ(t.CheckedCount(), 1);
}

TEST(SourceTree, SyntaxCharactersInAPathAreNamed)
{
    // An empty string means the path can be stored. Blanks, brackets and dots are accepted.
    EXPECT_EQ(SourcePathSyntaxProblem(QStringLiteral("D:\\plain\\name (1).txt")), "");
    EXPECT_EQ(SourcePathSyntaxProblem(QStringLiteral("D:\\a*b")), "It contains the character \"*\".");
    // A line break is named in words, since printing it inside the message would only break the
    // text.
    EXPECT_EQ(SourcePathSyntaxProblem(QStringLiteral("D:\\a\nb")), "It contains the line break character.");
    for (const char *p : {"D:\\a?", "D:\\<x>", "D:\\a|b", "D:\\\"q\""})
        EXPECT_NE(SourcePathSyntaxProblem(QString::fromUtf8(p)), "") << p;
}

class BrowseOnTestDrives : public ::testing::Test {
protected:
    // Makes the folders behind the test drives. D has nested folders and E holds nothing but a
    // file, which is what the expand-button test tells apart. The share comes last, when its
    // folder and report.txt exist.
    void SetUp() override
    {
        TranslateCommonStrings();
        QDir().mkpath(dir_.file(QStringLiteral("D/Docs/Deep")));
        QDir().mkpath(dir_.file(QStringLiteral("E")));
        touchFile(dir_.file(QStringLiteral("E/only-file.txt")));
        QDir().mkpath(dir_.file(QStringLiteral("N")));
        QDir().mkpath(dir_.file(QStringLiteral("share")));
        touchFile(dir_.file(QStringLiteral("share/report.txt")));
        share_.emplace(QStringLiteral("srv"), QStringLiteral("docs"), dir_.file(QStringLiteral("share")),
                       QStringLiteral("alice"), QStringLiteral("Pa55word"));
    }
    // Ends the share while the temporary folder it serves is still there.
    void TearDown() override { share_.reset(); }
    // One entry per drive: letter, folder, label, type and, for a network drive, its share path. E
    // has an empty label on purpose. N's folder is passed in through %1, the others use the @
    // form.
    QString table() const
    {
        return QStringLiteral("D=@D|WORK|fixed;E=@E||removable;F=@F|FILES|fixed;N=%1|NAS|network|\\\\nas\\data")
            .arg(dir_.file(QStringLiteral("N")));
    }
    TBrowseState chooser(bool withFiles) const
    {
        TBrowseState s;
        s.CheckSupport_in = true;
        s.isShowFiles_in = withFiles;
        return s;
    }
    // The network page with a typed path, logged in as alice.
    TBrowseState networkChooser(const QString &path, const QString &password = QStringLiteral("Pa55word")) const
    {
        TBrowseState s = chooser(true);
        s.NetworkPage = true;
        s.NetPath = path;
        s.Login = QStringLiteral("alice");
        s.Password = password;
        return s;
    }

    // The order of these members matters: install_ is built from dir_, so dir_ must come first,
    // and destruction runs the other way round. share_ is optional because it can only be made in
    // SetUp, after its folder.
    TestDir dir_;
    TestInstallation install_{dir_};
    std::optional<ConnectableShare> share_;
};

TEST_F(BrowseOnTestDrives, DisksAreListedWithoutNetworkDrivesAndWithTheirExpandButtons)
{
    DrivesFromTable drives(dir_, table());
    for (const bool withFiles : {false, true}) {
        TBrowseState s = chooser(withFiles);
        s.AddDisksToTree();
        QStringList names;
        QList<bool> expandable;
        for (int id : s.LocalTree.Children(TSourceTree::kNoNode)) {
            names << s.LocalTree.Data(id).Name;
            expandable << s.LocalTree.Data(id).IsHasChildren;
        }
        // C: is listed although the table doesn't define it, so the table's drives start at index
        // 1. N: is absent as a network drive. ASSERT stops the test before the indexing below
        // could run past the end.
        ASSERT_EQ(names.size(), 4) << qPrintable(names.join(QLatin1Char('|'))); // C:, D:, E:, F:
        EXPECT_EQ(names[1], "WORK (D:)");
        // E: has no label, so the text of its drive type takes the label's place.
        EXPECT_EQ(names[2], DriveTypeText(2) + " (E:)");
        EXPECT_TRUE(expandable[1]);
        // A disk holding only files: an expand button only when files are listed.
        EXPECT_EQ(expandable[2], withFiles);
    }
    // N:, left out of the tree, is offered here instead. An item ends in the letter, three blanks
    // and the share path, and NetBoxPickToPath cuts it back to that path alone.
    const QStringList items = TBrowseState::NetworkDriveItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items[0].endsWith(" (N:)   \\\\nas\\data")) << qPrintable(items[0]);
    EXPECT_EQ(TBrowseState::NetBoxPickToPath(items[0]), "\\\\nas\\data");
}

TEST_F(BrowseOnTestDrives, LocalOkChecksTheFocusedNodeAndRefusesWhatCannotBeStored)
{
    DrivesFromTable drives(dir_, table());
    TBrowseState s = chooser(false);
    s.AddDisksToTree();
    // Index 1 is D:, after C:. Its children have to be filled in before Docs can be found; Docs is
    // the only folder there.
    const int d = s.LocalTree.Children(TSourceTree::kNoNode)[1];
    s.LocalTree.FillTree(d, s.LocalTree.Data(d).FullPath, false);
    const int docs = s.LocalTree.Children(d)[0];
    {
        BoxRecorder boxes;
        // Nothing is checked, so Confirm falls back on the focused node and returns it without a
        // box.
        EXPECT_TRUE(s.Confirm(docs));
        EXPECT_EQ(pathsOf(s.SourceDataMass_out), QStringList{"D:\\Docs"});
        EXPECT_TRUE(boxes.boxes.isEmpty());
    }
    // The node goes straight into the tree, so no such folder has to exist on disk. The next line
    // finds it by the highest id, as ids run in the order of adding.
    s.LocalTree.AddNode(d, folderObject(QStringLiteral("D:\\a*b")));
    s.LocalTree.SetChecked(s.LocalTree.Count() - 1, true);
    {
        BoxRecorder boxes;
        // Drops the result of the first Confirm, so that the emptiness check below proves the
        // refused one stored nothing.
        s.SourceDataMass_out.clear();
        EXPECT_FALSE(s.Confirm(docs));
        EXPECT_TRUE(s.SourceDataMass_out.isEmpty());
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_TRUE(boxes.boxes[0].text.endsWith("It contains the character \"*\".")) << qPrintable(boxes.boxes[0].text);
    }

    TBrowseState exclusion = chooser(true);
    exclusion.RootFolder_in = QStringLiteral("D:\\Docs");
    // Fills the root folder's items in as top nodes, with no disk above them. As none is checked
    // and none focused, Confirm has nothing to return and shows a warning.
    exclusion.LocalTree.FillTree(TSourceTree::kNoNode, exclusion.RootFolder_in, true);
    BoxRecorder boxes;
    EXPECT_FALSE(exclusion.Confirm(TSourceTree::kNoNode));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith("[916]")) << qPrintable(boxes.boxes[0].text);
}

TEST_F(BrowseOnTestDrives, NetworkPageOpensAndReturnsWithTheTypedCredentials)
{
    // The packed form of the right login, which each object chosen on the network page must carry.
    const QString access = PackAccessParam(QStringLiteral("alice"), QStringLiteral("Pa55word"));
    // Wrong credentials: an error box that names no password.
    {
        BoxRecorder boxes;
        TBrowseState s = networkChooser(QStringLiteral("\\\\srv\\docs"), QStringLiteral("wrong-secret"));
        int top = 0;
        EXPECT_FALSE(s.OpenNetworkPath(top));
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
        EXPECT_FALSE(boxes.boxes[0].text.contains("wrong-secret"));
    }
    // Open, then OK with the unchecked top node focused returns it.
    {
        BoxRecorder boxes;
        // The path is typed with a closing backslash. The node is still named "docs", and the
        // returned path has lost the backslash.
        TBrowseState s = networkChooser(QStringLiteral("\\\\srv\\docs\\"));
        // OpenNetworkPath writes the id of the new top node here; Confirm below gets it as the
        // focused node.
        int top = TSourceTree::kNoNode;
        ASSERT_TRUE(s.OpenNetworkPath(top)) << qPrintable(boxes.texts().join(QLatin1Char('|')));
        EXPECT_EQ(s.NetworkTree.Data(top).Name, "docs");
        EXPECT_EQ(s.NetworkTree.CheckOf(top), TSourceTree::Check::Unchecked);
        ASSERT_TRUE(s.Confirm(top));
        ASSERT_EQ(s.SourceDataMass_out.size(), 1);
        EXPECT_EQ(s.SourceDataMass_out[0].FullPath, "\\\\srv\\docs");
        EXPECT_EQ(s.SourceDataMass_out[0].ObjectType, otFolder);
        EXPECT_EQ(s.SourceDataMass_out[0].ObjectAccessParam, access);
    }
    // A typed file, OK without Open: the file alone, with the credentials.
    {
        BoxRecorder boxes;
        // With no tree opened and no node focused, the object comes from the typed path, and its
        // type from what the share holds there: a file, so otFile.
        TBrowseState s = networkChooser(QStringLiteral("\\\\srv\\docs\\report.txt"));
        ASSERT_TRUE(s.Confirm(TSourceTree::kNoNode)) << qPrintable(boxes.texts().join(QLatin1Char('|')));
        ASSERT_EQ(s.SourceDataMass_out.size(), 1);
        EXPECT_EQ(s.SourceDataMass_out[0].FullPath, "\\\\srv\\docs\\report.txt");
        EXPECT_EQ(s.SourceDataMass_out[0].ObjectType, otFile);
        EXPECT_EQ(s.SourceDataMass_out[0].ObjectAccessParam, access);
    }
    // Nothing usable typed: each refusal has its own box.
    const struct {
        QString text, number;
    } refused[] = {{"", "[958]"}, {"\\\\Server\\Share", "[958]"}, {"D:\\x", "[1022]"}, {"\\\\srv\\docs\\none", "[905]"}};
    // Each case gets a fresh state and recorder, so exactly one box belongs to each refusal. The
    // login is correct throughout, which leaves the typed path as the only cause.
    for (const auto &r : refused) {
        BoxRecorder boxes;
        TBrowseState s = networkChooser(r.text);
        EXPECT_FALSE(s.Confirm(TSourceTree::kNoNode)) << qPrintable(r.text);
        ASSERT_EQ(boxes.boxes.size(), 1) << qPrintable(r.text);
        EXPECT_TRUE(s.SourceDataMass_out.isEmpty());
    }
}

// Folders come before files, and each group is sorted without regard to case: by character code
// "Zed.txt" would stand before "a.txt". The folder beta/sub must not appear, as only direct
// children are expected under the top node.
TEST_F(BrowseOnTestDrives, FillTreeListsSortsAndMarksHiddenItems)
{
    const TestDir &dir = dir_;
    DrivesFromTable drives(dir_, table());
    for (const char *name : {"beta", "Alpha", ".hidden"})
        QDir().mkpath(dir.file(QStringLiteral("F/") + QString::fromLatin1(name)));
    touchFile(dir.file(QStringLiteral("F/a.txt")));
    touchFile(dir.file(QStringLiteral("F/Zed.txt")));
    QDir().mkpath(dir.file(QStringLiteral("F/beta/sub")));
    const QString folder = QStringLiteral("F:\\");

    for (const bool withFiles : {false, true}) {
        TSourceTree t;
        const int top = t.AddNode(TSourceTree::kNoNode, folderObject(folder));
        t.FillTree(top, folder, withFiles);
        QStringList names;
        for (int c : t.Children(top))
            names << t.Data(c).Name;
        QStringList want{".hidden", "Alpha", "beta"};
        if (withFiles)
            want << "a.txt" << "Zed.txt";
        EXPECT_EQ(names, want);
        // The leading dot makes the folder hidden; it is listed all the same, only marked. Its
        // path has a single backslash after "F:", although the parent path already ends in one.
        const TSourceData &hidden = t.Data(t.Children(top)[0]);
        EXPECT_TRUE(hidden.IsHidden);
        EXPECT_EQ(hidden.FullPath, "F:\\.hidden");
        EXPECT_EQ(hidden.FF_st, "*.*");
        EXPECT_FALSE(t.Data(t.Children(top)[1]).IsHidden);
        // Index 3 is the first item after the three folders, so it exists only when files are
        // listed.
        if (withFiles)
            EXPECT_EQ(t.Data(t.Children(top)[3]).ObjectType, otFile);
    }

    TSourceTree gone;
    // A folder that doesn't exist gives an empty tree, not an error.
    gone.FillTree(TSourceTree::kNoNode, "F:\\missing", true);
    EXPECT_TRUE(gone.Children(TSourceTree::kNoNode).isEmpty());
}


TEST_F(BrowseOnTestDrives, ChosenSourcesSurviveTheTaskCatalogue)
{
    DrivesFromTable drives(dir_, table());
    BoxRecorder boxes;
    // Local: a folder and a whole disk checked on the real tree.
    TBrowseState local = chooser(true);
    local.AddDisksToTree();
    const int d = local.LocalTree.Children(TSourceTree::kNoNode)[1];
    const int e = local.LocalTree.Children(TSourceTree::kNoNode)[2];
    local.LocalTree.FillTree(d, local.LocalTree.Data(d).FullPath, true);
    // "docs" finds the folder Docs, so FindChild ignores case.
    local.LocalTree.SetChecked(local.LocalTree.FindChild(d, QStringLiteral("docs")), true);
    local.LocalTree.SetChecked(e, true);
    ASSERT_TRUE(local.Confirm(TSourceTree::kNoNode));
    // Network: a typed file with its credentials.
    TBrowseState network = networkChooser(QStringLiteral("\\\\srv\\docs\\report.txt"));
    ASSERT_TRUE(network.Confirm(TSourceTree::kNoNode)) << qPrintable(boxes.texts().join(QLatin1Char('|')));

    const std::unique_ptr<TSQLiteConnection> cn =
        MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
    GV.cnSQLite = cn.get();
    InstallConnectionDataTypeLookup(cn.get());
    TTaskRecord task;
    task.name = QStringLiteral("Chosen");
    task.SourceKind = ckLocal;
    // Local and network objects share one list under the kind ckLocal; only the access parameter
    // tells them apart. The order of this sum is the order expected after loading.
    task.Sources = local.SourceDataMass_out + network.SourceDataMass_out;
    task.StoragePaths = {{QStringLiteral("F:\\Copies"), ckLocal, QString(), 0}};
    // Must precede the load, which goes by task.id, a value the test never sets itself.
    SaveTaskRecord(cn.get(), task);
    const TTaskRecord back = LoadTaskRecord(cn.get(), task.id);
    // The global holds a bare pointer that cn owns. It is cleared before the ASSERT below, which
    // could leave the test early and destroy the connection with the pointer still set.
    GV.cnSQLite = nullptr;

    ASSERT_EQ(back.Sources.size(), 3);
    const struct {
        QString path;
        quint8 type;
        QString access;
    } want[] = {{"D:\\Docs", otFolder, ""},
                {"E:\\", otFolder, ""},
                {"\\\\srv\\docs\\report.txt", otFile, PackAccessParam(QStringLiteral("alice"), QStringLiteral("Pa55word"))}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.Sources[i].FullPath, want[i].path);
        EXPECT_EQ(back.Sources[i].ObjectType, want[i].type) << qPrintable(want[i].path);
        EXPECT_EQ(back.Sources[i].ObjectAccessParam, want[i].access) << qPrintable(want[i].path);
        // Compared with the value that was saved, not with a fixed text, so this checks the round
        // trip alone.
        EXPECT_EQ(back.Sources[i].FF_st, task.Sources[i].FF_st) << qPrintable(want[i].path);
    }
}
