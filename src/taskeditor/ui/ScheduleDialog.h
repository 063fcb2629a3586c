#pragma once
#include <QDialog>

class QHBoxLayout;
class QPushButton;
class QTimeEdit;

// What the schedule dialogs share: F1 opens the schedule help page, Esc
// closes as Cancel (QDialog's own), and the OK and Cancel buttons at the
// bottom right.
class TScheduleDialog : public QDialog {
    Q_OBJECT
public:
    explicit TScheduleDialog(QWidget *parent = nullptr);

    // A time picker in the program's time format for controls.
    static QTimeEdit *NewTimePicker(QWidget *parent, const QString &name);

    QPushButton *btnOK;
    QPushButton *btnCancel;

protected:
    // The row of OK and Cancel, right-aligned; OK runs okClicked().
    QHBoxLayout *buttonRow();
    // Translates the form's texts when a translation engine runs.
    void translate();
    virtual void okClicked() = 0;
    void keyPressEvent(QKeyEvent *event) override;
};
