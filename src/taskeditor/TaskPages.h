#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The pages of the task editor in their fixed order, which of them a task
// or group has, the wizard's way through them and the help page of each.

inline const QString kPageTaskName = QStringLiteral("JvPageTaskName");
inline const QString kPageGroupName = QStringLiteral("JvPageGroupName");
inline const QString kPageBackupType = QStringLiteral("JvPageBackupType");
inline const QString kPageSourceData = QStringLiteral("JvPageSourceData");
inline const QString kPageArchive = QStringLiteral("JvPageArchive");
inline const QString kPageStorages = QStringLiteral("JvPageStorages");
inline const QString kPageCond = QStringLiteral("JvPageCond");
inline const QString kPageExternalApp = QStringLiteral("JvPageExternalApp");
inline const QString kPageSchedule = QStringLiteral("JvPageSchedule");
inline const QString kPageNotification = QStringLiteral("JvPageNotification");
inline const QString kPageSecurity = QStringLiteral("JvPageSecurity");
inline const QString kPageOther = QStringLiteral("JvPageOther");

struct TTaskPage {
    QString Name;
    QString Caption;    // message literal, translated when shown
    int HelpGroup = 0;  // help number while a group is edited; 0 none
    int HelpTask = 0;   // help number while a task is edited; 0 none
    int TreeImage = 0;  // image of its node in the page tree
};

// All twelve pages in the order they stand.
const QList<TTaskPage> &TaskPages();
const TTaskPage *FindTaskPage(const QString &name);
// The translated caption of a page ("" for an unknown name).
QString TaskPageCaption(const QString &name);
// The title of the destination page and its tree node: the synchronisation
// folder's while the task synchronises, else the page caption.
QString StoragesPageTitle(bool syncing);

// The pages a row of this kind has (tag 1), in page order.
QStringList TaggedTaskPages(bool isGroup, bool isNew);
// The page shown first when the caller names none.
QString DefaultStartPage(bool isGroup, bool isNew);

// The wizard's moves among the tagged pages. Next and Back give the page
// to go to, empty when there is none (Next then finishes with the OK
// action). A synchronising task skips the archive page both ways.
class TPageFlow {
public:
    explicit TPageFlow(QStringList tagged = {}) : tagged_(std::move(tagged)) {}
    const QStringList &Pages() const { return tagged_; }
    bool Has(const QString &page) const { return tagged_.contains(page); }
    QString Next(const QString &active, bool syncing) const;
    QString Back(const QString &active, bool syncing) const;
    bool CanGoBack(const QString &active) const { return !before(active).isEmpty(); }
    bool IsLast(const QString &active) const { return after(active).isEmpty(); }

private:
    QString before(const QString &active) const;
    QString after(const QString &active) const;
    QStringList tagged_;
};

// The help number of the active page; syncSubpage: the destination page
// shows the synchronisation folder.
int TaskPageHelpNumber(const QString &page, bool isGroup, bool syncSubpage);
// F1 in the naming-template box.
constexpr int kNamingTemplateHelp = 192;
