#pragma once
#include "taskeditor/MaskFrameState.h"

#include <QFrame>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// Which dialog holds a filter frame or a mask frame: the add dialogs are
// remote in the remote properties dialog, and the global masks editor has
// no global-masks box of its own.
enum class TFilterHost { Local, Remote, GlobalMasks };

// Which files of a source count by name: all, only the listed masks, all
// but the listed, or the global masks.
class TMaskFrame : public QFrame {
    Q_OBJECT
public:
    explicit TMaskFrame(QWidget *parent = nullptr);

    void Init(TFilterHost host, const QString &masks, bool isGlobalMasks);
    void SetMasksControls(const QString &masks, bool isGlobalMasks);
    // False (a warning was shown) when a line cannot be stored.
    bool CheckMasks();
    QString GetOutputMasks();
    bool UseGlobalMasks() const;
    // The controls as state, and a state shown (the filter frame checks and writes through them).
    TMaskFrameState CurrentState();
    void ShowState(const TMaskFrameState &state);

    QRadioButton *rbAll;
    QRadioButton *rbOnly;
    QRadioButton *rbExcept;
    QPlainTextEdit *mmMasks;
    QPushButton *btnAddMask;
    QPushButton *btnAddRegEx;
    QCheckBox *cbGlobalMasks;
    QPushButton *btnGlobalMasksEditor;

    void btnAddClick(bool isMask);
    void cbGlobalMasksClick();
    void btnGlobalMasksEditorClick();

private:
    void toState();
    void fromState();
    void enableControls();

    TMaskFrameState state_;
    TFilterHost host_ = TFilterHost::Local;
};
