// The windows a user meets first, with the program's own language file in
// English and in Russian: each shows its own caption, all of its controls
// and texts and lists whose columns show their captions. The pictures
// (build/test-shots/<window>_<language>.png) show mix-ups of texts.
#include "MainWindowFixture.h"
#include "TaskEditorDriver.h"

#include "main/MainTaskMenus.h"
#include "main/ServiceSettingsFrm.h"
#include "support/ModalDriver.h"
#include "support/WindowFit.h"
#include "taskeditor/TaskPages.h"
#include "ui/SettingsFrm.h"

#include "foundation/i18n/PrlTranslate.h"

#include <QGuiApplication>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

class WindowPicturesTest : public MainWindowFixture, public ::testing::WithParamInterface<const char *> {
protected:
    WindowPicturesTest() { lang_ = QString::fromLatin1(GetParam()); }
    QString shot(const QString &window) const { return window + QLatin1Char('_') + lang_; }
    void expectWhole(QWidget *window)
    {
        const QStringList faults = WindowFitFaults(window);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
};

} // namespace

TEST_P(WindowPicturesTest, MainWindowSettingsAndTheTaskEditor)
{
    TMainFormSmt &w = open();
    ASSERT_EQ(GV.Translator->CurrentLangID(), lang_);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The desktop shows the window's own caption: the program sets no name it would append.
    EXPECT_EQ(w.windowTitle(), GV.AppNameVer);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    // The language menu names itself in English once, whatever the language.
    EXPECT_EQ(w.TaskMenus->mnuLanguage->title(),
              lang_ == QLatin1String("en") ? QStringLiteral("Language") : QStringLiteral("Язык (Language)"));
    TTaskListsPanel *lists = w.Lists();
    lists->vtTasks->setCurrentIndex(lists->tasks->IndexOf(FindTaskNodeById(*lists->tasks, task_)));
    expectWhole(&w);
    // The window is never narrower than its tool bar; where the screen is as wide, every button shows.
    QToolBar *bar = w.TaskMenus->ToolBar;
    EXPECT_GE(w.minimumWidth(), bar->sizeHint().width());
    if (w.screen()->availableGeometry().width() >= bar->sizeHint().width()) {
        for (QToolButton *button : bar->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!button->objectName().isEmpty() && !button->objectName().startsWith(QLatin1String("qt_"))) {
                EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString() << " is in the overflow menu";
            }
        }
    }
    EXPECT_TRUE(SaveTestShot(&w, shot(QStringLiteral("MainFormSmt"))));

    TSettingsForm settings(&w);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    expectWhole(&settings);
    auto *tabs = settings.findChild<QTabWidget *>();
    ASSERT_TRUE(tabs);
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        EXPECT_TRUE(SaveTestShot(&settings, shot(QStringLiteral("TSettingsForm_%1").arg(i))));
    }
    settings.reject();

    TServiceSettingsForm service(&w);
    ASSERT_TRUE(service.Init());
    service.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&service));
    expectWhole(&service);
    EXPECT_TRUE(SaveTestShot(&service, shot(QStringLiteral("TServiceSettingsForm"))));
    service.reject();

    bool seen = false;
    WhenModalShown<TTaskForm>([&](TTaskForm *f) {
        for (const QString &page : TaggedTaskPages(false, false)) {
            f->GoToPage(page);
            QCoreApplication::processEvents();
            SCOPED_TRACE(page.toStdString());
            expectWhole(f);
            EXPECT_TRUE(SaveTestShot(f, shot(QStringLiteral("TTaskForm_") + page)));
        }
        seen = true;
        f->QDialog::done(QDialog::Rejected); // without the closing question
    });
    w.AddEditTask(task_, 1, QString());
    EXPECT_TRUE(seen);
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowPicturesTest, ::testing::Values("en", "ru"),
                         [](const auto &info) { return std::string(info.param); });
