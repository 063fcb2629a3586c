// F1 in the queue window, the missed-runs dialog, the on-screen notice, the
// preview and the backup contents opens the help page on the web site, as
// every other window does: the site address, the language part of the pages
// and the window's topic.
#include "support/BrowserRecorder.h"
#include "support/DisplayLanguage.h"
#include "support/RecordedCalls.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"

#include "main/ExpiredTaskFrm.h"
#include "main/QueueFrm.h"
#include "main/ScreenNotificationFrm.h"
#include "restore/ui/BackupContentFrm.h"
#include "scan/ui/ScanFrm.h"

#include <QApplication>
#include <QKeyEvent>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

TEST(HelpKeys, F1OpensTheWindowsHelpPageOnTheSite)
{
    TestDir dir;
    TestInstallation installation(dir);
    const QString record = dir.file(QStringLiteral("calls"));
    BrowserRecorder browser(record);

    using Window = std::function<std::unique_ptr<QWidget>()>;
    const Window queue = [] { return std::make_unique<TQueueForm>(nullptr); };
    const Window missedRuns = [] { return std::make_unique<TExpiredTaskForm>(); };
    const Window notice = [] { return std::make_unique<TScreenNotificationForm>(); };
    const Window preview = [] { return std::make_unique<TScanForm>(); };
    const Window contents = [] { return std::make_unique<TBackupContentForm>(nullptr); };
    const struct Case {
        const char *what;
        const char *lang, *pagesLanguage; // the interface's, the setting's (nullptr: none)
        Window window;
        const char *page;
    } cases[] = {
        // a topic without a page of its own opens the program's help pages
        {"queue", "en", nullptr, queue, "https://site.test/en/backup-help-smt.html"},
        {"queue", "ru", "de", queue, "https://site.test/de/backup-help-smt.html"},
        {"missed runs", "en", nullptr, missedRuns, "https://site.test/en/backup-help-smt.html#schedule"},
        {"missed runs", "ru", "de", missedRuns, "https://site.test/de/backup-help-smt.html#schedule"},
        {"notice", "en", nullptr, notice, "https://site.test/en/backup-help-smt.html"},
        {"notice", "ru", nullptr, notice, "https://site.test/ru/backup-help-smt.html"},
        {"preview", "en", nullptr, preview, "https://site.test/en/smtp-settings.html"},
        {"backup contents", "ru", "de", contents, "https://site.test/de/backup-help-smt.html"},
    };
    QList<QStringList> expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.lang);
        QString settings = QStringLiteral("[Settings]\nCatalogueKey=\"%1\"\nSiteAddress=https://site.test\n").arg(kTestKey);
        if (c.pagesLanguage)
            settings += QStringLiteral("SitePagesLanguage=%1\n").arg(QLatin1String(c.pagesLanguage));
        dir.write(QStringLiteral("VarnokBackup.conf"), settings.toUtf8());
        DisplayLanguage language(QLatin1String(c.lang));
        const std::unique_ptr<QWidget> window = c.window();
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &f1);
        expected << QStringList{QLatin1String(c.page)};
        EXPECT_EQ(WaitForRecordedCalls(record, expected.size()), expected);
    }
}
