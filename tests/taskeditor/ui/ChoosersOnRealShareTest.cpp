// The source chooser's network page and the folder dialog's Test button on a
// real share (see support/SambaShare.h). Skips with the reason where the
// machine does not allow it.
#include "foundation/shares/NetworkConnect.h"
#include "foundation/text/CommonStrings.h"
#include "platform/ShareTable.h"
#include "support/BoxRecorder.h"
#include "support/QtPrinters.h"
#include "support/SambaShare.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"
#include "taskeditor/ui/BrowseFrm.h"
#include "taskeditor/ui/SelectFolderFrm.h"
#include "taskeditor/ui/SourceTreeModel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Opens both dialogs on a live Samba share that SetUp starts and fills with one folder holding one
// file. Each test enters a wrong password first and expects a single error box without that
// password in it, then the right one and the successful outcome. The forms are opened with show()
// rather than run modally, so a click returns to the test, and BoxRecorder collects the message
// boxes for counting.
class ChoosersOnRealShare : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(share_.start());
        // A skip inside start() leaves only that function and is no fatal failure, so the macro
        // above lets it pass; without this check SetUp would go on to create files for a share
        // that is not running.
        if (IsSkipped())
            return;
        TranslateCommonStrings();
        ASSERT_TRUE(QDir().mkpath(share_.folder() + QStringLiteral("/Reports")));
        QFile file(share_.folder() + QStringLiteral("/Reports/june.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("sums");
    }

    // The names of a node's children in a chooser tree.
    static QStringList realShareRows(QTreeView *view, const QModelIndex &parent)
    {
        QStringList names;
        for (int r = 0; r < view->model()->rowCount(parent); ++r)
            names << view->model()->index(r, 0, parent).data().toString();
        return names;
    }

    // Members are built in this order and destroyed in reverse: install_ takes dir_, so the
    // directory has to come first and outlives it.
    TestDir dir_;
    TestInstallation install_{dir_};
    SambaShare share_;
};

} // namespace

TEST_F(ChoosersOnRealShare, BrowseFormOpensTheShareAndReturnsACheckedFileWithItsCredentials)
{
    BoxRecorder boxes;
    TBrowseForm f;
    f.CheckSupport_in = true;
    f.isShowFiles_in = true;
    f.Init();
    f.btnNetworkClick();
    f.show();
    f.cbNetFolder->setEditText(SambaShare::Unc());
    f.edLogin->setText(share_.user());
    f.edPassword->setText(QStringLiteral("wrong-secret"));
    f.btnOpen->click();
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
    EXPECT_FALSE(boxes.boxes[0].text.contains(QStringLiteral("wrong-secret")));
    EXPECT_EQ(f.vtNetwork->model()->rowCount(), 0);

    // Starts the count afresh, so that the check for no boxes at the end covers the attempt with
    // the right password alone.
    boxes.boxes.clear();
    f.edPassword->setText(SambaShare::Password());
    f.btnOpen->click();
    ASSERT_EQ(realShareRows(f.vtNetwork, QModelIndex()), QStringList{"docs"}) << qPrintable(boxes.texts().join('|'));
    const QModelIndex top = f.vtNetwork->model()->index(0, 0);
    // realShareRows counts only the rows the model already has, so each level is expanded before
    // its children are read.
    f.vtNetwork->expand(top);
    ASSERT_EQ(realShareRows(f.vtNetwork, top), QStringList{"Reports"});
    const QModelIndex reports = f.vtNetwork->model()->index(0, 0, top);
    f.vtNetwork->expand(reports);
    ASSERT_EQ(realShareRows(f.vtNetwork, reports), QStringList{"june.txt"});
    const QModelIndex june = f.vtNetwork->model()->index(0, 0, reports);
    EXPECT_TRUE(f.vtNetwork->model()->setData(june, Qt::Checked, Qt::CheckStateRole));
    // The count label is refreshed with a delay; qWait keeps the event loop running for ten times
    // that delay so the new text can arrive.
    QTest::qWait(10 * TBrowseForm::kCounterDelayMs);
    EXPECT_TRUE(f.lblCheckedNetwork->text().startsWith("[870]Выбрано объектов: 1.")) << qPrintable(f.lblCheckedNetwork->text());
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("BrowseForm-real-share")));

    f.btnOK->click();
    EXPECT_EQ(f.result(), QDialog::Accepted) << qPrintable(boxes.texts().join('|'));
    ASSERT_EQ(f.SourceDataMass_out.size(), 1);
    EXPECT_EQ(f.SourceDataMass_out[0].FullPath, "\\\\127.0.0.1\\docs\\Reports\\june.txt");
    EXPECT_EQ(f.SourceDataMass_out[0].ObjectType, otFile);
    EXPECT_EQ(f.SourceDataMass_out[0].ObjectAccessParam, PackAccessParam(share_.user(), SambaShare::Password()));
    EXPECT_TRUE(boxes.boxes.isEmpty()) << qPrintable(boxes.texts().join('|'));
}

TEST_F(ChoosersOnRealShare, SelectFolderFormTestsWrongAndRightCredentials)
{
    TSelectFolderForm f;
    f.selectedPath_in.FullPath = SambaShare::Unc() + QStringLiteral("\\Reports");
    f.show();
    f.edLogin->setText(share_.user());
    f.edPassword->setText(QStringLiteral("wrong-secret"));
    {
        BoxRecorder boxes;
        f.btnTest->click();
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
        EXPECT_FALSE(boxes.boxes[0].text.contains(QStringLiteral("wrong-secret")));
    }
    {
        // A second recorder in its own scope, so the count starts from zero for the right
        // password.
        BoxRecorder boxes;
        f.edPassword->setText(SambaShare::Password());
        f.btnTest->click();
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Info) << qPrintable(boxes.boxes[0].text);
        EXPECT_TRUE(boxes.boxes[0].text.contains(SambaShare::Unc() + QStringLiteral("\\Reports")));
        EXPECT_EQ(platform::ShareToHostPath(SambaShare::Unc()), "") << "a test connection is not kept";
    }
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("SelectFolderForm-real-share")));
    // Checked last, once the right password has gone through a connection, so a trace line written
    // by either attempt would show up.
    EXPECT_FALSE(QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))).contains(SambaShare::Password()));
}
