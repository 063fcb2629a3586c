// The backup contents window over fixture catalogues, offscreen.
#include "mainlists/BackupsList.h"
#include "catalogue/engine/RunSQLite.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "mainlists/VTModel.h"
#include "restore/ui/BackupContentFrm.h"
#include "restore/ui/BackupContentModel.h"
#include "restore/ui/BackupContentOpener.h"
#include "restore/ui/ScanSourceOpener.h"
#include "scan/ui/ScanFrm.h"
#include "scan/ui/FilesListFram.h"
#include "support/BackupFixture.h"
#include "support/BackupsPageRecorder.h"
#include "support/DisplayLanguage.h"
#include "support/WindowFit.h"
#include "support/CatalogueBuilder.h"
#include "support/FakeTranslation.h"
#include "support/ModalDriver.h"
#include "foundation/text/CommonStrings.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"
#include "ContentWindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// The openers of the windows work on the program's catalogue.
class TCatalogueForOpeners {
public:
    // Borrows the connection and puts it into the global GV.cnSQLite; the destructor sets null,
    // not the value found before, so two of these must not overlap. A test declares one before it
    // calls an opener and keeps it until the window has closed.
    explicit TCatalogueForOpeners(TSQLiteConnection *cn) { GV.cnSQLite = cn; }
    ~TCatalogueForOpeners() { GV.cnSQLite = nullptr; }
};

} // namespace

TEST_F(ContentWindow, SummaryOfThreeBackupsAndBackToOneRow)
{
    // The rows come out as full, inc1, inc2, so row 0 is the full backup and rows 1 and 2 are the
    // incrementals.
    auto form = open(QStringLiteral("%1,%2,%3").arg(full_).arg(inc1_).arg(inc2_));
    EXPECT_TRUE(form->chkSummary->isVisible());
    EXPECT_TRUE(form->chkSummary->isChecked());
    EXPECT_TRUE(form->pnlRed->isVisible());
    EXPECT_FALSE(form->pnlUnderBackups->isEnabled());
    EXPECT_EQ(form->lblFiles->text(), "Суммарный список файлов нескольких резервных копий (3)");
    EXPECT_EQ(form->State.WhatDisplay, "ViewBackupSummary");
    EXPECT_EQ(form->BackupsModel()->SelectedCount(), 3);
    // a dependent backup shows its picture when there are several rows
    const QModelIndex inc = form->BackupsModel()->index(1, 0);
    EXPECT_EQ(form->BackupsModel()->data(inc, VTImageIndexRole).toInt(), kImgBackupDependent);
    EXPECT_TRUE(SaveTestShot(form.get(), QStringLiteral("BackupContentForm")));

    // Summary off: the first row alone; another focused row is loaded.
    form->lblSummaryClick();
    EXPECT_FALSE(form->chkSummary->isChecked());
    EXPECT_TRUE(form->pnlUnderBackups->isEnabled());
    EXPECT_EQ(form->lblFiles->text(), "Список файлов резервной копии");
    EXPECT_EQ(form->State.WhatDisplay, "ViewBackup");
    EXPECT_EQ(form->State.ShownFilesList.size(), fx_->Lists[0].size());
    form->activateWindow();
    form->vtBackups->setFocus();
    QApplication::setActiveWindow(form.get());
    // The row change below is made with the keyboard focus in the backups list. Focus arrives
    // through the event loop, so it is waited for, and ASSERT ends the test if it does not come
    // within 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->vtBackups->hasFocus(); }, 5000));
    form->vtBackups->setCurrentIndex(form->BackupsModel()->index(2, 0));
    EXPECT_EQ(form->State.ShownFilesList.size(), fx_->Lists[2].size());
    // ix_link_SD holds the id of the backup an entry comes from, so the last entry shows that row
    // 2 was loaded and not just a list of equal length.
    EXPECT_EQ(form->State.ShownFilesList.back().ix_link_SD, inc2_);
}

namespace {

class ContentWindowLanguages : public ContentWindow, public ::testing::WithParamInterface<const char *> {};

} // namespace

// With the program's language file: the files list is set up in its view
// mode (captions, search field), every text in the window's language, nothing cut.
TEST_P(ContentWindowLanguages, TheWindowIsWholeInItsLanguage)
{
    const QString lang = QString::fromLatin1(GetParam());
    // Declared before the form, so the language is in force when the window is built and is taken
    // back after the window is gone.
    DisplayLanguage language(lang);
    auto form = open(QStringLiteral("%1,%2,%3").arg(full_).arg(inc1_).arg(inc2_));
    EXPECT_TRUE(form->lblSummary->text().startsWith(lang == QLatin1String("ru") ? QStringLiteral("Режим суммирования")
                                                                                  : QStringLiteral("Summary mode")))
        << form->lblSummary->text().toStdString();
    QTreeView *files = form->FilesListFrame->vtFilesList;
    for (int c = 0; c < files->header()->count(); ++c) {
        if (!files->header()->isSectionHidden(c)) {
            EXPECT_FALSE(files->model()->headerData(c, Qt::Horizontal).toString().isEmpty()) << "column " << c;
        }
    }
    EXPECT_TRUE(form->FilesListFrame->edFilter->isVisible());
    const QStringList faults = WindowFitFaults(form.get());
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(SaveTestShot(form.get(), QStringLiteral("TBackupContentForm_") + lang));
}

// gtest builds the test names from this string, so they end in en and ru; a code with a hyphen
// would not be accepted there.
INSTANTIATE_TEST_SUITE_P(Languages, ContentWindowLanguages, ::testing::Values("en", "ru"),
                         [](const auto &info) { return std::string(info.param); });

TEST_F(ContentWindow, OneBackupCheckedTotalsAndClosing)
{
    auto form = open(QString::number(inc1_));
    EXPECT_FALSE(form->chkSummary->isVisible());
    EXPECT_EQ(form->lblFiles->text(), "Список файлов резервной копии");
    // With one row there is no picture (-1), although inc1 is an incremental; the first test
    // expects the picture with three rows.
    EXPECT_EQ(form->BackupsModel()->data(form->BackupsModel()->index(0, 0), VTImageIndexRole).toInt(), -1);
    const QString saved = form->State.SavedCountText;
    EXPECT_EQ(form->FilesListFrame->lblCountInTree->text(), saved);
    EXPECT_TRUE(form->btnRestoreAll->isEnabled());
    EXPECT_FALSE(form->btnRestoreSpecified->isEnabled());

    // Checking the root counts the file below it.
    TFilesListTree &tree = form->FilesListFrame->Tree();
    ASSERT_FALSE(tree.TopNodes().empty());
    tree.SetChecked(tree.TopNodes()[0], true);
    form->ProcessChecked();
    EXPECT_EQ(form->State.CheckedFilesCount, 1);
    // inc1 holds one file, dir1/b.txt with "b2-longer", hence 1 file and 9 bytes.
    EXPECT_EQ(form->State.CheckedSize, qint64(strlen("b2-longer")));
    EXPECT_TRUE(form->FilesListFrame->lblCountInTree->text().startsWith(QStringLiteral("Выбрано объектов: 1, ")));
    EXPECT_TRUE(form->FilesListFrame->lblCountInTree->font().bold());
    EXPECT_FALSE(form->btnRestoreAll->isEnabled());
    EXPECT_TRUE(form->btnRestoreSpecified->isEnabled());
    tree.SetChecked(tree.TopNodes()[0], false);
    form->ProcessChecked();
    // Unchecking must bring back the text kept in SavedCountText, not a count of zero.
    EXPECT_EQ(form->FilesListFrame->lblCountInTree->text(), saved);
    EXPECT_FALSE(form->FilesListFrame->lblCountInTree->font().bold());

    // Esc during a restore cancels it; the close waits for the restore to unwind.
    form->BeginRestore();
    form->AddRestoreLogLine(QStringLiteral("Error: x"));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &esc);
    EXPECT_TRUE(form->State.RestCancelled);
    EXPECT_TRUE(form->isVisible());
    // The close is refused while the restore runs but is remembered: after EndRestore the window
    // goes away with no second call.
    form->close();
    EXPECT_TRUE(form->isVisible());
    // A file named in TempFilesList must be gone once the window has closed.
    const QString temp = dir_.write(QStringLiteral("opened.txt"), "t");
    form->State.TempFilesList << temp;
    form->EndRestore();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
    EXPECT_FALSE(QFile::exists(temp));

    // Esc with nothing running closes.
    auto again = open(QString::number(full_));
    QApplication::sendEvent(again.get(), &esc);
    EXPECT_FALSE(again->isVisible());
}

TEST_F(ContentWindow, SummaryOfTheFocusedIncrementalOpensItsChain)
{
    const TCatalogueForOpeners catalogue(cn_.get());
    TTask task;
    task.id = fx_->TaskId;
    task.BackupType = 3;
    TBackupsModel list;
    BackupsPageRecorder page;
    ASSERT_EQ(RequeryBackups(list, task, 0, page, cn_.get()), 1);
    // With inc1 focused the chain is full and inc1; inc2 came later and stays out, which gives two
    // ids and two rows below.
    list.SetFocusedNode(list.FindTopRow(inc1_));

    bool shown = false;
    // Registered before the call because ShowBackupContent returns only after the modal window
    // closes. The checks sit in the callback, so the shown flag proves that they ran.
    WhenModalShown<TBackupContentForm>([&](TBackupContentForm *form) {
        shown = true;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Восстановление данных"));
        EXPECT_EQ(form->State.backups_st_in, QStringLiteral("%1,%2").arg(full_).arg(inc1_));
        EXPECT_EQ(form->lblSummary->text(), QStringLiteral("Combined"));
        EXPECT_EQ(form->BackupsModel()->rowCount(), 2);
        // The caption may still be empty when the window appears, so the test waits for it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->lblFiles->text().isEmpty(); }, 30000));
        EXPECT_TRUE(SaveTestShot(form, QStringLiteral("BackupContentForm-chain")));
        form->reject();
    });
    ShowBackupContent(list, TContentMode::Summary, QString(), QStringLiteral("Combined"));
    EXPECT_TRUE(shown);
}

TEST_F(ContentWindow, PreviewOfAnIncrementalTaskComparesWithItsLastBackup)
{
    const TCatalogueForOpeners catalogue(cn_.get());
    // Makes the fixture's task incremental with inc2 as its previous backup; the ticked radio
    // button and the folder named in lblPrevBackup follow from these two columns.
    RunSQLite(cn_.get(), QStringLiteral("UPDATE Tasks SET BackupType=3, PrevBackup_id=%1 WHERE id=%2").arg(inc2_).arg(fx_->TaskId),
              true, false);
    bool shown = false;
    // (the look at the last backup's place runs aside first, with events served)
    WhenModalAppears<TScanForm>([&](TScanForm *form) {
        shown = true;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Предпросмотр"));
        EXPECT_EQ(form->width(), 900); // 90 % of the main window; the height keeps the form's minimum
        EXPECT_EQ(form->lblTaskName->text(), QStringLiteral("Docs"));
        EXPECT_EQ(form->task_id_in, fx_->TaskId);
        EXPECT_EQ(form->SourceData_in, fx_->SourceData);
        EXPECT_TRUE(form->rbFindModifiedFiles->isChecked());
        EXPECT_TRUE(form->rbFindModifiedFiles->text().contains(QStringLiteral("добавочной")));
        // The last copy folder is that of inc2. Just the end is compared, since a caption may
        // precede the path.
        EXPECT_TRUE(form->lblPrevBackup->text().endsWith(fx_->CopyFolders.last())) << form->lblPrevBackup->text().toStdString();
        EXPECT_TRUE(form->pnlConditions->isVisible());
        EXPECT_TRUE(SaveTestShot(form, QStringLiteral("ScanForm-incremental")));
        form->reject();
    });
    // 1000 and 600 are the main window's size, from which the width of 900 is taken.
    ScanSource(fx_->TaskId, 1000, 600);
    EXPECT_TRUE(shown);
}
