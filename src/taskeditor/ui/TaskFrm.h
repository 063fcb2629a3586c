#pragma once
#include <QDialog>
#include <QMap>

#include "taskeditor/BackupTypeRules.h"
#include "taskeditor/DestinationList.h"
#include "taskeditor/FreeSpaceWorker.h"
#include "taskeditor/TaskEditor.h"

#include <QIcon>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TVolumeBindFrame;

// The window in which a task or a group of tasks is created (a wizard:
// Back, Next, Cancel) or changed (pages listed in a tree: OK, Cancel). Its
// state lives in Editor (taskeditor/TaskEditor.h); ControlsFromState and
// StateFromControls copy it to and from the controls, so that the page
// checks and the save read what the window shows.
//
// Extension points: CheckPage (one page's check, TaskFrmPageChecks.cpp)
// and SaveTask (the OK action, TaskFrmSave.cpp) are virtual;
// pageChanged reports every page change once the window is shown, and
// destinationEditRequested a double click in the page tree.
class TTaskForm : public QDialog {
    Q_OBJECT
public:
    explicit TTaskForm(QWidget *parent = nullptr);
    ~TTaskForm() override;

    // Inputs and outputs of the caller.
    quint8 TaskType_in = tkTask;
    int task_id = 0;
    int group_id_in = kTopLevelParent;
    QString NeedSelectPage_in;
    bool NeedShowBalloon_in = false;
    bool NeedExcludeFromGroup_out = false;
    int NeedMoveToGroup_id_out = kTopLevelParent;
    QComboBox *cbGroups;       // filled by the caller: "<none>" (-1), then the groups
    QRadioButton *rbNoSchedule; // read by the caller after OK

    TTaskEditor Editor;

    // Loads the row (or the defaults of a new one) into the window; called
    // before the window is shown. A row that does not load shows its error
    // and gives false: the window must not be shown, so that OK cannot
    // overwrite the stored row with an empty form.
    bool Load();

    // ---- the frame
    QFrame *pnlPicture;
    QTreeWidget *tvPages;
    QStackedWidget *JvPageList;
    QLabel *lblTitle;
    QLabel *lblSourceHint;
    QLabel *lblId;
    QPushButton *btnHelp, *btnBack, *btnNext, *btnOK, *btnCancel;

    // ---- pages
    QLineEdit *edName;
    QPlainTextEdit *edComment;
    QLabel *lblGroups;
    QLineEdit *edGroupName;
    QLabel *lblFreeTasks;
    QTreeWidget *vtFreeTasks;

    QRadioButton *rbCopies, *rbSync, *rbFull, *rbDiff, *rbInc;
    QCheckBox *chkAlwaysCreateFull;
    QLabel *lblQuotaSmall;
    QSpinBox *spQuotaSmall;
    QCheckBox *chkDeleteSmallAfterFull;

    QTreeWidget *vtSourceData;
    QPushButton *btnAddSource, *btnEditSource, *btnDeleteSource;
    QMenu *pmSourceKinds;
    QMenu *pmSourceList;
    QFrame *pnlSourceConnection;
    QComboBox *cbSourceConnection;
    QPushButton *btnEditSourceConnection;
    QCheckBox *chkFollowSymLink;
    QCheckBox *chkShadowCopy;
    QCheckBox *chkDeleteSourceFiles;
    QComboBox *cbDeleteSourceAlgorithm;
    QCheckBox *chkDeleteSelfFolder, *chkDeleteEmptyFolders, *chkMoveToRecycle;
    QComboBox *cbArchBitControl;

    QRadioButton *rbPlainCopy, *rbZip, *rb7z;
    QComboBox *cbZipLevel, *cb7zLevel, *cb7zMethod, *cbZipEncryptMethod;
    QCheckBox *chkZipEncrypt, *chk7zEncrypt, *chkEncryptFileNames, *chkZipIntegrity, *chk7zIntegrity;
    QLineEdit *edZipPassword, *ed7zPassword, *edDoNotCompress;
    QRadioButton *rbOneArchive, *rbSplitArchive;
    QSpinBox *spVolumeSize, *sp7zThreads;

    QLineEdit *edUpdatePath;
    QPushButton *btnSelectUpdatePath;
    QTreeWidget *vtStorages;
    QComboBox *cbSyncReplace, *cbSyncReplaceTemplate, *cbSyncDelete;
    QSpinBox *spSyncCountMax;
    QLineEdit *edTemplateNaming, *edAppendToTemplateNaming;
    QCheckBox *chkArchToTempFirst;
    QCheckBox *chkDeleteOld, *chkQuotaCount, *chkQuotaPeriod, *chkQuotaSize, *chkDiskSpaceWarning;
    QComboBox *cbQuotaAlg;
    QSpinBox *spQuotaCount, *spQuotaPeriod, *spQuotaSize, *spDiskSpaceWarning;

    QCheckBox *chkCondFile, *chkCondHost, *chkCondApp, *chkCondBattery;
    QComboBox *cbCondObjectType, *cbCondExists, *cbCondRunning;
    QLineEdit *edCondPath, *edCondHost, *edCondApp;
    TVolumeBindFrame *frCondVolume;
    QLabel *lblCondHost, *lblHostWait;
    QSpinBox *spCondPackets, *spCondTimeout, *spBattery;
    QPushButton *btnTestHost;

    struct TProgramControls {
        QCheckBox *chkExecute;
        QLineEdit *edCommandLine;
        QRadioButton *rbCurrentUser, *rbOtherUser;
        QLineEdit *edUser, *edPassword;
        QRadioButton *rbWaitEnd, *rbWaitMax, *rbNoWait;
        QSpinBox *spWaitMax;
        QCheckBox *chkPause;
        QSpinBox *spPause;
        QCheckBox *chkBreakIfNoExecute = nullptr, *chkBreakIfExitCode = nullptr;
        QComboBox *cbExitOperator = nullptr;
        QSpinBox *spExitCode = nullptr;
        QComboBox *cbWindowState;
        QLabel *lblCommandLine, *lblRunAs, *lblUser, *lblPassword, *lblWaitSeconds, *lblPauseSeconds;
        QPushButton *btnCommandLine; // "...": the menu of path forms
    };
    TProgramControls Before, After;

    // ---- run conditions, external programs, schedule, notice, security and other settings
    QPushButton *btnCondPath, *btnCondApp;
    QLabel *lblCondPackets, *lblCondTimeout, *lblBatteryPercent;
    QMenu *pmAppFile;
    QFrame *pnlSchedule;
    QLabel *lblScheduleTitle, *lblScheduleSmallTitle;
    QPushButton *btnEditSchedule, *btnEditScheduleSmall;
    QLabel *lblSubject;
    QPushButton *btnSubjectHelp, *btnArchiveExtHelp;
    QLabel *lblLocalThreads, *lblFTPThreads, *lblActionAfterTaskWarning;
    void BindRunOptionRules();   // once, from the constructor
    void LayOutRunOptions();     // once, from the load step
    void chkCondFileClick();
    void chkCondHostClick();
    void chkCondAppClick();
    void chkCondBatteryClick();
    void btnCondPathClick();
    void btnCondAppClick();
    void chkExecute1Click();
    void chkExecute2Click();
    void SetProgramControls(TProgramControls &pc, bool before);
    void btnCommandLineClick(TProgramControls &pc);
    void ItemPathWithDiskClick();
    void ItemPathWithVolumeClick();
    QString SelectAppFile(bool ToVolume);
    void rbScheduleClick();
    void rbNoScheduleClick();
    void SetSchedulePage();
    void chkScheduleSmallClick();
    void EditSchedule(bool small);
    void cbEmailNotifyChange();
    void JvPageSecurityShow();
    void chkArchiveExtClick(bool byUser);
    void JvPageOtherShow();
    void chkCopyNTFSClick();
    void cbArchBitControlChange();
    void cbActionAfterTaskChange();
    void cbGroupsChange();
    quint8 ChosenBackupType() const; // the backup type the page shows now (0: none chosen)
    TProgramControls *AppFileGroup = nullptr; // the group whose "..." opened the path-form menu

    QRadioButton *rbSchedule;
    QLabel *lblSchedule, *lblScheduleSmall, *lblScheduleHint, *lblScheduleLock;
    QCheckBox *chkScheduleSmall;

    QTabWidget *pcNotification;
    QWidget *tsEmail; // the e-mail report's tab, brought forward by a failed notice check
    QComboBox *cbEmailNotify, *cbScreenNotify, *cbSystemEventNotify;
    QGroupBox *grpSender;
    QComboBox *cbSMTP;
    QPushButton *btnEditSMTP;
    QLineEdit *edSubject, *edDetailedRecipients, *edShortRecipients;
    QCheckBox *chkDetailed, *chkShort;
    QPushButton *btnTestMail;
    QLabel *lblSending;

    QComboBox *cbEncryptedFilesAction;
    QCheckBox *chkCopyNTFS;

    QCheckBox *chkArchiveExt;
    QLineEdit *edArchiveExt;
    QCheckBox *chkReplaceBackup, *chkCheckPrevBackup, *chkStopGroupIfError, *chkCheckFreeSpace;
    QSpinBox *spLocalThreads, *spFTPThreads, *spPauseAfterTask;
    QComboBox *cbPauseCondition, *cbActionAfterTask;

    // ---- the window's routines
    QWidget *Page(const QString &name) const;
    QString ActivePage() const;
    void GoToPage(const QString &name);
    void SetButtons();
    void NextClick();
    void BackClick();
    void HelpClick();
    // The copies between the editor's state and the controls.
    void ControlsFromState();
    void StateFromControls();
    bool IsSyncChosen() const;

    // Sources.
    void AddSourceClick();
    void ItemLocalFilesFoldersClick();
    void ItemSourceNetFilesFolders(int kind);
    void EditSourceClick();
    void DeleteSourceClick();
    void FillSourceList();
    void Ajust_vtSourceData();
    void SetSourceDataButtons();
    void SetShadowControls();
    void EditSourceConnectionClick();
    void EditSMTPClick();
    void TestHostClick();
    void TestMailClick();

    // ---- option pages: backup type, archive, naming of copies, old-copy quotas, disk-space
    // warning, synchronisation rules and deletion of source files (TaskFrmBackupType.cpp,
    // TaskFrmNaming.cpp, TaskFrmStorageOptions.cpp, TaskFrmDeleteSource.cpp)
    QLabel *lblBackupTypeDescription;
    QFrame *bvlBackupType;
    QWidget *pnlCopyTypes;
    QStackedWidget *pcArchive;
    QLabel *lblZipPassword, *lblZipEncryptMethod, *lbl7zPassword;
    QToolButton *btnShowZipPwd, *btnShow7zPwd;
    QWidget *pnlBackupNaming;
    QComboBox *cbTemplateNaming;        // edits through edTemplateNaming
    QPushButton *btnNoDateTime;
    QLabel *lblBackupNameResult;
    QWidget *pnlQuotas;
    QWidget *grpQuota;
    QLabel *lblQuotaAlg;
    QLabel *lblQuotaCountUnit, *lblQuotaPeriodUnit, *lblQuotaSizeUnit;
    QWidget *pnlStorageOptions;
    QLabel *lblAppendToTemplateNaming;
    QComboBox *cbAppendToTemplateNaming; // edits through edAppendToTemplateNaming
    QLabel *lblDiskSpaceUnit;
    QWidget *pnlSyncRules;
    QFrame *pnlSyncReplace;
    QWidget *pnlSyncReplaceTemplate;
    QLabel *lblSyncReplaceResult;
    QFrame *pnlSourceOptions;
    QWidget *grpDeleteSource;

    void BindBackupOptions();   // once, after the pages are built
    void LayOutBackupOptions(); // once, from the load step
    TBackupMode BackupModeChosen() const;
    TCopyType CopyTypeChosen() const;
    void rbCopiesClick();
    void rbSyncClick();
    void rbFullClick();
    void rbIncClick();
    void rbDiffClick();
    void ArchiveKindClick();
    void chkZipEncryptClick(bool byUser);
    void chk7zEncryptClick(bool byUser);
    void ChangeJvStoragesTitle(const QString &title);
    void RebuildTemplateNaming();
    void btnNoDateTimeClick();
    void edNameExit();
    void Print_BackupNameResult();
    void FillAppendToTemplateNaming();
    void chkDeleteOldClick();
    void chkQuotaClick();
    void chkDiskSpaceWarningClick();
    void chkCheckFreeSpaceClick();
    void cbSyncReplaceChange();
    void Print_SyncReplaceResult(bool IsVer);
    void SetDeleteSourceFilesControls();
    void chkDeleteSourceFilesClick();

    // ---- destinations: the list of a backup task, the folder of a synchronisation, their free space
    QWidget *pnlStoragesSync, *pnlStoragesBackup; // the page's two sub-pages
    QLabel *lblStorages, *lblUpdatePathAccess;
    QPushButton *btnAddStorage, *btnEditStorage, *btnDeleteStorage, *btnStorageUp, *btnStorageDown;
    QPushButton *btnClearUpdatePath;
    QMenu *pmStorageKinds;
    QTimer *tmrBalloon; // shows the copied-task balloon once
    TDestinationList Destinations;
    std::unique_ptr<TFreeSpaceRefresher> FreeSpace; // goes before Destinations, which it watches
    void BindDestinations();
    void LoadDestinations();
    void JvPageStoragesShow();
    void FillStorageList(int focused);
    void SetStorageButtons();
    int FocusedStorage() const;
    void AddStorageClick();
    void ItemLocalStorageClick();
    void AddRemoteStorage(int kind);
    void EditStorageClick();
    void DeleteStorageClick();
    void MoveStorageClick(bool up);
    void SetIsArchToTempFirst();
    bool ArchToTempFirstOffered() const; // the box "archive in the temporary folder first" applies
    void SetNeedDiskSpaceWarning();
    void RefreshFreeDiskSpace_StartThread(int nodeIx);
    void CloseDestinations();
    void btnSelectUpdatePathClick();
    void btnClearUpdatePathClick();
    void ShowUpdatePath();
    void tmrBalloonTimer();
    void destinationChanged(int index);

    virtual bool CheckPage(const QString &page, int tag);
    virtual bool SaveTask();

signals:
    void pageChanged(const QString &page);
    void destinationEditRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void FormCreate();
    void FormShow();
    void buildFrame();
    void buildPages();
    QWidget *newPage(const QString &name);
    void fillPageTree();
    void fillSourceConnections();
    void fillSMTPConnections();
    void setNoticeControls();
    QString captionFor(const QString &page) const;
    void okAction();

    QMap<QString, QWidget *> pages_;
    QList<QAction *> sourceKindItems_;
    bool closingConfirmed_ = false;
    // option pages
    void bindBackupTypePages();
    void bindNaming();
    void bindStorageOptions();
    void bindDeleteSource();
    void showStoragePanels();
    QIcon eyeOpen_, eyeClosed_;
    int appendItemsType_ = -1; // the copy type whose suffixes the box lists
    bool optionsLaidOut_ = false; // the load step has laid out the option pages; handlers follow changes
};
