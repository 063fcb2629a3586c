#pragma once
#include "taskeditor/ScheduleTimeList.h"
#include "taskeditor/ui/ScheduleDialog.h"

#include <QIcon>

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QStackedWidget;
class QTreeWidget;

// The dialog of one list of schedule entries: the times of day of a time
// schedule (IsTime_in) or the events of an event schedule. Set the inputs,
// exec(); on OK JArray_out holds the list (empty for an empty list).
class TScheduleTimeForm : public TScheduleDialog {
    Q_OBJECT
public:
    explicit TScheduleTimeForm(QWidget *parent = nullptr);

    bool IsTime_in = true;
    QString JArray_in;
    QString JArray_out;

    // The image of the add-menu entry of a kind.
    QIcon GetImageForEvType(int kind) const;
    // The add menu's entry of a kind (also the shutdown entry, never offered).
    QAction *AddAction(int kind) const;
    // Opens the entry dialog for the focused item (existing) or a new one.
    void AddEditTimeEntry(const QString &existing, int kind, const QString &caption);
    // The items as listed.
    const TScheduleTimeList &List() const { return list_; }

    QTreeWidget *vtTime;
    QLabel *lblEmpty;
    QStackedWidget *listOrHint;
    QListWidget *lbDetails;
    QPushButton *btnAdd;
    QPushButton *btnEdit;
    QPushButton *btnDelete;
    QMenu *pmAdd;
    QCheckBox *chkApplyToAll;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void okClicked() override;

private:
    void FormShow();
    void refresh();
    void focusChanged();
    void editFocused();
    void deleteSelected();

    TScheduleTimeList list_;
    QList<QAction *> addActions_; // by kind - 1
};
