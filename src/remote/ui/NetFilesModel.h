#pragma once
#include <QAbstractItemModel>
#include <QList>

#include "remote/NetBrowseModel.h"

// The remote folder tree of TNetBrowseModel as an item model for the
// browser's tree view: one column of names with icons (by each record's
// ImageIndex in the program's icon list), the expand button exactly while a
// node's IsHasChildren holds, and check boxes (when switched on) that follow
// the model's rules instead of Qt's automatic tristate.
class TNetFilesModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TNetFilesModel(QObject *parent = nullptr);

    TNetBrowseModel &Tree() { return tree_; }
    const TNetBrowseModel &Tree() const { return tree_; }

    void SetCheckBoxes(bool on);
    bool CheckBoxes() const { return checkBoxes_; }
    void SetHeader(const QString &caption) { header_ = caption; }

    TNetBrowseNode *Node(const QModelIndex &index) const;
    QModelIndex IndexOf(const TNetBrowseNode *node) const;

    void Clear();
    // A new root node for the folder, then its entries (the first listing).
    QModelIndex SetRoot(const QString &folder, quint8 rootType);
    // Adds the listed entries under the node with their icons; false when
    // it got none (it then loses its expand button).
    bool Fill(const QModelIndex &index, const QList<TNetRec> &entries, bool showFiles);
    // A folder made on the server, added in its sorted place.
    QModelIndex AddFolder(const QModelIndex &parent, const QString &name);
    // The user's click on a check box (ignored for a mixed node).
    bool Toggle(const QModelIndex &index);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // A check box changed (by the user or by OK).
    void CheckChanged();

private:
    void checksChanged(TNetBrowseNode *node);
    void setIcons(TNetBrowseNode *node);
    TNetBrowseModel tree_;
    bool checkBoxes_ = true;
    QString header_;
};
