#pragma once
#include "settings/ConnectionRows.h"
#include "settings/ProgramSettings.h"

#include <QDialog>
#include <QIcon>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class TVolumeBindFrame;

// Set when a saved connection that tasks may use was changed (cleared when
// the settings dialog is created); the main window rebuilds its task tree then.
extern bool ConnectionsChanged;

// The program settings dialog: six pages (general, password, settings file,
// connections, proxy, error handling). A caller may hide pages before
// showing (SetPageVisible); OK checks and saves only the visible pages.
// Connection changes are stored at once, whatever closes the dialog.
class TSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsForm(QWidget *parent = nullptr);

    // Whether the main window shows a synchronisation task (which has no
    // backups list); the main window sets it.
    static std::function<bool()> &MainWindowShowsSyncTask();

    QTabWidget *pages;
    // general
    QLabel *lblPrior;
    QComboBox *cbPrior;
    QLabel *lblStoreLog;
    QSpinBox *spnStoreLog;
    QCheckBox *chkRemindCheckUpdates;
    QSpinBox *spnRemindCheckUpdates;
    QLabel *lblRemindDays;
    QLabel *lblRememberOnClose;
    QComboBox *cbRememberOnClose;
    QLabel *lblTempFolder;
    QLineEdit *edTempFolder;
    QToolButton *btnTempFolder;
    QGroupBox *gbShowHint;
    QRadioButton *rbTip1;
    QRadioButton *rbTip2;
    QRadioButton *rbTip3;
    QSpinBox *spnShowHint;
    QLabel *lblShowHintSeconds;
    QCheckBox *chkTipDetailedInfo;
    QLabel *lblWaitSeconds_AppearDisk;
    QSpinBox *spnWaitSeconds_AppearDisk;
    QLabel *lblWaitSeconds;
    QCheckBox *chkStartAtWindowsStartup;
    QPushButton *btnColumns;
    QMenu *mnuColumns;
    // password
    QLabel *lblNewPwd;
    QLineEdit *edNewPwd;
    QToolButton *btnShowPwd;
    QCheckBox *chkControlQuestion;
    QLabel *lblQ;
    QLineEdit *edQ;
    QLabel *lblA;
    QLineEdit *edA;
    QCheckBox *chkLockOnMinimizeToTray;
    QLabel *lblLockOnMinimizeToTray;
    // settings file
    QLabel *lblDescription;
    QRadioButton *rbNoDuplicate;
    QRadioButton *rbDuplicate;
    QLineEdit *edDuplicateSettingsFolder;
    QToolButton *btnDuplicateSettingsFolder;
    TVolumeBindFrame *VolumeBindFrame;
    QGroupBox *gbDuplicateFreq;
    QRadioButton *rbOnceDay;
    QRadioButton *rbSeveralDay;
    QPushButton *btnCopySettingsFile;
    QPushButton *btnVacuumSettingsFile;
    QPushButton *btnOpenSettingsFolder;
    // connections
    QTreeWidget *vtConn;
    QPushButton *btnAddConn;
    QMenu *mnuAddConn;
    QPushButton *btnEditConn;
    QPushButton *btnDeleteConn;
    // proxy
    QCheckBox *chkIsHTTPProxy;
    QLabel *lblProxyServer;
    QLineEdit *edProxyServer;
    QLabel *lblProxyPort;
    QLineEdit *edProxyPort;
    QCheckBox *chkProxyAuth;
    QLabel *lblProxyLogin;
    QLineEdit *edProxyLogin;
    QLabel *lblProxyPwd;
    QLineEdit *edProxyPwd;
    QToolButton *btnShowProxyPwd;
    // error handling
    QGroupBox *gbIfError;
    QCheckBox *chkShowErrorIfError;
    QCheckBox *chkRestartProgramIfError;

    QPushButton *btnOK;
    QPushButton *btnCancel;

    // The page's widget, and hiding or showing it.
    QWidget *Page(TSettingsPage page) const;
    void SetPageVisible(TSettingsPage page, bool visible);
    TSettingsPages VisiblePages() const;

    void SetShowTipControls();
    void PrintDescription_SettingsFile();
    void RequeryConnections();
    void AddEditConnection(int kind, bool isNew);
    const QList<TConnItem> &ConnectionRows() const { return rows_; }

    void btnOKClick();
    void btnCopySettingsFileClick();
    void btnVacuumSettingsFileClick();
    void btnDeleteConnClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildGeneralPage();
    void buildPasswordPage();
    void buildSettingsFilePage();
    void buildConnectionsPage();
    void buildProxyPage();
    void buildErrorsPage();
    void FormCreate();
    void ApplyDependentStates();
    void UpdateConnButtons();
    void ShowColumnsForm(const QString &treeName, const QString &caption);
    void BrowseFolder(QLineEdit *edit, const QString &title);
    TProgramSettings Values() const;
    QWidget *FieldByName(const QString &name) const;
    TConnItem *FocusedRow();
    QString shortcutChoice() const;

    QList<TConnItem> rows_;
    int priorAtCreation_ = 9;
    QIcon eyeOpen_, eyeClosed_;
};

// Shows the dialog with the proxy page alone; true on OK.
bool ShowProxySettingsOnly(QWidget *parent);
