#pragma once
#include "taskeditor/ui/SourcePropertiesDialog.h"

#include <QIcon>

class QGroupBox;
class QToolButton;
class TVolumeBindFrame;

// The properties of a local or network (UNC) folder or file of a task:
// its path, the level of the path kept in the backup, the credentials of
// a share and the file filter. Set SD_in and the path flags, exec(); after
// OK read SD_out.
class TObjectPropertiesForm : public TSourcePropertiesDialog {
    Q_OBJECT
public:
    explicit TObjectPropertiesForm(QWidget *parent = nullptr);

    bool isPathEditable_in = true;
    bool isPathSelectable_in = true;

    TVolumeBindFrame *VolumeBindFrame;
    QGroupBox *gbAccessParam;
    QLineEdit *edLogin;
    QLineEdit *edPassword;
    QToolButton *btnShowPwd;
    QPushButton *btnTestSource;

    void FormShow() override;
    void edPathChange();
    void edPathExit() override;
    void btnOKClick();
    void btnBrowseClick();
    void btnTestSourceClick();

private:
    QIcon eyeOpen_, eyeClosed_;
};
