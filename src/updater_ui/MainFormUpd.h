#pragma once
#include <QWidget>
#include <memory>

#include "updater/UpdaterSession.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;

// The updater's window: a header band with the edition's logo and the main
// program's name and version, a status line, a download gauge, the change
// list (later the installation log) and one button. It draws what its
// session decides.
class TMainFormUpd : public QWidget, public IUpdaterView {
    Q_OBJECT
public:
    explicit TMainFormUpd(QWidget *parent = nullptr);
    ~TMainFormUpd() override;

    TUpdaterSession &Session() { return *session_; }

    // The controls (tests read them).
    QFrame *pnlUp = nullptr;
    QLabel *ImgLogo96_Smt = nullptr;
    QLabel *ImgLogo96_Mdw = nullptr;
    QLabel *ImgLogo96_Free = nullptr;
    QLabel *lblCurrentVersion = nullptr;
    QLabel *lblAppName = nullptr;
    QFrame *Panel1 = nullptr;
    QLabel *lblText = nullptr;
    QProgressBar *Gauge = nullptr;
    QTextEdit *memHistory = nullptr;
    QPushButton *btnUpdate = nullptr;
    QPushButton *btnClose = nullptr;

    // IUpdaterView
    void ShowStatus(const QString &text, bool error) override;
    void SetCaption(const QString &caption) override;
    void AppendMemo(const TMemoLine &line, bool scrollDown) override;
    void ClearMemo() override;
    void ShowMemo() override;
    void GrowMemo(int pixels) override;
    void SetAppNameText(const QString &text) override;
    void ShowCurrentVersionLabel(const QString &text) override;
    void ShowLogo(const QString &shortAbbr) override;
    void SetButton(const QString &caption, bool visible) override;
    bool ButtonVisible() const override;
    void MoveBtnUpdateToCenter() override;
    void SetBusy(bool busy) override;
    void SetButtonEnabled(bool enabled) override;
    void ShowGauge(qint64 maximum) override;
    void SetGaugeProgress(qint64 position) override;
    void HideGauge() override;
    void ProcessEvents() override;
    void CloseWindow() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void btnUpdateClick();
    std::unique_ptr<TUpdaterSession> session_;
    bool clickRunning_ = false;
};
