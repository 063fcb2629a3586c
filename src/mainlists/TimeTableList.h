#pragma once
#include <QString>

#include "mainlists/TaskTree.h"
#include "mainlists/VTModel.h"
#include "foundation/stored/TimeTable.h"
#include "foundation/text/DateTime.h"

// The planned runs of the focused task: a row per day with that day's runs
// beneath it.
struct TTimeTableNode : TVTNode {
    TTimeTable tt; // a day row has EvType -1
};

enum TTimeTableColumn { ttcTime, ttcType, ttcStarted, ttcTimeTableColumnCount };

inline constexpr int kDayRowEvType = -1;
// Planned runs older than this many days are not shown.
inline constexpr int kTimeTableDaysBack = 10;

class TTimeTableModel : public TVTModel {
    Q_OBJECT
public:
    explicit TTimeTableModel(QObject *parent = nullptr);
    static TTimeTableNode *TTNode(TVTNode *node) { return static_cast<TTimeTableNode *>(node); }
    TTimeTableNode *TTNodeOf(const QModelIndex &index) const { return TTNode(NodeOf(index)); }

    // "Now" as the list compares with it (tests set it; 0: the clock).
    TDateTime Now = 0;
    TDateTime CurrentTime() const;
    // Sorts every level by time, earlier first.
    void SortByTime();

    void DblClick() override;

protected:
    QString CellText(const TVTNode *node, int column) const override;
    int CellImage(const TVTNode *node, int column) const override;
    TCellLook CellLook(const TVTNode *node, int column) const override;
    void FreeNode(TVTNode *node) override;
};

// What the schedule page shows beside the list.
struct TTimeTablePage {
    QString activePage;          // "JvPageTimeTable" or "JvPageTaskInGroup"
    QString taskInGroupText;
    QString title;
    QString text;
    bool secondVisible = false;  // second title and its panel
    QString secondTitle;
    QString secondText;
    bool listVisible = false;
    bool typeColumnVisible = false;
    bool commentVisible = false;
    QString comment;
};

// Fills the page and the list for the task. Raises QKError when the
// task's parent_id or its group's IsScheduled is not a number.
void RequeryTimeTable(TTimeTableModel &list, int taskId, TTimeTablePage &page, const TSQLiteQuery &qrTasks,
                      TSQLiteConnection *cn = nullptr);

QString vtTimeTableGetText(const TTimeTableNode &node, int column);
int vtTimeTableGetImageIndexEx(const TTimeTableNode &node, int column);
TCellLook vtTimeTablePaintText(const TTimeTableNode &node, int column, bool focused, TDateTime now);
// Earlier first; never equal.
int vtTimeTableCompareNodes(const TTimeTableNode &a, const TTimeTableNode &b);
// Toggles the expansion of the focused row.
void vtTimeTableDblClick(TTimeTableModel &list);
void vtTimeTableFreeNode(TTimeTableNode *node);
