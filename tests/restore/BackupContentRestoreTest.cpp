// The restore commands of the backup contents window, offscreen: the two
// buttons and their menu, the questions before a restore, the files list's
// commands, and Stop while a restore runs.
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"
#include "restore/RestoreProgress.h"
#include "scan/ui/FilesListFram.h"
#include "scan/ui/FilesListItemModel.h"
#include "support/QtPrinters.h"
#include "support/TestShots.h"
#include "taskeditor/ui/SourceChoosers.h"
#include "ContentWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <functional>

namespace {

// Every box asked, answered in turn (the last answer repeats).
struct AnsweredBoxes {
    struct Box {
        BoxKind kind;
        QString text, caption;
        // The preselected button, counted from 1: with Yes and No, 1 is Yes and 2 is No.
        int defaultButton;
    };
    QList<Box> boxes;
    QList<int> answers;
    explicit AnsweredBoxes(QList<int> given = {kBoxResultOk}) : answers(std::move(given))
    {
        // The handler is global and holds this object's address, so the object must stay where it
        // is, and the destructor removes the handler. A second object takes over from the first
        // and leaves no handler when it goes, so their lifetimes must not overlap.
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes << Box{r.kind, r.text, r.caption, r.defaultButton};
            BoxAnswer a;
            // Takes answers from the front while more than one is left. {Yes, No, Ok} gives Yes,
            // No, then Ok for the third and later boxes; an empty list gives kBoxResultOk.
            a.result = answers.size() > 1 ? answers.takeFirst() : answers.value(0, kBoxResultOk);
            return a;
        });
    }
    ~AnsweredBoxes() { SetMessageBoxHandler(nullptr); }
    QStringList texts() const
    {
        QStringList t;
        for (const Box &b : boxes)
            t << b.text;
        return t;
    }
};

QByteArray restoredBytes(const QString &path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from an empty one, which yields no
    // bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class RestoreWindow : public ContentWindow {
protected:
    std::unique_ptr<TBackupContentForm> openAll()
    {
        auto form = open(QStringLiteral("%1,%2,%3").arg(full_).arg(inc1_).arg(inc2_));
        // Replaces the folder dialog: the title is recorded, and the path goes back in the
        // program's form, as the real chooser gives it. An empty folderTitles_ thus shows that no
        // folder was asked for.
        form->ChooseFolder = [this](QWidget *, const QString &title) {
            folderTitles_ << title;
            return platform::FromHostPath(out());
        };
        return form;
    }
    QString out() const { return dir_.file(QStringLiteral("out")); }
    QStringList folderTitles_;
};

} // namespace

TEST_F(RestoreWindow, RestoreAllIntoAFolderThroughTheButtonsMenu)
{
    auto form = openAll();
    AnsweredBoxes boxes;
    form->btnRestoreAllClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->popupDown->isVisible(); }, 5000));
    // The menu opens above the button, at its left edge.
    const QPoint button = form->btnRestoreAll->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(form->popupDown->pos().x(), button.x());
    EXPECT_LT(form->popupDown->pos().y(), button.y());
    EXPECT_TRUE(SaveTestShot(form.get(), QStringLiteral("BackupContentForm-restore-menu")));
    form->popupDown->actions()[0]->trigger(); // "into a folder"
    // trigger runs the action but does not close the menu as a mouse click would.
    form->popupDown->hide();
    // Ends early on a box too, so an error message does not cost the full 20 seconds; the second
    // wait then lets the restore finish, which an enabled Close button marks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->LastRestored > 0 || !boxes.boxes.isEmpty(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->btnClose->isEnabled(); }, 20000));

    EXPECT_EQ(folderTitles_, QStringList{Tr(QStringLiteral("[490]Укажите папку"))});
    EXPECT_EQ(form->LastRestored, 4);
    EXPECT_EQ(form->LastErrors, 0);
    ASSERT_EQ(boxes.boxes.size(), 1) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(boxes.boxes[0].text, Tr(QStringLiteral("[709]Операция завершена")));
    EXPECT_EQ(boxes.boxes[0].caption, Tr(QStringLiteral("[170]Готово")));
    // Restore all checks every top node and restores each entry from the backup of its version.
    EXPECT_FALSE(form->State.CheckedIx.empty());
    QString inner = fx_->Lists[0][0].DestPath;
    // DestPath separates folders with '|', so a|b becomes a/b for the host path.
    inner.replace(QLatin1Char('|'), QLatin1Char('/'));
    const QString base = out() + QLatin1Char('/') + inner + QLatin1Char('/');
    EXPECT_EQ(restoredBytes(base + QStringLiteral("dir1/b.txt")), "b2-longer");
    EXPECT_EQ(restoredBytes(base + QStringLiteral("new/n.txt")), "n");
    EXPECT_TRUE(form->pnlRest->isVisible());
    // The log takes about half of what the files list had, less its buttons.
    const int shared = form->pnlCenter->height() + form->pnlRest->height();
    // The half is a whole number of pixels and the buttons take part of the space, so the height
    // of Stop plus 16 pixels is allowed either way.
    EXPECT_NEAR(form->pnlRest->height(), shared / 2, form->btnStop->height() + 16);
    EXPECT_TRUE(form->RestLog->toPlainText().contains(Tr(QStringLiteral("[313]Восстановлено файлов")) + QStringLiteral(": 4")));
    EXPECT_TRUE(form->btnRestoreSpecified->isEnabled());
    EXPECT_FALSE(form->btnStop->isEnabled());
    EXPECT_TRUE(SaveTestShot(form.get(), QStringLiteral("BackupContentForm-restored")));
}

TEST_F(RestoreWindow, BackToTheSourceOnlyAfterYesAndPermissionsAskedOnce)
{
    auto form = openAll();
    fx_->WriteFile(QStringLiteral("dir1/b.txt"), "changed by the user");
    {
        AnsweredBoxes no({kBoxResultNo});
        // In these tests 4 sends the restore to the source and 5 to a chosen folder; the second
        // number, 1 or 2, takes the whole list or the checked entries. StartRestore returns when
        // the work is done, so the results are read at once.
        form->StartRestore(4, 1);
        ASSERT_EQ(no.boxes.size(), 1);
        EXPECT_EQ(no.boxes[0].kind, BoxKind::Question);
        EXPECT_EQ(no.boxes[0].defaultButton, 2); // No
        EXPECT_TRUE(no.boxes[0].text.contains(Tr(QStringLiteral("[640]Файлы будут перезаписаны в исходном расположении."))));
        EXPECT_EQ(no.boxes[0].caption, Tr(QStringLiteral("[285]Восстановление данных")));
        EXPECT_EQ(restoredBytes(fx_->SourceHost + QStringLiteral("/dir1/b.txt")), "changed by the user");
    }
    AnsweredBoxes yes({kBoxResultYes, kBoxResultNo, kBoxResultOk});
    form->StartRestore(4, 1);
    EXPECT_EQ(restoredBytes(fx_->SourceHost + QStringLiteral("/dir1/b.txt")), "b2-longer");
    // Overwrite, permissions, done: three boxes although several files are restored, so the
    // permissions question is not repeated for each file.
    ASSERT_EQ(yes.boxes.size(), 3) << yes.texts().join('|').toStdString();
    EXPECT_EQ(yes.boxes[1].text, Tr(QStringLiteral("[940]Вы также хотите восстановить права доступа и списки доступа?")));
    EXPECT_EQ(yes.boxes[1].defaultButton, 1); // Yes
    EXPECT_EQ(yes.boxes[2].text, Tr(QStringLiteral("[709]Операция завершена")));
}

TEST_F(RestoreWindow, RestoreNeedsTheAllFilesViewAndCheckedEntries)
{
    auto form = openAll();
    AnsweredBoxes boxes;
    form->StartRestore(5, 2); // nothing checked
    form->FilesListFrame->rbNew->setChecked(true);
    form->StartRestore(4, 1);
    EXPECT_EQ(boxes.texts(),
              QStringList({Format(Tr(QStringLiteral("[916]Необходимо отметить галочками папки и файлы, затем нажать \"%s\"")),
                                  form->btnRestoreSpecified->text()),
                           Format(Tr(QStringLiteral("[261]Для восстановления файлов кликните \"%s\"")),
                                  form->FilesListFrame->rbAllFiles->text())}));
    EXPECT_TRUE(folderTitles_.isEmpty());
    EXPECT_FALSE(QFile::exists(out()));
}

TEST_F(RestoreWindow, FilesListCommandsOpenTheFocusedEntry)
{
    auto form = openAll();
    QStringList opened;
    form->Openers.Run = [&](const QString &file) {
        // Reads the file at once, inside the opener, and records its bytes: they tell which
        // version was unpacked, whatever the temporary name is.
        opened << QString::fromUtf8(restoredBytes(platform::ToHostPath(file)));
        return 0;
    };
    form->Openers.ShowInFolder = [&](const QString &path, bool isFile) {
        opened << QStringLiteral("shown:") + QFileInfo(platform::ToHostPath(path)).fileName() + (isFile ? "" : "/");
    };
    // Focus b.txt, whose shown version is the first incremental's.
    QTreeView *tree = form->FilesListFrame->vtFilesList;
    QAbstractItemModel *model = tree->model();
    QModelIndex b;
    std::function<void(const QModelIndex &)> find = [&](const QModelIndex &parent) {
        // Children may be loaded on demand; without fetchMore, rowCount could leave out entries
        // that the walk must reach.
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex child = model->index(row, 0, parent);
            // Row to tree node to Ix, the position in ShownFilesList; SourcePath there is the
            // entry's own name, not its full path.
            const qint64 ix = form->FilesListFrame->Tree().At(form->FilesListFrame->Model()->NodeOf(child)).Ix;
            if (form->State.ShownFilesList[size_t(ix)].SourcePath == QLatin1String("b.txt"))
                b = child;
            find(child);
        }
    };
    find(QModelIndex());
    ASSERT_TRUE(b.isValid());
    tree->setCurrentIndex(b);
    AnsweredBoxes boxes;
    // Emits what a choice in the files list's menu would emit. The file may be opened some time
    // later, so it is waited for, while StartRestore(3, 0) below shows it in its folder before it
    // returns.
    emit form->FilesListFrame->MESS_PopupMenuAction(1, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 10000));
    form->StartRestore(3, 0);
    EXPECT_EQ(opened, QStringList({QStringLiteral("b2-longer"), QStringLiteral("shown:b.txt")}));
    EXPECT_TRUE(boxes.boxes.isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_FALSE(form->pnlRest->isVisible()); // no log panel for opening

    // An entry the backup run did not copy is not opened.
    const qint64 ix = form->FilesListFrame->FocusedIx();
    // Changes the loaded list, not the catalogue. The entry keeps its focus, and the refusal must
    // come before either opener is called, so opened stays at two.
    form->State.ShownFilesList[size_t(ix)].ResultAction = 2;
    form->StartRestore(1, 0);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Info);
    EXPECT_TRUE(boxes.boxes[0].text.endsWith(QStringLiteral("The file was not found inside the backup.")));
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(RestoreWindow, StopEndsARunningRestoreWithoutTheClosingBox)
{
    // 32 MiB, so that the copy is still going on when the queued click is served.
    fx_->WriteFile(QStringLiteral("big.bin"), QByteArray(32 * 1024 * 1024, 'g'));
    const int big = fx_->RunBackup(3);
    auto form = open(QString::number(big));
    form->ChooseFolder = [this](QWidget *, const QString &) { return platform::FromHostPath(out()); };
    // UiIntervalMs returns a reference to a shared value, so it is put back right after the
    // restore and before the checks. Zero lets progress reach the gauge with no pause between
    // updates.
    const int savedInterval = TRestoreProgress::UiIntervalMs();
    TRestoreProgress::UiIntervalMs() = 0;
    // Stop is pressed once the copy runs; the window, busy copying, still
    // handles it among its pending events.
    bool pressed = false;
    form->Progress.SetGauge = [&](int) {
        if (!pressed && form->btnStop->isEnabled()) {
            pressed = true;
            // Queued, so the click is handled when the busy window serves its events, not inside
            // the gauge callback. The pressed flag limits it to one.
            QMetaObject::invokeMethod(form->btnStop, &QPushButton::click, Qt::QueuedConnection);
        }
    };
    AnsweredBoxes boxes;
    form->StartRestore(5, 1);
    TRestoreProgress::UiIntervalMs() = savedInterval;
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(boxes.boxes.isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_TRUE(form->RestLog->toPlainText().contains(QStringLiteral("Info: ") + Tr(QStringLiteral("[284]Операция была отменена"))))
        << form->RestLog->toPlainText().toStdString();
    QString inner = fx_->Lists[0][0].DestPath;
    inner.replace(QLatin1Char('|'), QLatin1Char('/'));
    // The half-copied file must not stay behind.
    EXPECT_FALSE(QFile::exists(out() + QLatin1Char('/') + inner + QStringLiteral("/big.bin")));
    EXPECT_TRUE(form->btnClose->isEnabled());
}

// The folder for a restore is picked in the program's own chooser: it
// starts in the user's home and speaks the program's paths, as every other window.
TEST_F(ContentWindow, TheRestoreFolderIsPickedInTheProgramsPaths)
{
    auto form = open(QString::number(full_));
    TLocalChooserRequest asked;
    bool chooserOpened = false;
    // Answers for the chooser: keeps the request for the checks, gives back one folder and returns
    // true for a choice made.
    SetLocalSourceChooser([&](QWidget *, const TLocalChooserRequest &request, TMassSourceData &picked) {
        asked = request;
        chooserOpened = true;
        TSourceData folder;
        folder.FullPath = QStringLiteral("C:\\Restored");
        picked << folder;
        return true;
    });
    // Any other dialog that opens instead is closed.
    QTimer closer;
    // A wrong dialog would otherwise hold the call below in its event loop; the timer still fires
    // there and rejects it.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            modal->reject();
    });
    closer.start(50);
    const QString chosen = form->ChooseFolder(form.get(), Tr(QStringLiteral("[490]Укажите папку")));
    // Reset before the first ASSERT, which may leave the test at once; the chooser refers to local
    // variables.
    SetLocalSourceChooser(nullptr);
    ASSERT_TRUE(chooserOpened);
    EXPECT_EQ(chosen, QStringLiteral("C:\\Restored"));
    EXPECT_EQ(asked.Title, Tr(QStringLiteral("[490]Укажите папку")));
    EXPECT_EQ(asked.selectedPath_in, platform::FromHostPath(QDir::homePath()));
    EXPECT_TRUE(asked.selectedPath_in.startsWith(QStringLiteral("C:\\")));
    EXPECT_FALSE(asked.isShowFiles_in);
}
