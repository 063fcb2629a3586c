#pragma once
#include <QAbstractItemModel>
#include <functional>

#include "scan/FilesListTree.h"

// The item model of the files-list frame over its tree of nodes: a node's
// children are made when the view expands it (fetchMore), the check marks
// live in the nodes, and a change of a mark by the user goes to OnChecked.
class TFilesListItemModel : public QAbstractItemModel {
public:
    explicit TFilesListItemModel(TFilesListTree &tree, QObject *parent = nullptr);

    // The tree was rebuilt (BuildFilesTreeSD or BuildFilesList).
    void Reset();
    int NodeOf(const QModelIndex &index) const { return index.isValid() ? int(index.internalId()) : -1; }
    QModelIndex IndexOf(int node, int column = 0) const;
    // Repaints every row (an icon result arrived).
    void RepaintAll();

    // The user changed a node's mark: (entry index, checked).
    std::function<void(qint64 ix, bool checked)> OnChecked;
    std::function<QIcon(int imageIndex)> IconOf;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QList<TFrameColumn> Columns;

private:
    TFilesListTree &tree_;
};
