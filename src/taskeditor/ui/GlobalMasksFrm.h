#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class TMaskFrame;

// Edits the program-wide masks ("GlobalMasks") that a filter's masks "@"
// stand for. exec(); OK has stored them (or deleted the parameter).
class TGlobalMasksForm : public QDialog {
    Q_OBJECT
public:
    explicit TGlobalMasksForm(QWidget *parent = nullptr);

    QLabel *lblInfo;
    TMaskFrame *MaskFrame;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    void btnOKClick();
};
