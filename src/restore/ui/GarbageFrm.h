#pragma once
#include <QDialog>
#include <QList>
#include <QString>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TDelGarbageThread;

// One row of the leftovers list.
struct TGarbage {
    int id = 0;
    QString TaskName;
    quint8 ObjectType = 0;
    quint8 TypePath = 0;
    QString fullpath;
    QString fullpath_display;
    QString AccessParam;
    int Attempts = 0;
    QString ins_date;
    QString ErrorText;
    bool IsProcessing = false;
    bool IsProcessed = false;
    int ImageIndex = -1;
};

// The leftovers list: the rows of the table Garbage that no running backup
// is making, to delete from their storage (on a thread of their own) or
// to drop from the list.
class TGarbageForm : public QDialog {
    Q_OBJECT
public:
    // caption: the opener's menu item without "&".
    explicit TGarbageForm(const QString &caption, QWidget *parent = nullptr);
    ~TGarbageForm() override;

    QLabel *lblInfo;
    QLabel *lblListTitle;
    QTreeWidget *vtGarbage;
    QLabel *lblCheckedCount;
    QWidget *pnlWait;
    QPushButton *btnSelectAll;
    QPushButton *btnDelete;
    QPushButton *btnDeleteFromList;
    QPushButton *btnClose;
    QMenu *PopupMenu;

    void RequeryGarbage();
    void PrintCheckedCount();
    void SetActions();
    void Delete(bool OnlyFromList);
    void SelectAll();

    bool Deleting() const { return thread_ != nullptr; }
    const QList<TGarbage> &Rows() const { return rows_; }
    // The list item of a row id (nullptr when not listed).
    QTreeWidgetItem *ItemOf(int id) const;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    int rowIndexOf(int id) const;
    void showRow(int index);
    int checkedCount() const;
    void enterDeleting(bool on);
    void threadEnded();
    void stopThread();

    QList<TGarbage> rows_;
    std::unique_ptr<TDelGarbageThread> thread_;
    QString processingText_;
    bool filling_ = false;
    bool shown_ = false;
};

// Opens the leftovers list modally; menuCaption (its "&" dropped) becomes
// the window's caption.
void ShowGarbageForm(const QString &menuCaption, QWidget *parent = nullptr);
