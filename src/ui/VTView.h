#pragma once
#include <QIcon>
#include <functional>

#include "ui/TreeHelpers.h"

class QStackedWidget;
class QTreeView;
class TVTModel;

// Shows a list model of the catalogue in a tree view: the view follows the
// model's focus, selection, expansion and tree lines, and the model hears
// of the user's. The model's plain values (picture index, bold, colour,
// hint) become the view's icons, fonts, colours and tool tips, and keys go
// to the model's key handler first.
void BindTreeView(QTreeView *view, TVTModel *model);

// The pictures, fonts and colours of the model's plain values.
class TVTLookDelegate : public TGridLineDelegate {
    Q_OBJECT
public:
    explicit TVTLookDelegate(QTreeView *view);
    // The picture of an animation frame of the running task.
    static void SetAnimationFrameIcon(std::function<QIcon(int frame)> icon);

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// Removes the view's hint handler: from now on tool tip requests over the
// view are dropped and its model is no more asked for hints (the window
// cleans up before it closes and its lists' data goes away).
void RemoveVTHintHandler(QTreeView *view);

// Activates the page of the page list whose object name equals the name
// without regard to case, when it is not the active one already.
void SetActivePage(QStackedWidget *pages, const QString &name);

// Stores the tree's column layout under its name when it changed.
bool SaveVTColumns_IfNeeded(QTreeView *tree, const QString &name, int dpi = 96);
