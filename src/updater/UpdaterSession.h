#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "updater/UpdCheck.h"

class TSQLiteConnection;
class TPrlTranslate;

// What the updater's window shows; the session decides, the window only
// draws (TMainFormUpd implements it, tests record it).
class IUpdaterView {
public:
    virtual ~IUpdaterView() = default;
    // lblText: the text, red for an error (the text is then its hint too).
    virtual void ShowStatus(const QString &text, bool error) = 0;
    // The window's caption, once the language is known.
    virtual void SetCaption(const QString &caption) = 0;
    virtual void AppendMemo(const TMemoLine &line, bool scrollDown) = 0;
    virtual void ClearMemo() = 0;
    virtual void ShowMemo() = 0;
    virtual void GrowMemo(int pixels) = 0;
    virtual void SetAppNameText(const QString &text) = 0;
    virtual void ShowCurrentVersionLabel(const QString &text) = 0;
    virtual void ShowLogo(const QString &shortAbbr) = 0;
    virtual void SetButton(const QString &caption, bool visible) = 0;
    virtual bool ButtonVisible() const = 0;
    virtual void MoveBtnUpdateToCenter() = 0;
    // Window and button usable or not (hourglass while not).
    virtual void SetBusy(bool busy) = 0;
    virtual void SetButtonEnabled(bool enabled) = 0;
    virtual void ShowGauge(qint64 maximum) = 0;
    virtual void SetGaugeProgress(qint64 position) = 0;
    virtual void HideGauge() = 0;
    // Lets pending window events through.
    virtual void ProcessEvents() = 0;
    virtual void CloseWindow() = 0;
};

// Pauses and counts of the installation; tests shorten them.
struct TUpdTimings {
    int servicePasses = 20;
    int stopPendingWaitMs = 500;
    int stopErrorWaitMs = 200;
    int afterCloseRequestMs = 500;
    int closeProbes = 20;
    int closeProbeWaitMs = 250;
};
TUpdTimings &UpdTimings();

// Outside actions that tests replace.
struct TUpdActions {
    std::function<void(const QString &url)> openUrl;            // the version-history page
    std::function<int(const QString &commandLine)> startProgram; // the main program after an update
};
TUpdActions &UpdActions();

// The updater: its start-up and update check on the first paint, and the
// installation behind its button.
class TUpdaterSession {
public:
    explicit TUpdaterSession(IUpdaterView &view);
    ~TUpdaterSession();

    void FormCreate();
    void FormPaint();
    void FormClose();
    void btnUpdateClick();

    void PrintLabel(const QString &text);
    void PrintError(const QString &text, bool putToLog);
    void AddToMemo(const TMemoLine &line, bool needScrollDown);

    // State (read by tests).
    bool IsFirstPaint = false;
    QString Lang;
    QString Edition;
    QString LastVer;
    int ButtonTag = 0;

    // The folder of the updater's own program file (tests set another).
    QString OwnProgramFile;

private:
    enum class Next { Go, LastStep, Stop };
    Next startUp();
    Next connectCatalogue();
    Next loadLanguage();
    void checkForUpdate();
    void lastStep();
    void runMainProgram();
    bool elevatedForAKnownUser();
    bool stopService();
    bool closeMainProgram();
    void install();
    bool download(const QString &archive, const QString &hostArchive, const QString &fileName);
    void pause(int ms);
    void memoError(const QString &text);
    void ending();

public:
    // Progress of the download (receiving direction).
    void IdHTTP1WorkBegin(qint64 expected);
    void IdHTTP1Work(qint64 count);

private:

    IUpdaterView &view_;
    std::unique_ptr<TSQLiteConnection> cn_;
    std::unique_ptr<TPrlTranslate> translator_;
};
