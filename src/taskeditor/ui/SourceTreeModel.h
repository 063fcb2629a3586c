#pragma once
#include "taskeditor/SourceTree.h"

#include <QAbstractItemModel>

// Shows one tree of the source chooser: a node's name, icon, check mark and
// (grey) hidden look, its full path under PathRole. A folder is listed the
// first time the view expands it (fetchMore), after which listed is emitted
// so that the window can start the expand-button refresh for it.
class TSourceTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int PathRole = Qt::UserRole + 1;
    // The colour of hidden files and folders.
    static constexpr unsigned kHiddenRgb = 0x777777;

    TSourceTreeModel(TSourceTree &tree, QObject *parent);

    const TSourceTree &Tree() const { return tree_; }
    void SetCheckable(bool on);
    void SetShowFiles(bool on) { withFiles_ = on; }
    int NodeOf(const QModelIndex &index) const;
    QModelIndex IndexOf(int node) const;

    // The tree is about to change wholesale / has changed wholesale.
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    // A node's expand button may have changed (the refresh found children).
    void ExpandButtonChanged(int node);
    // Checks the node as a click would (a mixed node stays).
    bool SetChecked(int node, bool checked);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void listed(int node);
    void checksChanged();

private:
    // Tells the view about the check marks of the node, its ancestors and its listed descendants.
    void announceChecks(int node);

    TSourceTree &tree_;
    bool checkable_ = false;
    bool withFiles_ = false;
};
