// The folder dialog: where it opens and what it returns, on test drives.
#include "support/BoxRecorder.h"
#include "support/DrivesFromTable.h"
#include "support/ModalDriver.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "ui/SelectDir.h"

#include <QFileDialog>
#include <QLineEdit>
#include <gtest/gtest.h>

TEST(SelectDir, OpensAtTheStartFolderAndWarnsOfNamesPathsCannotCarry)
{
    TestDir dir;
    DrivesFromTable drives(dir, QStringLiteral("D=@D|WORK|fixed"));
    QDir().mkpath(dir.file(QStringLiteral("D/Backup/plain")));
    QDir().mkpath(dir.file(QStringLiteral("D/Backup/a\\b")));
    BoxRecorder boxes;

    const struct {
        QString start;     // program path
        QString opensAt;   // host folder
        QString pick;      // host folder chosen
        QString returned;
    } cases[] = {
        {"D:\\Backup", dir.file("D/Backup"), dir.file("D/Backup/plain"), "D:\\Backup\\plain"},
        // A start folder that does not exist yet: its nearest existing parent.
        {"D:\\Backup\\new\\deeper", dir.file("D/Backup"), dir.file("D/Backup/plain"), "D:\\Backup\\plain"},
        {"D:\\Backup", dir.file("D/Backup"), dir.file("D/Backup/a\\b"), ""},
    };
    for (const auto &c : cases) {
        QString openedAt;
        WhenModalShown<QFileDialog>([&](QFileDialog *d) {
            openedAt = d->directory().absolutePath();
            // Typed, as the file list fills in the background.
            auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name);
            name->setText(c.pick);
            static_cast<QDialog *>(d)->accept(); // QFileDialog::accept, which checks the choice
        });
        EXPECT_EQ(SelectDir(nullptr, QStringLiteral("Pick"), c.start), c.returned) << qPrintable(c.pick);
        EXPECT_EQ(openedAt, c.opensAt) << qPrintable(c.start);
    }
    ASSERT_EQ(boxes.boxes.size(), 1) << "only the name with a backslash warns";
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Warning);
    EXPECT_TRUE(boxes.boxes[0].text.contains("a\\b")) << qPrintable(boxes.boxes[0].text);
}
