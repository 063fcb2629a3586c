#pragma once
#include <QFrame>
#include <functional>

#include "remote/TimeDifferenceChoice.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimeEdit;

// The time difference of a remote server against the local clock, as the
// FTP, SFTP and WebDAV dialogs edit it: the sign ahead, behind or same and,
// unless same, hours:minutes; optionally a button that measures it.
class TTimeDifferenceFrame : public QFrame {
    Q_OBJECT
public:
    explicit TTimeDifferenceFrame(QWidget *parent = nullptr);

    QLabel *lblTimeDifferenceTip;
    QLabel *lblServerTime;
    QComboBox *cbSign;
    QLabel *lblDifference;
    QTimeEdit *edTime;
    QLabel *lblHours;
    QPushButton *btnDifferenceAuto;

    // ServerType names the server in the tip; TimeDifference is the stored
    // text; without OnAutoClick the measuring button is hidden.
    void Init(const QString &ServerType, const QString &TimeDifference, std::function<void()> OnAutoClick);
    void cbSignChange();
    QString PackTimeDifference() const;
    // Shows a measured difference and hides the measuring button.
    void ShowMeasured(const TTimeDifferenceChoice &choice);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showChoice(const TTimeDifferenceChoice &choice);
    std::function<void()> onAutoClick_;
};
