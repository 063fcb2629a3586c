#pragma once
#include <QFrame>

class QLineEdit;
class QRadioButton;

// Lets a path on a disk be written with its drive letter or with its
// volume label. The host binds its path edit in edPath and calls
// SetVolumeBindControls whenever the edit's text changes; the radio
// buttons rewrite the edit into the chosen form.
class TVolumeBindFrame : public QFrame {
    Q_OBJECT
public:
    explicit TVolumeBindFrame(QWidget *parent = nullptr);

    QLineEdit *edPath = nullptr;
    QRadioButton *rbDisk;
    QRadioButton *rbVolume;

    // Shows the frame when the path has both forms (the one it holds
    // checked), hides it otherwise; never changes the edit.
    void SetVolumeBindControls();
    void rbDiskClick();
    void rbVolumeClick();
};
