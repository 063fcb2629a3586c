/*
 * Checks the list of a task's destinations and the functions that decide what the editor shows for
 * it: cell texts, images, button states and the temporary folder option. Lists are built from
 * plain paths and read back as paths, so a move shows up as a changed sequence. The decisions are
 * mostly run through tables of cases. Test drives are set up where a letter must count as a
 * network drive, and a task catalogue where a display text comes from a saved connection.
 */
#include "foundation/text/QKError.h"
#include "support/DrivesFromTable.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include "taskeditor/DestinationList.h"
#include "taskeditor/StoragePlaces.h"
#include "taskeditor/TaskCatalogueFixture.h"

#include <gtest/gtest.h>

namespace {

// Goes through StoragePlace with its default kind and access, which FindLocal and FindEqual treat
// as a local place without a login.
TDestinationList destListOf(const QStringList &paths)
{
    TDestinationList list;
    for (const QString &p : paths)
        list.Append(StoragePlace(p));
    return list;
}

QStringList destPaths(const TDestinationList &list)
{
    QStringList out;
    for (const TStorageItem &i : list.items())
        out << i.Data.FullPath;
    return out;
}

} // namespace

TEST(DestinationList, FindsDuplicatesMovesAndKeepsTheStoredOrder)
{
    TDestinationList list = destListOf({QStringLiteral("C:\\A"), QStringLiteral("D:\\B"), QStringLiteral("E:\\C")});
    const quint64 gen = list.generation();
    // Case and a closing backslash make no difference, but a folder inside a destination is not a
    // duplicate of it.
    EXPECT_EQ(list.FindLocal(QStringLiteral("d:\\b\\")), 1);
    EXPECT_EQ(list.FindLocal(QStringLiteral("D:\\B\\x")), -1);
    EXPECT_EQ(list.FindEqual(StoragePlace(QStringLiteral("e:\\c"))), 2);
    // FindEqual compares the access parameter too, so the same path with another login is a
    // different destination.
    EXPECT_EQ(list.FindEqual(StoragePlace(QStringLiteral("E:\\C"), ckLocal, QStringLiteral("u:p"))), -1);

    // A move past either end is refused and leaves the generation as it was, so a refused move
    // doesn't look like a change.
    EXPECT_FALSE(list.MoveUp(0));
    EXPECT_FALSE(list.MoveDown(2));
    EXPECT_EQ(list.generation(), gen);
    // A, B, C becomes B, A, C, and moving the last row up then gives B, C, A.
    EXPECT_TRUE(list.MoveDown(0));
    EXPECT_TRUE(list.MoveUp(2));
    EXPECT_EQ(destPaths(list), (QStringList{QStringLiteral("D:\\B"), QStringLiteral("E:\\C"), QStringLiteral("C:\\A")}));
    const TMassStoragePath stored = list.Places();
    // Sort is numbered from 1 in the current order, whatever the order of adding was.
    EXPECT_EQ(stored[0].Sort, 1);
    EXPECT_EQ(stored[2].Sort, 3);

    // An edited destination is a new one for the free-space results.
    const quint64 before = list.at(1).Id;
    list.Replace(1, StoragePlace(QStringLiteral("F:\\New")));
    EXPECT_NE(list.at(1).Id, before);
    // Results are matched by Id, not by row: one for the replaced destination finds no row and is
    // dropped with -1, while the new Id gives row 1.
    EXPECT_EQ(list.StoreFreeSpace(before, 100), -1);
    EXPECT_EQ(list.StoreFreeSpace(list.at(1).Id, 100), 1);
    EXPECT_EQ(list.at(1).FreeDiskSpace, 100);
    list.Remove(0);
    EXPECT_EQ(list.count(), 2);

    // A focused row of -1 means none. A lone row can be edited but not moved; of three rows the
    // first moves only down and the last only up. Remove follows edit.
    const struct {
        int focused, count;
        bool edit, up, down;
    } cases[] = {{-1, 3, false, false, false}, {0, 1, true, false, false}, {0, 3, true, false, true},
                 {1, 3, true, true, true},     {2, 3, true, true, false}};
    for (const auto &c : cases) {
        const TDestinationButtons b = TDestinationList::Buttons(c.focused, c.count);
        EXPECT_EQ(b.edit, c.edit) << c.focused << "/" << c.count;
        EXPECT_EQ(b.remove, c.edit) << c.focused << "/" << c.count;
        EXPECT_EQ(b.up, c.up) << c.focused << "/" << c.count;
        EXPECT_EQ(b.down, c.down) << c.focused << "/" << c.count;
    }
}

TEST(DestinationList, CellsImagesAndTheDiskSpaceWarning)
{
    // -1 stands for unknown and leaves the cell empty, whereas 0 is a real amount and is shown.
    EXPECT_EQ(FreeSpaceCellText(-1), QString());
    EXPECT_FALSE(FreeSpaceCellText(0).isEmpty());
    EXPECT_NE(FreeSpaceCellText(5LL * 1024 * 1024 * 1024), FreeSpaceCellText(1024));
    const int images[][2] = {{ckLocal, 0}, {ckFTP, 2}, {ckSFTP, 3}, {ckYandex, 44}, {ckWebDAV, 54}, {ckCloudMail, 53}, {0, -1}};
    for (const auto &i : images)
        EXPECT_EQ(StorageImageIndex(i[0]), i[1]) << i[0];

    const struct {
        int kind;
        bool warns;
    } kinds[] = {{ckLocal, true}, {ckFTP, false}, {ckSFTP, false}, {ckYandex, true}, {ckWebDAV, true}, {ckCloudMail, true}};
    for (const auto &k : kinds)
        EXPECT_EQ(KindReportsFreeSpace(k.kind), k.warns) << k.kind;
    EXPECT_FALSE(TDestinationList().CanWarnOfDiskSpace());
}

TEST(DestinationList, TemporaryFolderOptionAndOffer)
{
    // Needs an archive and a first destination that is a network path or lies on another drive
    // than the temporary folder. "c:\\B" and "C:\\Temp" share a drive despite the case. With no
    // temporary folder set, a network path still shows the option, a local drive doesn't.
    const struct {
        bool archived;
        const char *first;
        quint8 kind;
        const char *temp;
        bool visible;
    } cases[] = {
        {true, "\\\\srv\\docs\\b", ckLocal, "", true},  {true, "D:\\B", ckLocal, "C:\\Temp", true},
        {true, "c:\\B", ckLocal, "C:\\Temp", false},     {true, "D:\\B", ckLocal, "", false},
        {false, "\\\\srv\\docs\\b", ckLocal, "C:\\Temp", false},
        {true, "<USB>:\\B", ckLocal, "C:\\Temp", true},
    };
    for (const auto &c : cases) {
        TDestinationList list;
        list.Load({StoragePlace(QString::fromUtf8(c.first), c.kind)});
        EXPECT_EQ(IsArchToTempFirstVisible(c.archived, list, QString::fromUtf8(c.temp)), c.visible) << c.first << " " << c.temp;
    }
    EXPECT_FALSE(IsArchToTempFirstVisible(true, TDestinationList(), QStringLiteral("C:\\Temp")));
    EXPECT_EQ(DestinationListHeight(true), 90);
    EXPECT_EQ(DestinationListHeight(false), 110);

    // The offer: only for a lone network destination while the option shows unticked.
    TestDir dir;
    DrivesFromTable drives(dir, QStringLiteral("D=@D|WORK|fixed;E=@E|NET|network|\\\\srv\\docs"));
    const TDestinationList share = destListOf({QStringLiteral("\\\\srv\\docs\\b")});
    EXPECT_TRUE(ShouldOfferArchToTemp(share, true, false));
    EXPECT_FALSE(ShouldOfferArchToTemp(share, true, true));
    EXPECT_FALSE(ShouldOfferArchToTemp(share, false, false));
    EXPECT_TRUE(ShouldOfferArchToTemp(destListOf({QStringLiteral("E:\\b")}), true, false));
    EXPECT_FALSE(ShouldOfferArchToTemp(destListOf({QStringLiteral("D:\\b")}), true, false));
    EXPECT_FALSE(ShouldOfferArchToTemp(destListOf({QStringLiteral("\\\\srv\\docs\\b"), QStringLiteral("D:\\b")}), true, false));
}

class DestinationTextsTest : public taskfixtures::TaskCatalogueTest {};

TEST_F(DestinationTextsTest, LocalAndRemoteDisplayTexts)
{
    TStorageItem local;
    local.Data = StoragePlace(QStringLiteral("\\\\srv\\docs"), ckLocal, PackAccessParam(QStringLiteral("bob"), QStringLiteral("secret123")));
    SetTextStorage(local);
    EXPECT_EQ(local.Folder_st, QStringLiteral("\\\\srv\\docs"));
    // The mask has five stars for a password of nine characters, so it doesn't give away the
    // length.
    EXPECT_EQ(local.AccessParam_st, QStringLiteral("login: bob, password: *****"));
    EXPECT_EQ(local.FreeDiskSpace, -1);

    TStorageItem ftp;
    // "@id;" refers to a saved connection; the address, port and login shown below are read from
    // the catalogue.
    ftp.Data = StoragePlace(QStringLiteral("/backup"), ckFTP, QStringLiteral("@%1;").arg(taskfixtures::kFtpConnection));
    SetTextStorage(ftp);
    EXPECT_EQ(ftp.Folder_st, QStringLiteral("ftp://ftp.example.org:21/backup"));
    EXPECT_EQ(ftp.AccessParam_st, QStringLiteral("User: web"));

    // Remote duplicates compare path and connection.
    TDestinationList list;
    list.Append(ftp.Data);
    EXPECT_EQ(list.FindRemote(QStringLiteral("/BACKUP"), ftp.Data.AccessParam), 0);
    EXPECT_EQ(list.FindRemote(QStringLiteral("/backup"), QStringLiteral("@99;")), -1);
    // A remote first destination never archives into the temporary folder first.
    list.Append(StoragePlace(QStringLiteral("\\\\srv\\docs")));
    EXPECT_FALSE(IsArchToTempFirstVisible(true, list, QStringLiteral("C:\\Temp")));

    TStorageItem raw;
    raw.Data = StoragePlace(QStringLiteral("/b"), ckFTP, QStringLiteral("FTPAddress=x#FTPlogin=y"));
    // Login data written out in full instead of an "@id;" reference is refused with an exception.
    EXPECT_THROW(SetTextStorage(raw), EAssertionFailed);
}
