// Showing files and folders in the file manager, with recorders in place
// of the desktop's file manager.
#include "support/FileOpsSupport.h"

#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/FileManager.h"

#include <QDir>
#include <QUrl>
#include <cerrno>

namespace {

// Checks which launcher call each request to show a file or folder ends in, without starting a
// real file manager. Both launcher functions are replaced by lambdas that note their argument and
// return an error number the test picks, 0 meaning success, and message boxes are noted and
// answered in the same way. The lambdas hold this fixture's address, so TearDown must take them
// out again before the fixture goes.
class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = FileManagerLauncherRef();
        FileManagerLauncherRef() = {[this](const QString &folder) {
                                        opened << folder;
                                        return openResult;
                                    },
                                    [this](const QStringList &uris) {
                                        shown << uris;
                                        return showResult;
                                    }};
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes << r.text;
            return BoxAnswer{BoxConsent(r)};
        });
    }
    void TearDown() override
    {
        FileManagerLauncherRef() = saved_;
        SetMessageBoxHandler(nullptr);
    }
    TestDir dir_;
    FileManagerLauncher saved_;
    QStringList opened, shown, boxes;
    int openResult = 0, showResult = 0;
};

} // namespace

TEST_F(FileManagerTest, ExistingItemsAreSelectedMissingOnesOpenTheirFolder)
{
    const QString file = dir_.write(QStringLiteral("docs/report 1.txt"), "x");
    const QString folder = QFileInfo(file).absolutePath();
    // The flag tells whether the path is meant as a file (true) or as a folder (false).
    OpenFolderWithSelection(Prog(file), true);
    OpenFolderWithSelection(Prog(folder), false);
    EXPECT_EQ(shown, (QStringList{QUrl::fromLocalFile(file).toString(), QUrl::fromLocalFile(folder).toString()}));
    EXPECT_TRUE(opened.isEmpty());

    OpenFolderWithSelection(Prog(dir_.file(QStringLiteral("docs/missing.txt"))), true);
    OpenFolderWithSelection(Prog(file), false); // a file is not a folder
    // Two entries, one from each call: the missing file and the file passed as a folder both fall
    // back to docs.
    EXPECT_EQ(opened, (QStringList{folder, folder}));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(FileManagerTest, WithoutSelectionTheFolderOpensAndAFailureIsShown)
{
    const QString file = dir_.write(QStringLiteral("a.txt"), "x");
    // A failed selection is not reported, it only leads to the second way, opening the folder. A
    // box appears only when that fails too.
    showResult = ESRCH;
    OpenFolderWithSelection(Prog(file), true);
    EXPECT_EQ(opened, QStringList{dir_.path()});
    EXPECT_TRUE(boxes.isEmpty());
    openResult = ENOENT;
    OpenFolder(Prog(dir_.path()));
    EXPECT_EQ(boxes, QStringList{MySysErrorMessage(ENOENT)});
}
