#pragma once
#include "foundation/diagnostics/MessageBoxes.h"

#include <QDialog>
#include <QIcon>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class TMenuItemStyle;

// The program's one message and input box: the text (copyable from its
// pop-up menu), an icon, an optional input field with an eye button for
// passwords, one or two buttons of a button set and an optional check box.
// Sized to its text when set up. Closing it other than by a button gives 2.
class TCustomBoxForm : public QDialog {
    Q_OBJECT
public:
    explicit TCustomBoxForm(QWidget *parent = nullptr);
    ~TCustomBoxForm() override;

    // Puts the request's texts, buttons, icon, input field and check box
    // on the form and fits the form to them.
    void Setup(const BoxRequest &request);
    // The result with the field's text and the check state (after exec).
    BoxAnswer Answer() const;
    // Shows the request modally on a form of its own.
    static BoxAnswer Run(const BoxRequest &request, QWidget *parent = nullptr);

    QGroupBox *groupBox;
    QLabel *lblPrompt;
    QLabel *Img;
    QLineEdit *edText;
    QToolButton *btnShowPwd;
    QPushButton *btn1;
    QPushButton *btn2;
    QCheckBox *chkOption;
    QMenu *pmPrompt;
    QIcon eyeOpen, eyeClosed;  // the image list of the eye button: image 0 and 1

    int DefButton = 1;      // 1 or 2: which button is the default
    int max_text_width = 600;
    bool chkOptionValueRequired = false;  // btn1 waits for the check box

protected:
    void showEvent(QShowEvent *event) override;

public slots:
    void reject() override;

private:
    void loadIcon(int icon);
    void fitToText();
    void checkBoxClicked();

    int result1_ = kBoxResultOk;
    int result2_ = kBoxResultCancel;
    TMenuItemStyle *menuStyle_;
};

// The language in which a box translates its buttons: the interface
// language, or the locale's language before one is set; empty without a
// translation engine.
QString CustomBoxLanguage();
