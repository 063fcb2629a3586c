#pragma once
#include "foundation/display/ColumnChoice.h"

#include <QDialog>

class QHeaderView;
class QLabel;
class QPushButton;
class QToolButton;
class QTreeView;
class QTreeWidget;

// The column chooser: which columns of one of the main window's lists
// (vtName_in, the list's object name) are shown, and in which order. OK sets
// the list's header; Cancel and Esc leave it alone.
class TColumnsForm : public QDialog {
    Q_OBJECT
public:
    explicit TColumnsForm(QWidget *parent = nullptr);

    QString vtName_in;

    QLabel *lblTop;
    QTreeWidget *vtColumns;
    QToolButton *bToolMoveUp;
    QToolButton *bToolMoveDown;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    // The rows as they stand (order, checks).
    QList<TColItem> Rows() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void UpdateButtons();
    void Move(int delta);
    void PaintRows();
    void ApplyToTree();
    QTreeView *vt_ = nullptr;
};

// The list of the main window with that object name (searched among the
// top-level windows); nullptr when there is none.
QTreeView *FindMainWindowTree(const QString &name);
