// The rules of a source object's properties dialogs: path checks at OK,
// the level choice, the titles, and what OK stores (with a catalogue).
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "support/BoxRecorder.h"
#include "support/CatalogueBuilder.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TextLiterals.h"
#include "taskeditor/MaskFrameState.h"
#include "taskeditor/ObjectPropertiesState.h"

#include <gtest/gtest.h>

using namespace ObjectProperties;

TEST(ObjectPropertiesState, PathChecksAtOk)
{
    const struct {
        const char *typed;
        bool isNET;
        bool ok;
        const char *path;
    } cases[] = {
        {" C:\\Data\\ ", false, true, "C:\\Data"},
        {"C:\\", false, true, "C:\\"},
        {"C:\\*.txt", false, true, "C:\\*.txt"},
        {"*.txt", false, false, ""},
        {"\\\\server\\*.doc", false, false, ""},
        {"\\\\server\\share\\*.doc", false, true, "\\\\server\\share\\*.doc"},
        {"D:\\Logs\\<^app_[0-9]+$>", false, true, "D:\\Logs\\<^app_[0-9]+$>"},
        {"D:\\Logs\\<(unclosed>", false, false, ""},
        {"D:\\a|b", false, false, ""},
        {"", false, false, ""},
        {"D:\\a\nb", false, false, ""},
        {"/site/www/", true, true, "/site/www"},
        {"/", true, true, "/"},
        {"/site/*.php", true, true, "/site/*.php"},
        {"*.php", true, false, ""},
    };
    for (const auto &c : cases) {
        // A new recorder for each row keeps the box count from carrying over.
        BoxRecorder boxes;
        QString path;
        EXPECT_EQ(CheckPathForOK(u8(c.typed), c.isNET, true, QStringLiteral("Path"), path), c.ok) << c.typed;
        if (c.ok) {
            EXPECT_EQ(path, u8(c.path)) << c.typed;
            EXPECT_TRUE(boxes.boxes.isEmpty()) << c.typed;
        } else {
            // A refusal tells the user once, from inside the check itself.
            EXPECT_EQ(boxes.boxes.size(), 1) << c.typed;
        }
    }
    // A path the user cannot edit is taken as it is.
    QString path;
    // The third argument is now false, and the bare mask that the table refuses passes.
    EXPECT_TRUE(CheckPathForOK(QStringLiteral("*.txt"), false, false, QString(), path));
}

TEST(ObjectPropertiesState, LevelsTitlesAndPanel)
{
    // itemCount: "<none>", candidates, "<whole path>".
    const struct {
        // Level 1000 selects the last item, here index 4 of 5. A level that points at a candidate
        // is its own index. One beyond the candidates falls back to the first candidate, index 1,
        // or to index 0 when the list has just its two fixed items.
        int level, count, index;
    } levels[] = {{1000, 5, 4}, {2, 5, 2}, {7, 5, 1}, {7, 2, 0}, {0, 3, 0}, {3, 3, 1}};
    for (const auto &l : levels)
        EXPECT_EQ(LevelIndexFor(l.level, l.count), l.index) << l.level << " of " << l.count;
    // The way back: the last index is stored as 1000 and not as 4, so it still means the whole
    // path when the list has another length.
    EXPECT_EQ(LevelFromIndex(4, 5), 1000);
    EXPECT_EQ(LevelFromIndex(1, 5), 1);

    // The slashes are removed, not turned into backslashes.
    EXPECT_EQ(WithoutForwardSlashes(QStringLiteral("C:/Da/ta")), "C:Data");
    EXPECT_TRUE(ShowsCredentials(QStringLiteral(" \\\\srv\\docs\\ ")));
    EXPECT_FALSE(ShowsCredentials(QStringLiteral("C:\\docs")));
    EXPECT_EQ(ParamPanelHeight(true, false), 120);
    EXPECT_EQ(ParamPanelHeight(false, true), 95);
    EXPECT_EQ(ParamPanelHeight(false, false), 40);

    EXPECT_TRUE(Title(QStringLiteral("C:\\Users\\Docs"), false, false).endsWith(QStringLiteral("\"Docs\"")));
    EXPECT_FALSE(Title(QStringLiteral(""), false, false).contains(QLatin1Char('"')));
    EXPECT_TRUE(Title(QStringLiteral("/site/a.php"), true, true).endsWith(QStringLiteral("\"a.php\"")));
    EXPECT_TRUE(BrowseTitle(QStringLiteral("C:\\Users\\Docs\\"), false, false).contains(QStringLiteral("\"Docs\"")));
    // A drive root has no last part to show, so it is quoted whole.
    EXPECT_TRUE(BrowseTitle(QStringLiteral("C:\\"), false, false).contains(QStringLiteral("\"C:\\\"")));

    EXPECT_TRUE(PathHasPattern(QStringLiteral("C:\\<^a>"), false));
    EXPECT_TRUE(PathHasPattern(QStringLiteral("C:\\*.txt"), false));
    // Angle brackets alone do not make a pattern: in front of a colon they hold a volume label.
    EXPECT_FALSE(PathHasPattern(QStringLiteral("<DATA>:\\Docs"), false));
}

// Gives each test its own catalogue in a temporary folder and installs it as the global
// connection. The order of the members matters, as they are destroyed in reverse: cn_ lets go of
// the catalogue before install_ and dir_ go, and install_ is built from dir_.
class PropertiesWithCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        CatalogueRetrySettings().retryPauseMs = 1;
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        GV.cnSQLite = cn_.get();
        // Needs the open connection, so it comes after the catalogue is made.
        LoadParams(cn_.get());
    }
    // Runs before cn_ is destroyed, so the global pointer is not left on a closed connection.
    void TearDown() override { GV.cnSQLite = nullptr; }
    TestDir dir_;
    TestInstallation install_{dir_};
    std::unique_ptr<TSQLiteConnection> cn_;
};

TEST_F(PropertiesWithCatalogue, LocalOkOffersTheExcludedAttributes)
{
    TSourceData in;
    in.FullPath = QStringLiteral("\\\\srv\\docs");
    in.Name = QStringLiteral("docs");
    in.ObjectType = otFolder;
    in.IsHidden = true;
    TFileFiltersState filters;
    filters.Init({});
    filters.AttrOn = true;
    filters.Attr.Hidden = true;
    // The last two numbers are the chosen index and the item count: 3 of 4 is the last item, hence
    // level 1000 below. The trailing separator is there to be dropped.
    TObjectInput input{QStringLiteral("\\\\srv\\docs\\"), QStringLiteral("Path"), true, true,
                       QStringLiteral("alice"), QStringLiteral("pw"), 3, 4};
    TSourceData out;
    TFileFiltersState::Tab tab;
    BoxRecorder boxes;
    ASSERT_EQ(Confirm(in, input, false, filters, out, tab), Refusal::None) << qPrintable(boxes.texts().join('|'));
    EXPECT_EQ(out.FullPath, "\\\\srv\\docs");
    EXPECT_EQ(out.DestPathLevel, 1000);
    EXPECT_TRUE(out.IsHidden);
    EXPECT_EQ(out.ObjectAccessParam, PackAccessParam(QStringLiteral("alice"), QStringLiteral("pw")));
    EXPECT_EQ(out.FF.ExcludedAttr, "faHidden");
    // The excluded attribute goes to two places, the object's own filter and this catalogue
    // parameter.
    EXPECT_EQ(StoredIniValue(cn_.get(), QStringLiteral("OfferExcludedAttr")), "faHidden");
    // A login without a password is no credential, as in the folder dialog and the chooser.
    input.Password.clear();
    // out is reused and still holds the packed login, so the empty result shows that it is
    // overwritten.
    ASSERT_EQ(Confirm(in, input, false, filters, out, tab), Refusal::None);
    EXPECT_EQ(out.ObjectAccessParam, QString());

    // Remote: no credentials, no parameter; a refused filter keeps the dialog open.
    filters.Subfolders = TFileFiltersState::scExcept;
    input.Path = QStringLiteral("/site");
    // scExcept is set without naming a subfolder; tab tells which tab holds the refused filter.
    EXPECT_EQ(Confirm(in, input, true, filters, out, tab), Refusal::Filter);
    EXPECT_EQ(tab, TFileFiltersState::tabSubfolders);
    input.Path.clear();
    // The filter is still wrong here, so getting Path shows that the path is checked first.
    EXPECT_EQ(Confirm(in, input, true, filters, out, tab), Refusal::Path);
}

TEST_F(PropertiesWithCatalogue, GlobalMasksStoredAndDeleted)
{
    TMaskFrameState frame;
    frame.InGlobalEditor = true;
    frame.SetMasksControls(QStringLiteral("*.jpg;*.png"), false);
    ASSERT_TRUE(StoreGlobalMasks(frame));
    // The masks have to reach both the catalogue row and the parameters that GetParam reads.
    EXPECT_EQ(StoredIniValue(cn_.get(), QStringLiteral("GlobalMasks")), "*.jpg;*.png");
    EXPECT_EQ(GetParam(QStringLiteral("GlobalMasks"), QString()), "*.jpg;*.png");

    frame.Memo = {QStringLiteral("*.*")};
    ASSERT_TRUE(StoreGlobalMasks(frame));
    EXPECT_EQ(StoredIniValue(cn_.get(), QStringLiteral("GlobalMasks")), "<none>");
    EXPECT_FALSE(IsParamExists(QStringLiteral("GlobalMasks")));
}
