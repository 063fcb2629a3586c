#pragma once
#include "foundation/diagnostics/MessageBoxes.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

// The three-way question asked when the main window closes, a running task
// is cancelled or the service is started: two choices and Cancel, with a
// check box not to ask again. The caller may change the texts, swap the
// pictures and hide the check box, and reads result_selected_out (1 first
// button, 2 second, 3 cancelled) and the check box afterwards.
class TRequestForm : public QDialog {
    Q_OBJECT
public:
    explicit TRequestForm(QWidget *parent = nullptr);

    // Puts the request's caption, text, button captions, pictures, check
    // box and height on the form (empty texts keep the form's own).
    void Setup(const BoxRequest &request);

    QLabel *lblText;
    QLabel *Img1;
    QLabel *Img2;
    QPushButton *btn1;
    QPushButton *btn2;
    QPushButton *btnClose;
    QCheckBox *chkRememberOnClose;
    int result_selected_out = kRequestCancelled;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Grows the text's row until the form is that high (pixels).
    void setTextRoomForHeight(int formHeight);
};

// Shows a three-way question modally and answers it.
BoxAnswer RunRequestForm(const BoxRequest &request, QWidget *parent = nullptr);
