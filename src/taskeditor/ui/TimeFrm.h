#pragma once
#include "taskeditor/TimeEntry.h"
#include "taskeditor/ui/ScheduleDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;

// The dialog of one schedule entry: one page per kind. Set EvType_in and
// Code_in, exec(); on OK Code_out holds the entry's JSON text.
class TTimeForm : public TScheduleDialog {
    Q_OBJECT
public:
    explicit TTimeForm(QWidget *parent = nullptr);

    quint8 EvType_in = 0;
    QString Code_in;
    QString Code_out;

    // One page of an event: the pause and the two choices of "only once".
    struct EventPage {
        QWidget *page;
        QSpinBox *sePause;
        QRadioButton *rbOnce;
        QRadioButton *rbEvery;
    };

    QStackedWidget *pages;
    EventPage pcOn, device, pcOff;
    QLabel *lblServiceWarning;
    QTimeEdit *teTime;
    QSpinBox *seCount;
    QComboBox *cbUnit;
    QCheckBox *chkWindow;
    QTimeEdit *teStart;
    QTimeEdit *teEnd;
    QComboBox *cbLabel;
    QLabel *lblAnyDriveHint;

protected:
    void showEvent(QShowEvent *event) override;
    void okClicked() override;

private:
    EventPage makeEventPage(const char *name, const QString &once, const QString &every);
    EventPage *eventPage();
    void FormShow();
    void toEntry();

    TTimeEntry entry_;
};
