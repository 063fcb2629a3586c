/*
 * Checks the tree behind a server browsing dialog and the decisions around it. SetRoot makes the
 * root, FillChildren adds a listing below a node, Toggle applies a user's click to the three-state
 * checks, and CheckedCount and CheckedResults read the outcome. The OK decision, titles, count
 * text and folder name rules are free functions fed with plain values, so they run without a
 * window.
 */
#include "remote/NetBrowseModel.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {
// Sets just the name and type; the other fields keep their defaults.
TNetRec netEntry(const char *name, quint8 type)
{
    TNetRec r;
    r.Objectname = QString::fromUtf8(name);
    r.ObjectType = type;
    return r;
}

// "/" holding folder "data" (holding file "f.txt" and folder "sub") and file "top.bin".
struct BrowseTree {
    TNetBrowseModel model;
    // These point to nodes owned by the model through their parents' Children, so they hold only
    // while those nodes stay in the tree.
    TNetBrowseNode *root, *data, *file, *sub, *top;
    BrowseTree()
    {
        root = model.SetRoot(QStringLiteral("/"), otFolder);
        // The file is given first on purpose. Folders sort before files, so "data" becomes
        // Children[0] and "top.bin" Children[1].
        model.FillChildren(root, {netEntry("top.bin", otFile), netEntry("data", otFolder)}, true);
        data = root->Children[0].get();
        top = root->Children[1].get();
        model.FillChildren(data, {netEntry("f.txt", otFile), netEntry("sub", otFolder)}, true);
        sub = data->Children[0].get();
        file = data->Children[1].get();
    }
    TNetBrowseNode *byName(char c)
    {
        switch (c) {
        case 'r': return root;
        case 'd': return data;
        case 'f': return file;
        case 's': return sub;
        // Stands for 't', but any unknown letter in a steps string lands here too.
        default: return top;
        }
    }
    // One letter a node: c checked, m mixed, - unchecked, in the order r d s f t.
    std::string states() const
    {
        std::string out;
        for (const TNetBrowseNode *n : {root, data, sub, file, top})
            out += n->Check == NetCheck::Checked ? 'c' : n->Check == NetCheck::Mixed ? 'm' : '-';
        return out;
    }
    QStringList results() const
    {
        QStringList paths;
        // Gives the paths of checked nodes; mixed ones are left out.
        for (const TSourceData &d : model.CheckedResults())
            paths << d.FullPath;
        return paths;
    }
};
} // namespace

TEST(NetBrowseModel, ListingBuildsSortedNodesAndEmptyFolderLosesExpandButton)
{
    TNetBrowseModel model;
    TNetBrowseNode *root = model.SetRoot(QStringLiteral("/data"), otFolder);
    // A folder needs listing until FillChildren has run for it, even if that leaves it empty.
    EXPECT_TRUE(TNetBrowseModel::NeedsListing(root));
    EXPECT_EQ(root->Data.FF_st, QStringLiteral("*.*"));
    const QList<TNetRec> entries{netEntry("b.txt", otFile),       netEntry("Zeta", otFolder),
                                 netEntry("alpha", otFolderLink), netEntry("A.lnk", otFileLink),
                                 netEntry("beta", otFolder)};
    ASSERT_TRUE(model.FillChildren(root, entries, true));
    QStringList order;
    for (const auto &c : root->Children)
        order << c->Data.FullPath;
    // Folders and links to folders come first, then files and links to files. Each group is sorted
    // without regard to case, so "beta" precedes "Zeta" and "A.lnk" precedes "b.txt".
    EXPECT_EQ(order, (QStringList{"/data/alpha", "/data/beta", "/data/Zeta", "/data/A.lnk", "/data/b.txt"}));
    EXPECT_TRUE(root->Expanded);
    EXPECT_FALSE(TNetBrowseModel::NeedsListing(root));
    EXPECT_TRUE(root->Children[0]->Data.IsHasChildren);  // link to a folder
    EXPECT_FALSE(root->Children[3]->Data.IsHasChildren); // link to a file
    EXPECT_FALSE(TNetBrowseModel::NeedsListing(root->Children[4].get()));

    // Without files only the folders stay; a folder listed empty loses its button.
    TNetBrowseModel folders;
    TNetBrowseNode *r2 = folders.SetRoot(QStringLiteral("/"), otFolder);
    folders.FillChildren(r2, entries, false);
    // The link to a folder counts as a folder, so alpha, beta and Zeta remain.
    EXPECT_EQ(r2->Children.size(), 3u);
    EXPECT_EQ(r2->Children[0]->Data.FullPath, QStringLiteral("/alpha"));
    TNetBrowseNode *empty = r2->Children[1].get();
    // The single entry is a file and files are not wanted, so nothing is added. The result is
    // false and the folder no longer claims to have children.
    EXPECT_FALSE(folders.FillChildren(empty, {netEntry("x", otFile)}, false));
    EXPECT_FALSE(empty->Data.IsHasChildren);
    EXPECT_FALSE(TNetBrowseModel::NeedsListing(empty));

    // A folder made on the server takes its sorted place; the rows follow.
    TNetBrowseNode *made = folders.AddFolder(r2, QStringLiteral("bz"));
    // The order is now alpha, beta, bz, Zeta. Zeta moves from row 2 to row 3, so the stored Row of
    // later siblings must be renumbered after an insertion.
    EXPECT_EQ(made->Row, 2);
    EXPECT_EQ(made->Data.FullPath, QStringLiteral("/bz"));
    EXPECT_EQ(r2->Children[3]->Data.Name, QStringLiteral("Zeta"));
    EXPECT_EQ(r2->Children[3]->Row, 3);
}

// A checked folder stands for everything below it. Marking something inside turns it mixed, and it
// returns to checked once no marked child is left. An unchecked ancestor stays unchecked: "dt"
// leaves the root unmarked although both its children are checked.
TEST(NetBrowseModel, CheckRules)
{
    struct Case {
        const char *steps;  // user clicks, one letter a node (r d s f t)
        const char *states; // afterwards, for r d s f t: c checked, m mixed, - unchecked
        int count;
        QStringList results;
    };
    // Traced for "rdffd": r checks the root; d makes it mixed and checks data; f makes data mixed
    // and checks the file; the second f unchecks the file, so data is checked again while the root
    // stays mixed; the last d unchecks data, and the root returns to checked.
    const Case cases[] = {
        {"df", "-m-c-", 1, {"/data/f.txt"}}, // folder, then a file in it: the folder turns mixed
        {"dff", "-c---", 1, {"/data"}},      // unchecking the file checks the folder again
        {"fsd", "-c---", 1, {"/data"}},      // checking a folder unchecks what is below
        {"dt", "-c--c", 2, {"/data", "/top.bin"}},
        {"dfd", "-m-c-", 1, {"/data/f.txt"}}, // a mixed node cannot be toggled
        {"rdf", "mm-c-", 1, {"/data/f.txt"}},
        {"rdff", "mc---", 1, {"/data"}},      // only the ancestor left without marked children returns
        {"rdffd", "c----", 1, {"/"}},
        {"dtdt", "-----", 0, {}},
    };
    for (const Case &c : cases) {
        // A new tree for each case, as every click depends on the checks left by those before.
        BrowseTree t;
        for (const char *p = c.steps; *p; ++p)
            t.model.Toggle(t.byName(*p));
        EXPECT_EQ(t.states(), c.states) << c.steps;
        EXPECT_EQ(t.model.CheckedCount(), c.count) << c.steps;
        EXPECT_EQ(t.results(), c.results) << c.steps;
    }
}

TEST(NetBrowseModel, OkDecisions)
{
    struct Case {
        const char *name;
        // Filled by position below. Going by the cases, the values are: check boxes in use, tree
        // empty, number checked, one node selected, a node focused, manual path ticked, manual
        // path text. A change in the field order would alter the cases.
        NetOkInput in;
        NetOkAction action;
        // What is to be done along with closing: check the focused node, or tick the manual path
        // box.
        bool checkFocused, tickManual;
    };
    // With the manual box ticked, only the text counts, so an empty one warns even when a node has
    // focus. Without the tick, text is accepted only when the tree is empty, and the box is then
    // ticked; beside a filled tree it does not replace a missing focus.
    const Case cases[] = {
        {"checked nodes close", {true, false, 2, false, true, false, ""}, NetOkAction::Close, false, false},
        {"single selected node gets checked", {true, false, 0, true, true, false, ""}, NetOkAction::Close, true, false},
        {"nothing checked warns", {true, false, 0, false, true, false, ""}, NetOkAction::WarnCheckBoxes, false, false},
        {"empty tree does nothing", {true, true, 0, false, false, false, ""}, NetOkAction::Nothing, false, false},
        {"focused node closes", {false, false, 0, false, true, false, ""}, NetOkAction::Close, false, false},
        {"no focus warns", {false, false, 0, false, false, false, ""}, NetOkAction::WarnNothingChosen, false, false},
        {"manual path closes", {false, false, 0, false, true, true, "/x"}, NetOkAction::Close, false, false},
        {"manual ticked but empty warns", {false, false, 0, false, true, true, ""}, NetOkAction::WarnNothingChosen,
         false, false},
        {"text with empty tree ticks manual", {false, true, 0, false, false, false, "/in"}, NetOkAction::Close, false,
         true},
        {"text beside a tree without focus warns", {false, false, 0, false, false, false, "/in"},
         NetOkAction::WarnNothingChosen, false, false},
    };
    for (const Case &c : cases) {
        const NetOkOutcome out = NetBrowseOk(c.in);
        EXPECT_EQ(out.action, c.action) << c.name;
        EXPECT_EQ(out.checkFocused, c.checkFocused) << c.name;
        EXPECT_EQ(out.tickManual, c.tickManual) << c.name;
    }
    // The warning ends with the caption of the button in quotes, so the caption has to be passed
    // in.
    EXPECT_TRUE(NetOkWarning(NetOkAction::WarnCheckBoxes, QStringLiteral("OK")).endsWith(QStringLiteral("\"OK\"")));
}

TEST(NetBrowseModel, TitlesCountAndNames)
{
    const QString t1 = NetBrowseTitle(1, true, true, QStringLiteral("FTP"), QStringLiteral("Go"), QStringLiteral("Pick "));
    EXPECT_TRUE(t1.contains(QStringLiteral("FTP"))) << t1.toStdString();
    EXPECT_TRUE(t1.contains(QStringLiteral("\"Go\". Pick "))) << t1.toStdString();
    EXPECT_NE(t1, NetBrowseTitle(12, true, true, QStringLiteral("FTP"), QStringLiteral("Go"), QStringLiteral("Pick")));
    // The prompt is added to the title only when the third argument is true.
    EXPECT_FALSE(NetBrowseTitle(2, true, false, QStringLiteral("SSH"), QStringLiteral("Go"), QStringLiteral("Pick"))
                     .contains(QStringLiteral("Pick")));
    // With the second argument false, the prompt alone is the whole title.
    EXPECT_EQ(NetBrowseTitle(3, false, false, QStringLiteral("SSH"), QStringLiteral("Go"), QStringLiteral("Pick")),
              QStringLiteral("Pick"));

    EXPECT_FALSE(NetBrowseCountText(0, QStringLiteral("OK")).bold);
    const NetCountText two = NetBrowseCountText(2, QStringLiteral("OK"));
    EXPECT_TRUE(two.bold);
    EXPECT_TRUE(two.text.contains(QStringLiteral("2. "))) << two.text.toStdString();

    // The root already ends in a slash, so none is added after it.
    EXPECT_EQ(NetBrowseChildPath(QStringLiteral("/"), QStringLiteral("a")), QStringLiteral("/a"));
    EXPECT_EQ(NetBrowseChildPath(QStringLiteral("/x"), QStringLiteral("a")), QStringLiteral("/x/a"));
    // A slash would lead into another folder, and "." and ".." name existing ones. Only the exact
    // names are refused, so "..new" is allowed.
    for (const char *bad : {"a/b", ".", "..", "/"})
        EXPECT_FALSE(IsSafeNewFolderName(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(IsSafeNewFolderName(QStringLiteral("..new")));
    // An empty warning means the name is accepted, in agreement with IsSafeNewFolderName.
    EXPECT_TRUE(NewFolderNameWarning(QStringLiteral("..new")).isEmpty());
    EXPECT_FALSE(NewFolderNameWarning(QStringLiteral("a/b")).isEmpty());
}

TEST(NetBrowseModel, CheckingInLargeTreeIsFast)
{
    TNetBrowseModel model;
    TNetBrowseNode *root = model.SetRoot(QStringLiteral("/"), otFolder);
    QList<TNetRec> entries;
    // Every tenth entry is a folder, which makes 5000 folders and 45000 files.
    for (int i = 0; i < 50000; ++i)
        entries << netEntry(QStringLiteral("f%1").arg(i).toUtf8().constData(), i % 10 ? otFile : otFolder);
    model.FillChildren(root, entries, true);
    // Checks 7143 nodes. The children are sorted by now, so index i is not the entry named f with
    // that number.
    for (int i = 0; i < 50000; i += 7)
        model.Toggle(root->Children[i].get());
    QElapsedTimer timer;
    timer.start();
    // Checking the root has to clear all those checks below it, leaving a count of 1. Filling and
    // the earlier clicks are not timed; the count is, because it is read before the timer.
    model.Toggle(root);
    const int count = model.CheckedCount();
    EXPECT_LT(timer.elapsed(), 50);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(model.CheckedResults().size(), 1);
}
