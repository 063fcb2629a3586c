#pragma once
#include "taskeditor/ScheduleEditor.h"
#include "taskeditor/ui/ScheduleDialog.h"

#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTimeEdit;

// The schedule dialog: one schedule of a task or group, by time and by
// events. Set the inputs, exec(); on OK RaspisCode_out holds the schedule
// code (empty for no schedule).
class TScheduleForm : public TScheduleDialog {
    Q_OBJECT
public:
    explicit TScheduleForm(QWidget *parent = nullptr);

    QString RaspisCode_in;
    int TaskType_in = 1;
    bool IsSmall = false;
    QString RaspisCode_full;
    QString RaspisCode_out;

    // Stores a list in the state and shows it in its label.
    void ApplyTimeForControls(int type, const QString &weekdays, bool isTime, const QString &list);
    // Opens the list dialog on a copy of the list; false on Cancel.
    bool SelectTime(const QString &list, bool isTime, bool weekdayMode, QString &newList, bool &applyToAll);
    // A weekday's time label and button follow its box; its list label shows while it is ticked.
    static void SetWeekControls(bool enabled, QLabel *timeLabel, QPushButton *button, QLabel *listLabel);
    const TScheduleEditor &State() const { return state_; }

    QTabWidget *tabs;
    QComboBox *cbScheduleType;
    QStackedWidget *typePages;
    QDateEdit *dtpDay;
    QTimeEdit *dtpTime;
    QSpinBox *seNDays;
    QSpinBox *seNWeeks;
    QSpinBox *seNMonths;
    std::array<QCheckBox *, 7> chk{};
    std::array<QLabel *, 7> lblWeekTime{};
    std::array<QPushButton *, 7> btnWeekTime{};
    std::array<QLabel *, 7> lblWeekList{};
    QComboBox *cbNumDays;
    QPushButton *btnTimes2;
    QLabel *lblList2;
    QPushButton *btnTimes4;
    QLabel *lblList4;
    QPushButton *btnEvents;
    QLabel *lblEventList;
    QGroupBox *gbExpired;
    QLabel *lblExpired;
    QRadioButton *rbExpiredNothing;
    QRadioButton *rbExpiredRun;
    QRadioButton *rbExpiredOffer;
    QLabel *lblPause;
    QSpinBox *sePause;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void okClicked() override;

private:
    QWidget *makeOncePage();
    QWidget *makeCountPage(QSpinBox *&count, int maximum, const QString &unit, QPushButton *&button, QLabel *&list);
    QWidget *makeWeekPage();
    QWidget *makeMonthPage();
    QWidget *makeEventTab();
    QWidget *makeExpiredBox();
    void FormShow();
    void fromState();
    void toState();
    void typeChanged();
    void showList(QLabel *label, const QString &list);
    void editTimes(int type, int weekday);
    void numDaysToText();

    TScheduleEditor state_;
};
