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
#include "taskeditor/ui/SelectFolderFrm.h"
#include "ui/TreeColumns.h"
#include "ui/SettingsFrm.h"

#include "foundation/i18n/PrlTranslate.h"
#include "foundation/text/DateTime.h"

#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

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

// Columns narrowed to their captions in the other language and stored; the
// program then starts in this language: every caption still shows whole.
TEST_P(WindowPicturesTest, MainWindowAfterALanguageSwitch)
{
    const QString other = lang_ == QLatin1String("en") ? QStringLiteral("ru") : QStringLiteral("en");
    ASSERT_TRUE(GV.Translator->SetLangID(other));
    {
        TMainFormSmt &before = open();
        before.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&before));
        TTaskListsPanel *lists = before.Lists();
        QStringList lines;
        const std::pair<QTreeView *, const char *> trees[] = {
            {lists->vtTasks, "vtTasks"}, {lists->vtTimeTable, "vtTimeTable"}, {lists->vtBackups, "vtBackups"}};
        for (const auto &[tree, key] : trees) {
            QHeaderView *header = tree->header();
            for (int i = 0; i < header->count(); ++i)
                header->resizeSection(i, header->sectionSizeHint(i));
            PackVTColumns(tree, QString::fromLatin1(key), lines);
        }
        QString error;
        ::SetParam(QStringLiteral("widths_VT_columns"), lines.join(QStringLiteral("\r\n")), error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        window_.reset();
    }
    ASSERT_TRUE(GV.Translator->SetLangID(lang_));
    TMainFormSmt &w = open();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TTaskListsPanel *lists = w.Lists();
    lists->vtTasks->setCurrentIndex(lists->tasks->IndexOf(FindTaskNodeById(*lists->tasks, task_)));
    expectWhole(&w);
    EXPECT_TRUE(SaveTestShot(&w, shot(QStringLiteral("MainFormSmt_AfterLanguageSwitch"))));
}

// A run late on a two-digit day, in the afternoon: its start shows whole.
TEST_P(WindowPicturesTest, RunLogWithARun)
{
    AddLog(GV.cnSQLite, task_, QStringLiteral("Info: a full run"),
           {{QStringLiteral("task_start"), EncodeDateTime(2026, 12, 28, 22, 38, 58)}, {QStringLiteral("ThisBackupType"), 1}});
    TMainFormSmt &w = open();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TTaskListsPanel *lists = w.Lists();
    lists->vtTasks->setCurrentIndex(lists->tasks->IndexOf(FindTaskNodeById(*lists->tasks, task_)));
    lists->pg->setCurrentWidget(lists->tsLog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists->vtLog->model()->rowCount() == 1; }));
    QCoreApplication::processEvents();
    expectWhole(&w);
    const QString start = lists->vtLog->model()->index(0, 0).data().toString();
    EXPECT_TRUE(start.contains(QLatin1String("28"))) << start.toStdString();
    const auto *view = static_cast<const QAbstractItemView *>(lists->vtLog);
    EXPECT_GE(lists->vtLog->header()->sectionSize(0), view->sizeHintForColumn(0)) << start.toStdString();
    EXPECT_TRUE(SaveTestShot(&w, shot(QStringLiteral("MainFormSmt_RunLog"))));
}

// The new task's sources with one short folder, the ZIP archive's options
// and the folder dialog: whole, in this system's words and paths.
TEST_P(WindowPicturesTest, NewTaskSourcesArchiveAndTheFolderDialog)
{
    TMainFormSmt &w = open();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const TTaskFormOpeners savedOpeners = TaskFormOpeners();
    ASSERT_TRUE(QDir().mkpath(dir_.file(QStringLiteral("src"))));
    AnswerEditorFolders(dir_.file(QStringLiteral("src")), dir_.file(QStringLiteral("dst")));
    bool seen = false;
    WhenModalShown<TTaskForm>([&](TTaskForm *f) {
        f->edName->setText(QStringLiteral("Photos"));
        f->NextClick();
        f->rbCopies->click();
        f->NextClick();
        f->ItemLocalFilesFoldersClick();
        QCoreApplication::processEvents();
        EXPECT_EQ(f->ActivePage(), kPageSourceData);
        expectWhole(f);
        EXPECT_FALSE(f->vtSourceData->horizontalScrollBar()->isVisible()) << "one short path needs no scroll bar";
        for (const char *word : {"VSS", "Volume Shadow"})
            EXPECT_FALSE(f->chkShadowCopy->text().contains(QLatin1String(word))) << f->chkShadowCopy->text().toStdString();
        EXPECT_TRUE(SaveTestShot(f, shot(QStringLiteral("TTaskForm_NewTaskSources"))));

        f->NextClick();
        f->rbZip->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(f->ActivePage(), kPageArchive);
        expectWhole(f);
        // The long list of extensions gets the row's width and shows from its start.
        const QLineEdit *extensions = f->edDoNotCompress;
        EXPECT_GT(extensions->width(), extensions->parentWidget()->width() / 2);
        EXPECT_EQ(extensions->cursorPosition(), 0);
        EXPECT_TRUE(SaveTestShot(f, shot(QStringLiteral("TTaskForm_ZipArchive"))));
        seen = true;
        f->QDialog::done(QDialog::Rejected); // without the closing question
    });
    w.AddEditTask(0, 1, QString());
    TaskFormOpeners() = savedOpeners;
    EXPECT_TRUE(seen);

    TSelectFolderForm folder(&w);
    folder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&folder));
    expectWhole(&folder);
    EXPECT_EQ(folder.height(), folder.heightForWidth(folder.width())) << "as tall as its content";
    EXPECT_TRUE(SaveTestShot(&folder, shot(QStringLiteral("TSelectFolderForm"))));
    folder.reject();
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowPicturesTest, ::testing::Values("en", "ru"),
                         [](const auto &info) { return std::string(info.param); });
