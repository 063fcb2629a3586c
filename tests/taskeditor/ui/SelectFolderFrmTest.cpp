// The folder dialog with credentials driven through its widgets on test drives.
#include "foundation/stored/StoredTexts.h"
#include "support/BoxRecorder.h"
#include "support/DrivesFromTable.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "support/TestInstallation.h"
#include "support/TestShots.h"
#include "support/WindowFit.h"
#include "taskeditor/ui/SelectFolderFrm.h"
#include "ui/VolumeBindFram.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// As tall as its controls need at its width: whole, with no empty band.
void expectSizedToContent(TSelectFolderForm &f)
{
    const QStringList faults = WindowFitFaults(&f);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    // Equality catches both errors at once: a smaller height would cut controls off, a larger one
    // would leave an empty band.
    EXPECT_EQ(f.height(), f.heightForWidth(f.width()));
}

} // namespace

TEST(SelectFolderFrm, PathCredentialsAndTheVolumeFrame)
{
    TestDir dir;
    TestInstallation install(dir);
    // Two removable drives: E has the label USB1 and F has none. The volume frame depends on that
    // difference.
    DrivesFromTable drives(dir, QStringLiteral("E=@E|USB1|removable;F=@F||removable"));
    BoxRecorder boxes;

    TSelectFolderForm f;
    f.selectedPath_in.FullPath = QStringLiteral("E:\\Data");
    f.selectedPath_in.TypePath = ckLocal;
    f.show();
    EXPECT_EQ(f.edPath->text(), "E:\\Data");
    EXPECT_FALSE(f.VolumeBindFrame->isHidden());
    expectSizedToContent(f);
    // The example path is one of this machine's, in the program's own form.
    const auto *example = f.findChild<QLabel *>(QStringLiteral("lblGroupingExample"));
    ASSERT_TRUE(example);
    EXPECT_TRUE(example->text().contains(TSelectFolderState::DefaultFolder() + QStringLiteral("\\")))
        << example->text().toStdString();
    EXPECT_FALSE(f.edLogin->isEnabled());
    EXPECT_FALSE(f.btnTest->isEnabled());
    EXPECT_TRUE(SaveTestShot(&f, QStringLiteral("SelectFolderForm")));

    // Binding to the volume replaces the drive letter in the path by the label, so E:\Data becomes
    // <USB1>:\Data; rbDisk turns it back.
    f.VolumeBindFrame->rbVolume->click();
    EXPECT_EQ(f.edPath->text(), "<USB1>:\\Data");
    f.VolumeBindFrame->rbDisk->click();
    EXPECT_EQ(f.edPath->text(), "E:\\Data");
    f.edPath->setText(QStringLiteral("F:\\Data"));
    EXPECT_TRUE(f.VolumeBindFrame->isHidden()) << "a drive without a label";
    // Measured again, because hiding the frame must also make the dialog shorter.
    expectSizedToContent(f);

    // A share: credentials usable; back to a local path they are dropped from the result.
    f.edPath->setText(QStringLiteral("\\\\srv\\docs"));
    EXPECT_TRUE(f.edLogin->isEnabled());
    EXPECT_TRUE(f.btnShowPwd->isEnabled());
    f.edLogin->setText(QStringLiteral("alice"));
    f.edPassword->setText(QStringLiteral("pw"));
    f.edPath->setText(QStringLiteral("\\<CONNECTED_DRIVE>\\Backup"));
    // Calls the handler for leaving the field directly, since setText moves no focus. It rewrites
    // the angle brackets around the drive name as square ones.
    f.edPathExit();
    EXPECT_EQ(f.edPath->text(), "\\[CONNECTED_DRIVE]\\Backup");
    // The trailing backslash is there to be removed: the result below is F:\Backup.
    f.edPath->setText(QStringLiteral("F:\\Backup\\"));
    f.btnOK->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.selectedPath_out.FullPath, "F:\\Backup");
    // The name and password were typed while the path was a share and are not wanted for a local
    // folder.
    EXPECT_EQ(f.selectedPath_out.AccessParam, "");
    EXPECT_TRUE(boxes.boxes.isEmpty());
}

TEST(SelectFolderFrm, RefusedOkKeepsTheDialogOpen)
{
    TestDir dir;
    TestInstallation install(dir);
    BoxRecorder boxes;
    TSelectFolderForm f;
    // A vertical bar is not allowed in a Windows file name, so OK must answer with one warning and
    // leave the dialog open.
    f.selectedPath_in.FullPath = QStringLiteral("D:\\a|b");
    f.show();
    f.btnOK->click();
    EXPECT_TRUE(f.isVisible());
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning);
}
