#include "ui/TreeHelpers.h"

#include "foundation/diagnostics/TraceLog.h"

#include <QAbstractItemView>
#include <exception>

void UncheckAllChilds(QAbstractItemModel *model, const QModelIndex &node)
{
    for (int row = 0; row < model->rowCount(node); ++row) {
        const QModelIndex child = model->index(row, 0, node);
        UncheckAllChilds(model, child);
        model->setData(child, Qt::Unchecked, Qt::CheckStateRole);
    }
}

void MyRepaintNode(QAbstractItemView *view, const QModelIndex &node)
{
    try {
        QRect row = view->visualRect(node);
        row.setLeft(0);
        row.setRight(view->viewport()->width());
        view->viewport()->repaint(row);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< MyRepaintNode: ") + QString::fromLocal8Bit(e.what()));
    }
}
