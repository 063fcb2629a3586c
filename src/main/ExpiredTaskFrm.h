#pragma once
#include "catalogue/stores/MissedRunChoices.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

// Lists the missed planned runs whose schedule asks the user and lets them
// be run, skipped or asked about later. Made, filled and shown per use.
class TExpiredTaskForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRowStep = 30;

    explicit TExpiredTaskForm(QWidget *parent = nullptr);

    TExpiredItems ExpiredTasks;

    QLabel *lblTaskType;
    QLabel *lblTaskName;
    QLabel *lblTime;
    QLabel *lblAction;
    QScrollArea *ScrollBox;
    QPushButton *btnRunAll;
    QPushButton *btnIgnoreAll;
    QPushButton *btnCancel;
    QPushButton *btnOK;

    // The missed runs to ask about at the moment; true when there are any.
    bool Init(TDateTime moment);
    bool Init();
    void FillList();
    QComboBox *ComboAction(int row) const;
    void btnRunAllClick();
    void btnIgnoreAllClick();
    void btnOKClick();
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setAllChoices(int choice);
    QWidget *rows_;
    TDateTime moment_ = 0;
};
