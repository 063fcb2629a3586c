// The column layouts of two trees kept in the catalogue's parameter
// "widths_VT_columns" (stored only when changed) and restored from it after the program loads again.
#include "support/CatalogueFixture.h"

#include "catalogue/stores/Params.h"
#include "support/CatalogueBuilder.h"
#include "support/LayoutTrees.h"
#include "ui/TreeColumns.h"
#include "ui/VTView.h"

namespace {

const QString kLayoutParam = QStringLiteral("widths_VT_columns");

}  // namespace

TEST_F(CatalogueTest, ColumnLayoutsRoundTripThroughTheParameterStore)
{
    // The catalogue starts with one unrelated parameter and no layout, so the first save of each
    // tree counts as a change.
    SetIniParams(cn_.get(), {{QStringLiteral("Lang"), QStringLiteral("en")}});
    LoadParams(cn_.get());
    auto logs = MakeLayoutTree({50, 50});
    logs->header()->resizeSection(0, 140);
    logs->header()->hideSection(1);
    auto log = MakeLayoutTree({50, 50, 50});
    log->header()->resizeSection(2, 210);
    // Moving column 2 to the front pushes column 0 to position 1 and column 1 to position 2. The
    // stored text keeps the columns in their logical order, so its pos values read 1, 2, 0.
    log->header()->moveSection(2, 0);
    EXPECT_TRUE(SaveVTColumns_IfNeeded(logs.get(), QStringLiteral("vtLogs")));
    EXPECT_TRUE(SaveVTColumns_IfNeeded(log.get(), QStringLiteral("vtLog")));
    log->header()->resizeSection(0, 75);
    EXPECT_TRUE(SaveVTColumns_IfNeeded(log.get(), QStringLiteral("vtLog")));
    // An unchanged layout is not stored again.
    EXPECT_FALSE(SaveVTColumns_IfNeeded(log.get(), QStringLiteral("vtLog")));

    // The hidden column keeps width=50 in the text, although QHeaderView reports size 0 for a
    // hidden section. The second save of vtLog replaced its line and left that of vtLogs alone.
    EXPECT_EQ(scalar(QStringLiteral("SELECT value FROM Ini WHERE name = 'widths_VT_columns'")).toString(),
              QStringLiteral("vtLogs:width=140;pos=0;vis=1#width=50;pos=1;vis=0\r\n"
                             "vtLog:width=75;pos=1;vis=1#width=50;pos=2;vis=1#width=210;pos=0;vis=1\r\n"));

    // Emptying the parameters in memory first makes the layouts come from the database.
    ClearParams();
    LoadParams(cn_.get());
    auto restoredLog = MakeLayoutTree({50, 50, 50});
    auto restoredLogs = MakeLayoutTree({50, 50});
    // Both layouts lie in one text, and "vtLog" is also the beginning of "vtLogs", whose line
    // comes first. A match on the bare prefix would give this tree the wrong widths.
    ParseVTColumns_apply(GetParam(kLayoutParam, QString()), restoredLog.get(), QStringLiteral("vtLog"));
    ParseVTColumns_apply(GetParam(kLayoutParam, QString()), restoredLogs.get(), QStringLiteral("vtLogs"));
    EXPECT_EQ(GetPackedVTColumns(restoredLog.get(), QStringLiteral("vtLog")),
              GetPackedVTColumns(log.get(), QStringLiteral("vtLog")));
    EXPECT_EQ(GetPackedVTColumns(restoredLogs.get(), QStringLiteral("vtLogs")),
              GetPackedVTColumns(logs.get(), QStringLiteral("vtLogs")));
}
