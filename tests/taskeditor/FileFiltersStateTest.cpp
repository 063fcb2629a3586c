// The filter page's state: stored filters shown and written back, the
// mask list and the add dialog's rules, the exclusion list, and picking
// exclusions in real folders (local and a share with credentials).
#include "foundation/stored/FilterDisplay.h"
#include "support/BoxRecorder.h"
#include "support/DrivesFromTable.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TextLiterals.h"
#include "taskeditor/AddMaskState.h"
#include "taskeditor/FileFiltersState.h"
#include "foundation/text/QKError.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Builds a filter from its stored texts. The fields are filled by position, so the parameters
// follow the order of the structure: masks, attributes, exclusions, size, date, empty folders.
TFileFilters filterOf(const char *masks, const char *attr, const char *excluded, const char *size, const char *date,
                      bool emptyFolders)
{
    return {u8(masks), u8(attr), u8(excluded), u8(size), u8(date), emptyFolders};
}

// A local folder is the plain case in which every part of the filter is stored; tests change the
// object type where they need another.
TSourceData folderObject()
{
    TSourceData sd;
    sd.FullPath = QStringLiteral("C:\\Data");
    sd.ObjectType = otFolder;
    return sd;
}

// Gives each exclusion as type and text, such as "1:Cache", so one comparison covers content, type
// and order.
QStringList subfolderTexts(const TFileFiltersState &s)
{
    QStringList texts;
    for (const TSubfolder &e : s.VTSubfolders)
        texts << QString::number(e.obj_type) + QLatin1Char(':') + e.Subfolder;
    return texts;
}

// Installs a global mask list for the length of a scope. The source is shared by the whole
// process, so the destructor must take it out again or later tests would read this list.
struct GlobalMasksFixture {
    // The lambda keeps its own copy of the text, because the source is called long after the
    // constructor's argument may be gone.
    explicit GlobalMasksFixture(const QString &value) { SetGlobalMasksSource([value] { return value; }); }
    ~GlobalMasksFixture() { SetGlobalMasksSource(nullptr); }
};

} // namespace

TEST(FileFiltersState, StoredFiltersComeBackUnchanged)
{
    // A global list is present during the round trip, yet none of it may leak into the written
    // filter: "@" must go back as "@" and not as the masks listed here.
    GlobalMasksFixture global(QStringLiteral("*.doc;*.xls"));
    // Entries already in list order (by type, then text ignoring case).
    const TFileFilters filters[] = {
        filterOf("", "", "", "", "", false),
        filterOf("*.doc;report??.xls", "faReadOnly;faSysFile", "-1", "< 100 MB", "modif;age:< 7 D", true),
        filterOf("-:*.tmp;<^~.*$>", "faHidden", "1:<a|b>|1:Cache|1:temp\\*.bak|2:pagefile.sys", "= 0 B",
                 "create;date:>= 45000", false),
        filterOf("@", "", "", ">= 99999 GB", "modif;maxdate", false),
        filterOf("*.php", "", "", "", "create;age:> 999 H", true),
    };
    for (const TFileFilters &ff : filters) {
        // A new state for each filter keeps controls set by one from showing up in the next.
        TFileFiltersState s;
        s.Init(ff);
        TSourceData sd = folderObject();
        TFileFiltersState::Tab tab;
        ASSERT_TRUE(s.ControlsToFF(sd, tab)) << qPrintable(ff.Masks);
        EXPECT_EQ(sd.FF.Masks, ff.Masks);
        EXPECT_EQ(sd.FF.ExcludedAttr, ff.ExcludedAttr);
        EXPECT_EQ(sd.FF.ExcludedObjects, ff.ExcludedObjects);
        EXPECT_EQ(sd.FF.Size, ff.Size);
        EXPECT_EQ(sd.FF.Date, ff.Date);
        EXPECT_EQ(sd.FF.IsEmptyFoldersEnabled, ff.IsEmptyFoldersEnabled);
        // The summary text is derived from the other fields, so it must equal what the shared
        // function makes of the original ones.
        EXPECT_EQ(sd.FF_st, GetFF_st(ff.Masks, ff.ExcludedObjects, ff.ExcludedAttr, ff.Size, ff.Date));
    }

    // A remote object stores no attributes; a file object no filter at all.
    TFileFiltersState remote;
    // The flag is set before Init, so the state already knows it serves a remote object when it
    // reads the filter.
    remote.IsNET = true;
    remote.Init(filterOf("", "faHidden", "", "", "", false));
    TSourceData sd = folderObject();
    TFileFiltersState::Tab tab;
    ASSERT_TRUE(remote.ControlsToFF(sd, tab));
    EXPECT_EQ(sd.FF.ExcludedAttr, "");
    TFileFiltersState file;
    file.Init(filterOf("*.a", "", "-1", "", "", false));
    // The object's type decides at writing time: the state still holds the mask "*.a" and the
    // exclusions "-1", but a file link gets none of it.
    sd.ObjectType = otFileLink;
    ASSERT_TRUE(file.ControlsToFF(sd, tab));
    // The three texts are joined, so a single comparison shows that each of them is empty.
    EXPECT_EQ(sd.FF.Masks + sd.FF.ExcludedObjects + sd.FF_st, "");
    EXPECT_TRUE(sd.FF.IsEmptyFoldersEnabled);

    // An exclusion type that is no number cannot be shown.
    TFileFiltersState bad;
    EXPECT_THROW(bad.Init(filterOf("", "", "x:Cache", "", "", false)), QKError);
}

TEST(FileFiltersState, ControlsWrittenWithDefaultsAndRefusals)
{
    TFileFiltersState s;
    s.Init({});
    s.SizeOn = true;
    // Zero is a valid size and is written as "< 0 B"; only an empty value is refused, as the table
    // below shows.
    s.SizeValue = QStringLiteral("0");
    s.DateOn = true;
    // Unit 0 is written as H. The rest of "modif;age:< 7 H" comes from the defaults that Init
    // left.
    s.AgeUnit = 0;
    s.AttrOn = true; // no box ticked: all files again
    TSourceData sd = folderObject();
    TFileFiltersState::Tab tab;
    ASSERT_TRUE(s.ControlsToFF(sd, tab));
    EXPECT_EQ(sd.FF.Size, "< 0 B");
    EXPECT_EQ(sd.FF.Date, "modif;age:< 7 H");
    EXPECT_EQ(sd.FF.ExcludedAttr, "");
    // Writing also corrects the controls: the attribute box goes off by itself when nothing is
    // ticked under it.
    EXPECT_FALSE(s.AttrOn);

    s.DateKind = dfDate;
    s.DateOp = 3;
    // The day is stored as a number of days counted from 30 December 1899, so 15 March 2023
    // becomes 45000. Operator 3 is written as ">=".
    s.DateDay = QDate(2023, 3, 15);
    ASSERT_TRUE(s.ControlsToFF(sd, tab));
    EXPECT_EQ(sd.FF.Date, "modif;date:>= 45000");

    const struct {
        // Each row spoils one control of an otherwise default state, so the refusal can come from
        // that control alone.
        void (*setUp)(TFileFiltersState &);
        TFileFiltersState::Tab tab;
        const char *text;
    } refusals[] = {
        {[](TFileFiltersState &f) { f.Subfolders = TFileFiltersState::scExcept; }, TFileFiltersState::tabSubfolders,
         "[889]"},
        {[](TFileFiltersState &f) { f.SizeOn = true, f.SizeValue.clear(); }, TFileFiltersState::tabSize, "[828]"},
        // Typed straight into the memo, it would be refused when the task is saved.
        {[](TFileFiltersState &f) { f.Masks.MaskChoice = TMaskFrameState::mcOnly, f.Masks.Memo = {"*.a", "a>b"}; },
         TFileFiltersState::tabMasks, "[37]"},
    };
    for (const auto &r : refusals) {
        // The recorder is new for each row, so the count below covers the boxes of this refusal
        // only.
        BoxRecorder boxes;
        TFileFiltersState f;
        f.Init({});
        r.setUp(f);
        TSourceData out = folderObject();
        EXPECT_FALSE(f.ControlsToFF(out, tab)) << r.text;
        // On refusal the second argument names the page holding the wrong control.
        EXPECT_EQ(tab, r.tab) << r.text;
        ASSERT_EQ(boxes.boxes.size(), 1) << r.text;
        // Taking three characters after the bracket gives "889" and "828", but "37]" for the
        // two-digit number, so the closing bracket is part of what is looked for there.
        EXPECT_TRUE(boxes.boxes[0].text.contains(u8(r.text).mid(1, 3))) << qPrintable(boxes.boxes[0].text);
    }
}

TEST(MaskFrameState, ChoicesMemoAndOutput)
{
    TMaskFrameState m;
    // The prefix "-:" selects the except choice and is not shown in the memo. The remaining text
    // is split at ";" into lines, and the output puts both back.
    m.SetMasksControls(QStringLiteral("-:*.tmp;*.bak"), false);
    EXPECT_EQ(m.MaskChoice, TMaskFrameState::mcExcept);
    EXPECT_EQ(m.Memo, QStringList({"*.tmp", "*.bak"}));
    EXPECT_EQ(m.GetOutputMasks(), "-:*.tmp;*.bak");

    m.SetMasksControls(QString(), false);
    EXPECT_EQ(m.MaskChoice, TMaskFrameState::mcAll);
    // The memo shows "*.*" for an empty filter, but that line is only for display: the output for
    // all files stays empty.
    EXPECT_EQ(m.Memo, QStringList({"*.*"}));
    EXPECT_FALSE(m.ListEnabled());

    // "*.*" alone means all files, also under only-the-listed.
    m.MaskChoice = TMaskFrameState::mcOnly;
    // The check does more than answer yes or no: it may change the choice, so the output must be
    // read after it.
    ASSERT_TRUE(m.CheckMasks());
    EXPECT_EQ(m.MaskChoice, TMaskFrameState::mcAll);
    EXPECT_EQ(m.GetOutputMasks(), "");

    m.MaskChoice = TMaskFrameState::mcOnly;
    // The memo still holds the lone "*.*" here. The first entry takes its place and the second is
    // added below, so the list ends up with two lines and not three.
    m.AppendEntry(QStringLiteral("*.docx"));
    m.AppendEntry(QStringLiteral("<^a$>"));
    EXPECT_EQ(m.Memo, QStringList({"*.docx", "<^a$>"}));
    EXPECT_EQ(m.GetOutputMasks(), "*.docx;<^a$>");

    // Unticking the global box leaves an editable copy of the global list.
    GlobalMasksFixture global(QStringLiteral("*.jpg;*.png"));
    // Loading the global list replaces the two entries added above, and the choice is locked while
    // the box is ticked.
    m.ReloadFromGlobal(true);
    EXPECT_FALSE(m.ChoiceEnabled());
    m.ReloadFromGlobal(false);
    EXPECT_TRUE(m.ListEnabled());
    EXPECT_EQ(m.GetOutputMasks(), "*.jpg;*.png");
}

TEST(AddMaskState, TypedEntries)
{
    // The mask column tells a file mask from a regular expression. A bare word such as "docx"
    // becomes "*.docx" unless it is meant for exclusions, and an expression gets angle brackets
    // only if it was typed without them.
    const struct {
        const char *typed;
        bool mask, forSubfolders;
        TAddMaskState::Outcome outcome;
        const char *entry;
    } cases[] = {
        {"docx", true, false, TAddMaskState::Outcome::Accepted, "*.docx"},
        {"Temp\\*", true, false, TAddMaskState::Outcome::Accepted, "Temp\\*"},
        {"Cache", true, true, TAddMaskState::Outcome::Accepted, "Cache"}, // exclusions keep a bare word
        {"^img_[0-9]+$", false, false, TAddMaskState::Outcome::Accepted, "<^img_[0-9]+$>"},
        {"<a|b>", false, true, TAddMaskState::Outcome::Accepted, "<a|b>"},
        {"  ", true, false, TAddMaskState::Outcome::Cancelled, ""},
        {"*.*", true, false, TAddMaskState::Outcome::Cancelled, ""},
        {"*.a;*.b", true, false, TAddMaskState::Outcome::Refused, ""},
        {"a>b", true, false, TAddMaskState::Outcome::Refused, ""},
        {"x<y", false, false, TAddMaskState::Outcome::Refused, ""},
        {"<(unclosed>", false, false, TAddMaskState::Outcome::Refused, ""}, // does not compile
        {"a|b*", true, true, TAddMaskState::Outcome::Refused, ""},          // would split the list
        {"*.doc", true, false, TAddMaskState::Outcome::Refused, ""},        // there already
    };
    for (const auto &c : cases) {
        BoxRecorder boxes;
        TAddMaskState s;
        // The list already holds "*.doc", which is what makes the last row a duplicate.
        s.Init({QStringLiteral("*.doc")}, c.forSubfolders, false, c.mask);
        QString entry;
        EXPECT_EQ(s.Confirm(u8(c.typed), entry), c.outcome) << c.typed;
        // The entry must stay empty when the input is cancelled or refused, so a caller never
        // finds half-accepted text in it.
        EXPECT_EQ(entry, u8(c.entry)) << c.typed;
        // A refusal explains itself with exactly one box, while blank input and "*.*" end the
        // dialog without one.
        EXPECT_EQ(boxes.boxes.size(), c.outcome == TAddMaskState::Outcome::Refused ? 1 : 0) << c.typed;
    }

    TAddMaskState remote;
    remote.Init({}, true, true, false);
    // The height is a sum: the form for expressions, plus the extra part shown because this entry
    // is for exclusions.
    EXPECT_EQ(remote.FormHeight(), TAddMaskState::kRegExHeight + TAddMaskState::kExclusionExtra);
    EXPECT_TRUE(remote.Subject().contains(QStringLiteral("Source/Images_[0-9]+/tmp"))) << qPrintable(remote.Subject());
    // The mode is switched on a live state, so the subject has to be worked out from the current
    // flag and not kept from Init.
    remote.IsMask = true;
    EXPECT_TRUE(remote.Subject().contains(QStringLiteral("Source/Image*"))) << qPrintable(remote.Subject());
    EXPECT_TRUE(remote.Caption().contains(QStringLiteral("1227")) || remote.Caption().startsWith(QLatin1Char(' ')));
}

TEST(FileFiltersState, ExclusionListRules)
{
    TFileFiltersState s;
    s.Init({});
    s.AddToVTSubfolders(eoFolder, QStringLiteral("Cache"));
    // Cache already covers everything below it, so the deeper folder is not added.
    s.AddToVTSubfolders(eoFolder, QStringLiteral("Cache\\Sub"));
    EXPECT_EQ(subfolderTexts(s), QStringList({"1:Cache"}));
    s.Init({});
    s.AddToVTSubfolders(eoFolder, QStringLiteral("Cache\\Sub"));
    // In the opposite order the wider folder pushes out the narrower one, so both orders end with
    // the same list.
    s.AddToVTSubfolders(eoFolder, QStringLiteral("Cache"));
    EXPECT_EQ(subfolderTexts(s), QStringList({"1:Cache"}));

    // Sorted by type, then text ignoring case; the addition is focused.
    s.AddToVTSubfolders(eoFile, QStringLiteral("a.txt"));
    s.AddMaskExclusion(QStringLiteral("<x|y>"));
    s.AddToVTSubfolders(eoFolder, QStringLiteral("build"));
    // Ignoring case puts build before Cache, where a plain character comparison would put the
    // capital first. The expression leads because "<" sorts before letters, and a.txt is last
    // because its type is 2.
    EXPECT_EQ(subfolderTexts(s), QStringList({"1:<x|y>", "1:build", "1:Cache", "2:a.txt"}));
    // The focus follows the last addition to its sorted place: build was added last and stands at
    // index 1.
    EXPECT_EQ(s.FocusedSubfolder, 1);
    EXPECT_EQ(s.VTSubfolders[0].obj_type_st, TFileFiltersState::GetType_st(QStringLiteral("<x|y>"), 1));

    // An expression holding "|" stays one entry when stored and read again.
    s.Subfolders = TFileFiltersState::scExcept;
    TSourceData sd = folderObject();
    TFileFiltersState::Tab tab;
    ASSERT_TRUE(s.ControlsToFF(sd, tab));
    TFileFiltersState back;
    // The stored list separates its entries with "|" as well, so reading must not split inside the
    // angle brackets; otherwise "<x|y>" would come back as two broken entries.
    back.Init(sd.FF);
    EXPECT_EQ(subfolderTexts(back), subfolderTexts(s));

    // Edits pass the checks of an addition and its nesting rule.
    BoxRecorder boxes;
    // Index 1 is build here. The two bad texts each bring up a box, while the last edit, which
    // changes only the case, returns false silently; that is why two boxes are counted for three
    // failures.
    EXPECT_FALSE(s.EditSubfolder(1, QStringLiteral("a|b")));
    EXPECT_FALSE(s.EditSubfolder(1, QStringLiteral("<(bad>")));
    EXPECT_FALSE(s.EditSubfolder(1, QStringLiteral("BUILD"))); // same but for case: nothing to do
    EXPECT_EQ(boxes.boxes.size(), 2);
    // The new text lies under Cache, so the edited entry disappears into it. The edit still counts
    // as done, and the list shrinks from four entries to three.
    EXPECT_TRUE(s.EditSubfolder(1, QStringLiteral("Cache\\deep")));
    EXPECT_EQ(subfolderTexts(s), QStringList({"1:<x|y>", "1:Cache", "2:a.txt"}));
    // After the merge index 1 means Cache, no longer the entry edited before, so callers must not
    // keep an index across an edit.
    EXPECT_TRUE(s.EditSubfolder(1, QStringLiteral("out")));
    EXPECT_EQ(subfolderTexts(s), QStringList({"1:<x|y>", "1:out", "2:a.txt"}));
    // Both numbers refer to the list as it was before the call: entries 0 and 2 go, and the one
    // between them stays.
    s.DeleteSubfolders({2, 0});
    EXPECT_EQ(subfolderTexts(s), QStringList({"1:out"}));

    // A path with a pattern offers no exclusion list.
    s.SetPathPattern(true);
    // The choice was except until now; setting the pattern moves it back to all by itself.
    EXPECT_EQ(s.Subfolders, TFileFiltersState::scAll);
}

class ExclusionPicking : public ::testing::Test {
protected:
    // The variable belongs to the whole process, so it is removed after each test to keep the
    // share out of the following ones.
    void TearDown() override { qunsetenv("VARNOK_CONNECTABLE_SHARES"); }
    // Must stay declared before the drives, which are built from it: members are created in order
    // of declaration and destroyed in reverse.
    TestDir dir_;
    DrivesFromTable drives_{dir_, QStringLiteral("D=@D|DATA|fixed")};
};

TEST_F(ExclusionPicking, FolderMustExistAndHoldSomething)
{
    dir_.write(QStringLiteral("D/Full/a.txt"), "a");
    QDir().mkpath(dir_.file(QStringLiteral("D/Empty")));
    const struct {
        const char *path;
        bool ok;
        const char *box;
    } cases[] = {
        {"D:\\Full\\", true, ""},
        {"<DATA>:\\Full", true, ""},
        {"D:\\Missing", false, "902"},
        {"D:\\Empty", false, "904"},
        {"  ", false, "828"},
    };
    for (const auto &c : cases) {
        BoxRecorder boxes;
        TFileFiltersState s;
        QString root;
        EXPECT_EQ(s.LocalExclusionRoot(u8(c.path), QStringLiteral("Path"), QString(), QString(), root), c.ok) << c.path;
        if (c.ok) {
            // Both accepted spellings lead to the same root: the trailing backslash is cut off and
            // the volume label is replaced by its drive letter.
            EXPECT_EQ(root, "D:\\Full");
            EXPECT_TRUE(boxes.boxes.isEmpty());
        } else {
            ASSERT_EQ(boxes.boxes.size(), 1) << c.path;
            // Bad input on a local path is only a warning, whereas a failed share login is
            // reported as an error.
            EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning);
        }
    }
}

TEST_F(ExclusionPicking, ShareConnectedWithTheFramesCredentials)
{
    dir_.write(QStringLiteral("docs/Sub/a.txt"), "a");
    // An entry gives the share's network name, the host folder behind it, the login and the
    // password. It must be set before the first attempt to connect.
    qputenv("VARNOK_CONNECTABLE_SHARES",
            QStringLiteral("\\\\srv\\docs=%1|alice|Pa55word").arg(dir_.file(QStringLiteral("docs"))).toUtf8());
    {
        BoxRecorder boxes;
        TFileFiltersState s;
        QString root;
        EXPECT_FALSE(s.LocalExclusionRoot(QStringLiteral("\\\\srv\\docs"), QString(), QStringLiteral("alice"),
                                          QStringLiteral("wrong-secret"), root));
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
        // The message for a failed login must not repeat the password that was typed.
        EXPECT_FALSE(boxes.boxes[0].text.contains(QStringLiteral("wrong-secret")));
    }
    // The failed attempt had its own recorder in the scope above, so this one starts empty and
    // later counts only the box about refused names.
    BoxRecorder boxes;
    TFileFiltersState s;
    QString root;
    ASSERT_TRUE(s.LocalExclusionRoot(QStringLiteral("\\\\srv\\docs\\"), QString(), QStringLiteral("alice"),
                                     QStringLiteral("Pa55word"), root))
        << qPrintable(boxes.texts().join(QLatin1Char('|')));
    EXPECT_EQ(root, "\\\\srv\\docs");

    // Picked objects are kept relative to the folder; names a filter cannot hold are refused together.
    TMassSourceData picked;
    // The root itself adds nothing because no relative path is left, and a.txt adds nothing
    // because Sub already covers it. The names with "|" and "?" are refused. Sub and b.txt remain,
    // the latter although no such file was written to the folder.
    for (const auto &[path, type] : {std::pair{"\\\\srv\\docs", 1}, {"\\\\srv\\docs\\Sub", 1},
                                     {"\\\\SRV\\docs\\Sub\\a.txt", 2}, {"\\\\srv\\docs\\odd|name", 2},
                                     {"\\\\srv\\docs\\what?", 1}, {"\\\\srv\\docs\\b.txt", 2}}) {
        TSourceData o;
        o.FullPath = u8(path);
        o.ObjectType = quint8(type);
        picked << o;
    }
    s.AddPickedObjects(root, picked);
    EXPECT_EQ(subfolderTexts(s), QStringList({"1:Sub", "2:b.txt"}));
    // Two names were refused but only one box appears, and it lists both.
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("odd|name")));
    EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("what?")));
}
