#pragma once
#include "taskeditor/AddMaskState.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Adds one mask or regular expression, to a mask list or as an exclusion.
// Init, exec(); after OK Entry() is the text to add.
class TAddMaskForm : public QDialog {
    Q_OBJECT
public:
    explicit TAddMaskForm(QWidget *parent = nullptr);

    void Init(const QStringList &masks, bool isCalledForSubfolders, bool isNET, bool isMaskByDefault);
    QString Entry() const { return entry_; }

    QRadioButton *rbMask;
    QRadioButton *rbRegEx;
    QLabel *lblSubject;
    QLineEdit *edMask;
    QLabel *lblTip;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    void btnOKClick();

private:
    void showPage();

    TAddMaskState state_;
    QString entry_;
};
