// The filter frame, the mask dialogs and the properties dialogs of a source
// object driven through their widgets on a real tree and a real catalogue.
#include "catalogue/engine/CatalogueRetries.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/SQLiteConnection.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/stored/FilterDisplay.h"
#include "foundation/text/Translate.h"
#include "scan/ScanRun.h"
#include "support/BoxRecorder.h"
#include "support/CatalogueBuilder.h"
#include "support/DrivesFromTable.h"
#include "support/ModalDriver.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"
#include "taskeditor/TaskRecord.h"
#include "../../remote/LoopbackAccess.h"
#include "remote/ui/NetBrowseFrm.h"
#include "support/FtpServers.h"
#include "taskeditor/ui/AddMaskFrm.h"
#include "taskeditor/ui/BrowseFrm.h"
#include "taskeditor/ui/SourceTreeModel.h"
#include "taskeditor/ui/FileFiltersFram.h"
#include "taskeditor/ui/GlobalMasksFrm.h"
#include "taskeditor/ui/MaskFrme.h"
#include "taskeditor/ui/NetObjectPropertiesFrm.h"
#include "taskeditor/ui/ObjectPropertiesFrm.h"
#include "taskeditor/ui/SourceChoosers.h"

#include <QLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <memory>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Drives the mask, filter and properties dialogs with a test catalogue behind them, which they
// reach through the global GV.cnSQLite set in SetUp. A source goes in through SD_in, is changed
// through the widgets and comes back in SD_out after OK. Picking exclusions opens a modal chooser
// that blocks the test, so the helpers below start a timer beforehand that finds the chooser,
// checks entries in its tree and confirms it. Later tests take the result further, through a saved
// task and a scan, or replace the local tree by an FTP server.
class SourcePropertiesForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keeps the pause between catalogue retries at one millisecond, so a retry does not slow a
        // test down.
        CatalogueRetrySettings().retryPauseMs = 1;
        cn_ = MakeTestCatalogue(dir_.file(QStringLiteral("VarnokBackup.tid")), CatalogueShape::Current);
        // Set before any dialog is made and before the parameters are loaded.
        GV.cnSQLite = cn_.get();
        LoadParams(cn_.get());
    }
    void TearDown() override
    {
        // A test may install a chooser lambda that refers to its own local variables. Those are
        // gone by now, so the hooks are cleared before another test can call them.
        SetLocalSourceChooser(nullptr);
        SetRemoteSourceChooser(nullptr);
        // cn_ is destroyed together with the fixture after this, and the global must not keep
        // pointing at it.
        GV.cnSQLite = nullptr;
    }
    // The order matters: install_ and drives_ are built from dir_, and cn_, declared last, is
    // released first, before the directory that holds its file. The drive table maps D: to the
    // folder D below dir_, so files written under "D/" appear on drive D.
    TestDir dir_;
    TestInstallation install_{dir_};
    DrivesFromTable drives_{dir_, QStringLiteral("D=@D|DATA|fixed")};
    std::unique_ptr<TSQLiteConnection> cn_;
};

QStringList listTexts(const QTreeWidget *list)
{
    // Keeps the order of the rows, so comparisons with this list check the sorting as well.
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(0);
    return texts;
}

// Closes a chooser that is still open a while after the test acted on it
// (a refused OK), so that a failing test does not sit in its modal loop. A
// close asked for during the chooser's own wait happens once that returns.
void closeIfLeftOpen(QDialog *dialog)
{
    // The timer belongs to no object and fires even when the dialog is long gone; the QPointer is
    // null by then and the lambda returns at once.
    QTimer::singleShot(10000, [dialog = QPointer<QDialog>(dialog)] {
        if (!dialog || !dialog->isVisible())
            return;
        ADD_FAILURE() << "still open: " << dialog->metaObject()->className();
        dialog->reject();
    });
}

// Acts on a chooser once it runs modally and is ready. Choosers prepare
// their trees before exec() or list them on a worker while it runs, so a
// timer of the main thread looks until then; a chooser that never gets
// ready fails the test and is closed.
template <class Form>
void whenChooserReady(std::function<void(Form *)> act, std::function<bool(Form *)> ready = nullptr)
{
    // Without a parent, the timer has to delete itself, which the callback does both on success
    // and on giving up.
    auto *timer = new QTimer;
    // Shared, because a lambda that is not mutable cannot change a counter it holds by value.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act, ready] {
        auto *form = qobject_cast<Form *>(QApplication::activeModalWidget());
        // The cast gives null while no modal widget, or one of another class, is on top; both
        // count as not ready yet.
        const bool isReady = form && (!ready || ready(form));
        // At one look every 10 ms, 1000 tries give the chooser about ten seconds.
        if (!isReady && ++*tries < 1000)
            return;
        // Stopped before act runs: act may enter an event loop of its own, and a timer still
        // running there would call it a second time.
        timer->stop();
        timer->deleteLater();
        if (!isReady) {
            ADD_FAILURE() << "no ready " << Form::staticMetaObject.className();
            // Closes whichever dialog is modal, even one of the wrong class, since the test is
            // blocked in its exec() and would otherwise hang.
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
            return;
        }
        act(form);
        // The form still exists here even if act confirmed it, because exec() returns to its owner
        // only after this callback has ended.
        closeIfLeftOpen(form);
    });
    timer->start(10);
}

void whenChooserShown(std::function<void(TBrowseForm *)> act) { whenChooserReady<TBrowseForm>(std::move(act)); }

// The remote browser has listed its root folder.
bool remoteRootListed(TNetBrowseForm *form)
{
    const QAbstractItemModel *model = form->vtNetFiles->model();
    // The root row may be there before its contents are, so a child below it is required too. The
    // row count is tested first, which makes index(0, 0) valid by the time it is used. A root
    // folder without entries would never count as ready.
    return !form->Busy() && model->rowCount() > 0 && model->rowCount(model->index(0, 0)) > 0;
}

// The node of the remote browser's tree at the path below its root
// ("a/b"), each folder on the way expanded (and listed by the server).
QModelIndex remoteNode(TNetBrowseForm *form, const QString &path)
{
    const QAbstractItemModel *model = form->vtNetFiles->model();
    // Starts at the root row itself. Empty parts are skipped, so an absolute path such as "/a/b"
    // works as well as "a/b", and an empty path returns the root.
    QModelIndex at = model->index(0, 0);
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Comes before the search, as the children are in the model only after the folder has been
        // expanded.
        form->vtNetFiles->expand(at);
        QModelIndex found;
        for (int row = 0; row < model->rowCount(at); ++row)
            if (model->index(row, 0, at).data().toString() == name)
                found = model->index(row, 0, at);
        // An unknown name ends the walk with an invalid index, which the caller has to test for.
        if (!found.isValid())
            return found;
        at = found;
    }
    return at;
}

// Checks entries of the chooser's visible tree by their paths below its
// root ("docs\\e.doc" lists docs first), then confirms.
void checkInChooser(TBrowseForm *form, bool network, const QStringList &relativePaths)
{
    TSourceTreeModel *model = network ? form->NetworkModel() : form->LocalModel();
    for (const QString &relative : relativePaths) {
        // An invalid index stands for the top of the tree, so the first name is looked up among
        // the top rows. For "docs\a.doc" the first round finds docs there, and the second fetches
        // its contents and finds a.doc.
        QModelIndex at;
        for (const QString &name : relative.split(QLatin1Char('\\'))) {
            // The model is used without the view, so nothing else would load the children; without
            // this an unopened folder would appear empty.
            if (model->canFetchMore(at))
                model->fetchMore(at);
            QModelIndex found;
            for (int row = 0; row < model->rowCount(at); ++row)
                if (model->index(row, 0, at).data().toString() == name)
                    found = model->index(row, 0, at);
            // Leaves only this helper, before OK is clicked. The chooser then stays open until
            // closeIfLeftOpen rejects it.
            ASSERT_TRUE(found.isValid()) << qPrintable(relative);
            at = found;
        }
        EXPECT_TRUE(model->setData(at, Qt::Checked, Qt::CheckStateRole)) << qPrintable(relative);
    }
    form->btnOK->click();
}

} // namespace

TEST_F(SourcePropertiesForms, AddMaskDialogPagesAndRefusal)
{
    BoxRecorder boxes;
    TAddMaskForm f;
    f.Init({QStringLiteral("*.doc")}, true, true, true);
    f.show();
    EXPECT_FALSE(f.windowTitle().isEmpty());
    EXPECT_EQ(f.windowTitle(), f.windowTitle().trimmed()); // no blank shows in the task bar
    EXPECT_FALSE(f.lblSubject->isHidden());
    EXPECT_TRUE(f.lblSubject->text().contains(QStringLiteral("Source/Image*")));
    // The height is made of the part for the chosen page and an extra part for the exclusion text.
    // Switching to the regular expression page changes only the first.
    EXPECT_EQ(f.height(), TAddMaskState::kMaskHeight + TAddMaskState::kExclusionExtra);
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("AddMaskForm")));
    f.rbRegEx->click();
    EXPECT_EQ(f.height(), TAddMaskState::kRegExHeight + TAddMaskState::kExclusionExtra);
    // The semicolon separates masks in the stored list, so it cannot be part of a single entry and
    // OK is refused.
    f.edMask->setText(QStringLiteral("a;b"));
    f.btnOK->click();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(boxes.boxes.size(), 1);
    f.edMask->setText(QStringLiteral("^cache_[0-9]+$"));
    f.btnOK->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // The angle brackets mark the entry as a regular expression; they are added by the dialog and
    // were not typed.
    EXPECT_EQ(f.Entry(), "<^cache_[0-9]+$>");
}

TEST_F(SourcePropertiesForms, GlobalMasksEditorSetsAndDeletesTheParameter)
{
    {
        TGlobalMasksForm f;
        f.show();
        // This dialog edits the global masks themselves, so the check box for using them has no
        // place in it.
        EXPECT_TRUE(f.MaskFrame->cbGlobalMasks->isHidden());
        f.MaskFrame->rbOnly->click();
        f.MaskFrame->mmMasks->setPlainText(QStringLiteral("*.jpg\n*.png"));
        EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("GlobalMasksForm")));
        f.btnOK->click();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        // One mask a line on screen becomes one text with semicolons in the parameter.
        EXPECT_EQ(StoredIniValue(cn_.get(), QStringLiteral("GlobalMasks")), "*.jpg;*.png");
    }
    // A filter ticking the global masks shows and writes "@".
    TFileFiltersFrame frame;
    // "@" is the stored sign for "use the global masks". The frame shows the masks saved above but
    // keeps the field disabled, and writes back "@" rather than a copy of them.
    frame.Init(TFilterHost::Local, {QStringLiteral("@"), {}, {}, {}, {}, false});
    EXPECT_TRUE(frame.MaskFrame->cbGlobalMasks->isChecked());
    EXPECT_FALSE(frame.MaskFrame->mmMasks->isEnabled());
    EXPECT_EQ(frame.MaskFrame->mmMasks->toPlainText(), "*.jpg\n*.png");
    TSourceData sd;
    ASSERT_TRUE(frame.ControlsToFF(sd));
    EXPECT_EQ(sd.FF.Masks, "@");

    TGlobalMasksForm f;
    f.show();
    EXPECT_TRUE(f.MaskFrame->rbOnly->isChecked());
    // A mask that matches every file is no restriction, so the parameter is removed instead of
    // stored.
    f.MaskFrame->mmMasks->setPlainText(QStringLiteral("*.*"));
    f.btnOK->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(StoredIniValue(cn_.get(), QStringLiteral("GlobalMasks")), "<none>");
}

TEST_F(SourcePropertiesForms, LocalDialogPicksExclusionsAndStoresTheFilter)
{
    dir_.write(QStringLiteral("D/Data/Cache/x.tmp"), "x");
    dir_.write(QStringLiteral("D/Data/docs/a.doc"), "a");
    BoxRecorder boxes;
    TObjectPropertiesForm f;
    f.SD_in.FullPath = QStringLiteral("D:\\Data");
    f.SD_in.ObjectType = otFolder;
    // Higher than any level this path offers, so the last entry of the list is expected.
    f.SD_in.DestPathLevel = 1000;
    // The filter is chosen to show in the widgets: the size limit selects rbSize and faHidden
    // ticks cbHidden.
    f.SD_in.FF = {QStringLiteral("*.doc"), QStringLiteral("faHidden"), QString(), QStringLiteral("< 10 MB"), QString(), true};
    f.show();
    EXPECT_FALSE(f.windowTitle().endsWith(QLatin1String("...")));
    EXPECT_EQ(f.cbDestPathLevel->currentIndex(), f.cbDestPathLevel->count() - 1);
    EXPECT_TRUE(f.lblTitle->text().contains(QStringLiteral("\"Data\"")));
    EXPECT_TRUE(f.gbAccessParam->isHidden());
    EXPECT_LE(f.pnlParams->height(), f.pnlParams->layout()->sizeHint().height()) << "no empty band";
    EXPECT_TRUE(f.FileFiltersFrame->rbSize->isChecked());
    EXPECT_TRUE(f.FileFiltersFrame->cbHidden->isChecked());

    f.FileFiltersFrame->rbSubExcept->click();
    // Registered before the menu action is triggered, because that call returns only after the
    // chooser has closed.
    whenChooserShown([](TBrowseForm *chooser) {
        EXPECT_EQ(chooser->edRootPathLocal->text(), "D:\\Data");
        // The exclusions have to lie below D:\Data, so the chooser is tied to that root and its
        // top panel is hidden.
        EXPECT_TRUE(chooser->pnlTop->isHidden());
        checkInChooser(chooser, false, {QStringLiteral("Cache"), QStringLiteral("docs\\a.doc")});
    });
    f.FileFiltersFrame->miAddSubfolder->trigger();
    EXPECT_EQ(listTexts(f.FileFiltersFrame->VTSubfolders), QStringList({"Cache", "docs\\a.doc"}));
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("ObjectPropertiesForm")));

    // "/" is dropped as it is typed; a share shows the credentials.
    f.edPath->setText(QStringLiteral("\\\\srv/\\docs"));
    EXPECT_EQ(f.edPath->text(), "\\\\srv\\docs");
    EXPECT_FALSE(f.gbAccessParam->isHidden());
    EXPECT_GE(f.pnlParams->height(), f.gbAccessParam->sizeHint().height()) << "the credentials show whole";
    // The path now ends in a regular expression instead of naming one folder. Exclusions are
    // relative to a folder, so the choice is disabled and falls back to all subfolders.
    f.edPath->setText(QStringLiteral("D:\\Data\\<^x>"));
    f.edPathExit();
    EXPECT_FALSE(f.FileFiltersFrame->rbSubExcept->isEnabled());
    EXPECT_TRUE(f.FileFiltersFrame->rbSubAll->isChecked());
    f.edPath->setText(QStringLiteral("D:\\Data"));
    f.edPathExit();
    // Returning to a plain path enables the choice without selecting it again. The entries picked
    // earlier are still in the list, as the result below shows.
    f.FileFiltersFrame->rbSubExcept->click();
    EXPECT_TRUE(f.FileFiltersFrame->rbSubExcept->isChecked());
    f.btnOK->click();
    EXPECT_EQ(f.result(), QDialog::Accepted) << qPrintable(boxes.texts().join('|'));
    EXPECT_EQ(f.SD_out.FullPath, "D:\\Data");
    // The number before each name is the object type, 1 for a folder and 2 for a file. Names are
    // relative to D:\Data, and entries are separated by a vertical bar.
    EXPECT_EQ(f.SD_out.FF.ExcludedObjects, "1:Cache|2:docs\\a.doc");
    EXPECT_EQ(f.SD_out.FF.Masks, "*.doc");
    EXPECT_EQ(f.SD_out.FF.Size, "< 10 MB");
    // On OK the excluded attributes are also kept as a parameter in the catalogue.
    EXPECT_EQ(StoredIniValue(cn_.get(), QStringLiteral("OfferExcludedAttr")), "faHidden");
}

TEST_F(SourcePropertiesForms, ShareExclusionsPickedWithTheDialogsCredentials)
{
    dir_.write(QStringLiteral("docs/Sub/a.txt"), "a");
    dir_.write(QStringLiteral("docs/b.txt"), "b");
    // Makes the share connectable for this process: the entry gives the share, the directory
    // behind it, and the name and password it accepts.
    qputenv("VARNOK_CONNECTABLE_SHARES",
            QStringLiteral("\\\\srv\\docs=%1|alice|Pa55word").arg(dir_.file(QStringLiteral("docs"))).toUtf8());
    BoxRecorder boxes;
    TObjectPropertiesForm f;
    f.SD_in.FullPath = QStringLiteral("\\\\srv\\docs");
    f.SD_in.ObjectType = otFolder;
    // Starts with a password the share does not accept, so the first attempt must fail with an
    // error that does not repeat it.
    f.SD_in.ObjectAccessParam = PackAccessParam(QStringLiteral("alice"), QStringLiteral("wrong-secret"));
    f.show();
    EXPECT_FALSE(f.gbAccessParam->isHidden());
    EXPECT_EQ(f.edLogin->text(), "alice");
    f.FileFiltersFrame->rbSubExcept->click();
    f.FileFiltersFrame->miAddSubfolder->trigger(); // refused before the chooser opens
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
    EXPECT_FALSE(boxes.boxes[0].text.contains(QStringLiteral("wrong-secret")));

    f.edPassword->setText(QStringLiteral("Pa55word"));
    // The path is a share, so the entry is looked up in the chooser's network tree. Only the
    // password in the dialog has changed since the failure, so the chooser must connect with what
    // is typed there, not with SD_in.
    whenChooserShown([](TBrowseForm *chooser) { checkInChooser(chooser, true, {QStringLiteral("Sub")}); });
    f.FileFiltersFrame->miAddSubfolder->trigger();
    EXPECT_EQ(listTexts(f.FileFiltersFrame->VTSubfolders), QStringList({"Sub"}));
    // Still the one box from the first attempt.
    EXPECT_EQ(boxes.boxes.size(), 1) << qPrintable(boxes.texts().join('|'));
    qunsetenv("VARNOK_CONNECTABLE_SHARES");
}

TEST_F(SourcePropertiesForms, LocalPathChosenAgainForAFileObject)
{
    dir_.write(QStringLiteral("D/Data/a.doc"), "a");
    dir_.write(QStringLiteral("D/Data/b.doc"), "b");
    BoxRecorder boxes;
    TObjectPropertiesForm f;
    f.SD_in.FullPath = QStringLiteral("D:\\Data\\a.doc");
    f.SD_in.ObjectType = otFile;
    f.show();

    // The chooser opens at the file with files listed; its folder is refused.
    whenChooserShown([](TBrowseForm *chooser) {
        EXPECT_TRUE(chooser->lblTitle->text().contains(QStringLiteral("\"a.doc\"")));
        const QModelIndex file = chooser->vtLocal->currentIndex();
        ASSERT_EQ(file.data().toString(), "a.doc");
        // Picks the folder for an object that is a file. The chooser itself has to close on this
        // OK, as one left open would be reported as a failure; the warning and the unchanged path
        // are then checked on the properties dialog.
        chooser->vtLocal->setCurrentIndex(file.parent());
        chooser->btnOK->click();
    });
    f.btnBrowse->click();
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning);
    EXPECT_EQ(boxes.boxes[0].text, Tr(QStringLiteral("[959]Необходимо выбрать файл.")));
    EXPECT_EQ(f.edPath->text(), "D:\\Data\\a.doc");
    EXPECT_TRUE(f.btnBrowse->isEnabled());

    // Another file is taken.
    whenChooserShown([](TBrowseForm *chooser) {
        const QModelIndex file = chooser->vtLocal->currentIndex();
        ASSERT_TRUE(file.isValid());
        // The next row is b.doc, which follows a.doc in the folder.
        chooser->vtLocal->setCurrentIndex(file.siblingAtRow(file.row() + 1));
        chooser->btnOK->click();
    });
    f.btnBrowse->click();
    EXPECT_EQ(f.edPath->text(), "D:\\Data\\b.doc");
    EXPECT_EQ(boxes.boxes.size(), 1) << qPrintable(boxes.texts().join('|'));
}

TEST_F(SourcePropertiesForms, LocalDialogRefusals)
{
    BoxRecorder boxes;
    TObjectPropertiesForm f;
    f.SD_in.FullPath = QStringLiteral("D:\\Empty");
    f.SD_in.ObjectType = otFolder;
    f.show();
    QDir().mkpath(dir_.file(QStringLiteral("D/Empty")));
    f.FileFiltersFrame->rbSubExcept->click();
    // No chooser actions are registered here: the call has to end with a message and without
    // opening a modal dialog, which nothing would close.
    f.FileFiltersFrame->miAddSubfolder->trigger(); // an empty folder: nothing to pick
    ASSERT_EQ(boxes.boxes.size(), 1);
    // "All except" is selected but the list is empty. OK is refused with the second box, and the
    // filter tab with the list is in front.
    f.btnOK->click(); // no exclusion picked
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(boxes.boxes.size(), 2);
    EXPECT_EQ(f.FileFiltersFrame->pcFilters->currentIndex(), 0);
    // A server followed directly by a mask names no share, so this path brings the third box.
    f.edPath->setText(QStringLiteral("\\\\server\\*.doc"));
    f.btnOK->click();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(boxes.boxes.size(), 3);
}

TEST_F(SourcePropertiesForms, RemoteDialogLevelsExclusionsAndPath)
{
    TRemoteChooserRequest seen;
    // Replaces the remote browser by a function that opens no window. It keeps the request for the
    // checks below, hands back three objects and returns true for a confirmed choice.
    SetRemoteSourceChooser([&](QWidget *, const TRemoteChooserRequest &r, TMassSourceData &picked) {
        seen = r;
        // The first object is the source folder itself and must not end up among its own
        // exclusions; the other two are a linked folder of type 3 and a file of type 2, both
        // inside it.
        for (const auto &[path, type] : {std::pair{"/site/www", 1}, {"/site/www/cache", 3}, {"/site/www/x.log", 2}}) {
            TSourceData o;
            o.FullPath = QString::fromUtf8(path);
            o.ObjectType = quint8(type);
            picked << o;
        }
        return true;
    });
    BoxRecorder boxes;
    TNetObjectPropertiesForm f;
    f.SD_in.FullPath = QStringLiteral("/site/www/");
    f.SD_in.ObjectType = otFolderLink;
    f.SD_in.DestPathLevel = 7;
    f.DataType_in = 2;
    f.Connection_in = QStringLiteral("@7;");
    f.show();
    EXPECT_TRUE(f.cbDestPathLevel->count() >= 3);
    EXPECT_EQ(f.cbDestPathLevel->currentIndex(), 1);
    EXPECT_FALSE(f.FileFiltersFrame->rbCreated->isEnabled());
    EXPECT_TRUE(f.FileFiltersFrame->rbMaxDate->isHidden());
    f.FileFiltersFrame->rbSubExcept->click();
    f.FileFiltersFrame->miAddSubfolder->trigger();
    EXPECT_EQ(seen.ReferrerFrom_in, 12);
    // The request carries the path as it was given, with the slash at the end, whereas SD_out
    // comes back without it.
    EXPECT_EQ(seen.rootFolder_in, "/site/www/");
    EXPECT_EQ(seen.SelectedConnection, "@7;");
    // The file comes before the linked folder although it was returned after it, so the list
    // follows its own order and not that of the chooser.
    EXPECT_EQ(listTexts(f.FileFiltersFrame->VTSubfolders), QStringList({"x.log", "cache"}));
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("NetObjectPropertiesForm")));
    f.btnOK->click();
    EXPECT_EQ(f.result(), QDialog::Accepted) << qPrintable(boxes.texts().join('|'));
    EXPECT_EQ(f.SD_out.FullPath, "/site/www");
    EXPECT_EQ(f.SD_out.FF.ExcludedObjects, "2:x.log|3:cache");
    EXPECT_EQ(f.newConnection_out, "@7;");
    // The local dialog stores this parameter on OK; here it stays absent.
    EXPECT_EQ(StoredIniValue(cn_.get(), QStringLiteral("OfferExcludedAttr")), "<none>");
}

TEST_F(SourcePropertiesForms, FilterMadeInTheDialogSelectsTheScannedFiles)
{
    // Each file tests one rule: a.doc and docs/d.doc pass, b.txt fails the mask, Cache/c.doc is in
    // an excluded folder, and docs/e.doc is excluded by name.
    for (const char *name : {"D/Data/a.doc", "D/Data/b.txt", "D/Data/Cache/c.doc", "D/Data/docs/d.doc",
                             "D/Data/docs/e.doc"})
        dir_.write(QString::fromUtf8(name), "x");
    TTaskRecord task;
    task.name = QStringLiteral("Documents");
    {
        BoxRecorder boxes;
        TObjectPropertiesForm f;
        f.SD_in.FullPath = QStringLiteral("D:\\Data");
        f.SD_in.ObjectType = otFolder;
        f.show();
        f.FileFiltersFrame->MaskFrame->rbOnly->click();
        // The button below opens the mask dialog modally, so its actions are registered first.
        WhenModalShown<TAddMaskForm>([](TAddMaskForm *m) {
            // A bare extension is enough: "doc" is turned into "*.doc".
            m->edMask->setText(QStringLiteral("doc"));
            m->btnOK->click();
        });
        f.FileFiltersFrame->MaskFrame->btnAddMask->click();
        EXPECT_EQ(f.FileFiltersFrame->MaskFrame->mmMasks->toPlainText(), "*.doc");
        f.FileFiltersFrame->rbSubExcept->click();
        whenChooserShown([](TBrowseForm *chooser) {
            checkInChooser(chooser, false, {QStringLiteral("Cache"), QStringLiteral("docs\\e.doc")});
        });
        f.FileFiltersFrame->miAddSubfolder->trigger();
        f.btnOK->click();
        ASSERT_EQ(f.result(), QDialog::Accepted) << qPrintable(boxes.texts().join('|'));
        task.Sources << f.SD_out;
    }
    SaveTaskRecord(cn_.get(), task);
    // Loaded back from the catalogue, so the scan works with the filter as it was stored and not
    // with the one still in memory.
    const TTaskRecord back = LoadTaskRecord(cn_.get(), task.id);
    ASSERT_EQ(back.Sources.size(), 1);

    ScanRun scan;
    scan.Gui = false;
    scan.Objects = back.Sources;
    ASSERT_EQ(scan.run(), 1) << qPrintable(scan.allText());
    QStringList files;
    // Keeps the paths that end in an asterisk, cuts it off and takes the last two parts:
    // "D:\Data\a.doc*" becomes "Data\a.doc".
    for (const QString &p : scan.paths())
        if (p.endsWith(QLatin1Char('*')))
            files << p.chopped(1).section(QLatin1Char('\\'), -2);
    // Sorted, so the comparison does not depend on the order in which the scan found the files.
    files.sort();
    EXPECT_EQ(files, QStringList({"Data\\a.doc", "docs\\d.doc"}));

    // Opened again, the dialog shows the same filter.
    TObjectPropertiesForm again;
    again.SD_in = back.Sources.first();
    again.show();
    EXPECT_TRUE(again.FileFiltersFrame->MaskFrame->rbOnly->isChecked());
    EXPECT_EQ(again.FileFiltersFrame->MaskFrame->mmMasks->toPlainText(), "*.doc");
    EXPECT_TRUE(again.FileFiltersFrame->rbSubExcept->isChecked());
    EXPECT_EQ(listTexts(again.FileFiltersFrame->VTSubfolders), QStringList({"Cache", "docs\\e.doc"}));
}

TEST_F(SourcePropertiesForms, RemoteDialogAgainstAnFtpServer)
{
    VsftpdServer server;
    ASSERT_TRUE(server.start()) << qPrintable(server.log());
    const QString site = server.tree() + QStringLiteral("/site");
    for (const char *name : {"cache/x.log", "keep.txt", "page.php"}) {
        const QString path = site + QLatin1Char('/') + QString::fromUtf8(name);
        // Creates the folder of each file when needed; for "cache/x.log" this makes the folder
        // that is excluded later.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Called once the files are in place, so that it covers them too.
    HandToServers(server.tree());
    // The connection is named by its number in the catalogue, between "@" and ";", the same form
    // as in the test with the replaced chooser.
    const QString connection = QStringLiteral("@%1;").arg(
        AddConnection(cn_.get(), ckFTP, LoopbackFTPAccess(server.port(), QStringLiteral("anonymous"), server.password())));

    BoxRecorder boxes;
    TNetObjectPropertiesForm f;
    f.SD_in.FullPath = site;
    f.SD_in.ObjectType = otFolder;
    f.DataType_in = ckFTP;
    f.Connection_in = connection;
    f.show();

    // Exclusions: entries checked under the object's folder, kept relative to it.
    f.FileFiltersFrame->rbSubExcept->click();
    // The browser lists the server while it is already running, so being modal is not enough;
    // remoteRootListed holds the actions back until there are entries to check.
    whenChooserReady<TNetBrowseForm>(
        [](TNetBrowseForm *browser) {
            auto *model = browser->vtNetFiles->model();
            for (const char *name : {"cache", "keep.txt"})
                EXPECT_TRUE(model->setData(remoteNode(browser, QString::fromUtf8(name)), Qt::Checked,
                                           Qt::CheckStateRole))
                    << name;
            browser->btnOK->click();
        },
        remoteRootListed);
    f.FileFiltersFrame->miAddSubfolder->trigger();
    EXPECT_EQ(listTexts(f.FileFiltersFrame->VTSubfolders), QStringList({"cache", "keep.txt"}))
        << qPrintable(boxes.texts().join('|'));

    // The path chosen again: the browser starts at the server's top folder.
    whenChooserReady<TNetBrowseForm>(
        [site](TNetBrowseForm *browser) {
            EXPECT_EQ(browser->vtNetFiles->model()->index(0, 0).data().toString(), "/");
            // This tree starts at "/", so the full server path is walked from there, opening each
            // folder on the way. The leading slash gives an empty part, which remoteNode skips.
            const QModelIndex cache = remoteNode(browser, site + QStringLiteral("/cache"));
            ASSERT_TRUE(cache.isValid());
            browser->vtNetFiles->setCurrentIndex(cache);
            browser->btnOK->click();
        },
        remoteRootListed);
    f.btnBrowse->click();
    EXPECT_EQ(f.edPath->text(), site + QStringLiteral("/cache")) << qPrintable(boxes.texts().join('|'));
    // Goes back to the original folder, because the exclusions picked before are relative to it.
    // They have outlasted both changes of the path, as the result shows.
    f.edPath->setText(site);
    f.btnOK->click();
    EXPECT_EQ(f.result(), QDialog::Accepted) << qPrintable(boxes.texts().join('|'));
    EXPECT_EQ(f.SD_out.FF.ExcludedObjects, "1:cache|2:keep.txt");
    EXPECT_EQ(f.newConnection_out, connection);
}
