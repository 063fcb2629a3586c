#pragma once

class QAbstractItemModel;
class QAbstractItemView;
class QModelIndex;

// Unchecks every descendant of the node (check-state role), depth first.
void UncheckAllChilds(QAbstractItemModel *model, const QModelIndex &node);

// Repaints the row of one node at once; a failure is traced as
// "<<< MyRepaintNode: " + message.
void MyRepaintNode(QAbstractItemView *view, const QModelIndex &node);
