// Rules of the conditions, notice, security and other settings pages.
#include "support/QtPrinters.h"
#include "taskeditor/NoticeRules.h"
#include "taskeditor/OtherSettingsRules.h"
#include "taskeditor/RunConditionRules.h"

#include "foundation/stored/CatalogueCodes.h"
#include "foundation/stored/StoredTexts.h"

#include <gtest/gtest.h>

// The number passed to ConditionPathDialog settles both the title and the kind of chooser: 1 asks
// for a folder, 2 for a file. The bracketed message number is part of the expected title, so it
// has to match as well.
TEST(RunOptionRules, ConditionChoosers)
{
    EXPECT_EQ(ConditionPathDialog(1).Title, QStringLiteral("[490]Укажите папку"));
    EXPECT_TRUE(ConditionPathDialog(1).Folder);
    EXPECT_EQ(ConditionPathDialog(2).Title, QStringLiteral("[489]Укажите файл"));
    EXPECT_FALSE(ConditionPathDialog(2).Folder);
    // A blank folder keeps the path; a cancelled chooser too.
    EXPECT_EQ(ConditionPathAfterChoice(QStringLiteral("C:\\a"), QStringLiteral("  "), true), QStringLiteral("C:\\a"));
    EXPECT_EQ(ConditionPathAfterChoice(QStringLiteral("C:\\a"), QString(), false), QStringLiteral("C:\\a"));
    // Only an accepted choice that holds more than spaces replaces the old path.
    EXPECT_EQ(ConditionPathAfterChoice(QStringLiteral("C:\\a"), QStringLiteral("D:\\b"), true), QStringLiteral("D:\\b"));
    // Backslash and slash paths are both cut after the last separator, and the extension stays:
    // C:\Program Files\tool.exe gives tool.exe.
    EXPECT_EQ(ProcessNameOfFile(QStringLiteral("C:\\Program Files\\tool.exe")), QStringLiteral("tool.exe"));
    EXPECT_EQ(ProcessNameOfFile(QStringLiteral("/usr/bin/rsync")), QStringLiteral("rsync"));
}

TEST(RunOptionRules, NoticeControls)
{
    // The first three columns are inputs, the other four the expected states. Choice 0 switches
    // everything off even with both reports ticked, while choice 1 without reports leaves the test
    // button off. A recipient field needs its own report ticked: row 2 opens the detailed one
    // alone, row 3 the short one alone.
    const struct {
        int choice;
        bool detailed, shortReport;
        bool on, detailedTo, shortTo, test;
    } cases[] = {
        {0, true, true, false, false, false, false},
        {1, false, false, true, false, false, false},
        {2, true, false, true, true, false, true},
        {3, false, true, true, false, true, true},
    };
    for (const auto &c : cases) {
        const TNoticeControlStates s = NoticeControlStates(c.choice, c.detailed, c.shortReport);
        // Subject, sender and reports share one expected column because they depend on the choice
        // alone, not on the two report ticks.
        EXPECT_EQ(s.Subject, c.on) << c.choice;
        EXPECT_EQ(s.Sender, c.on) << c.choice;
        EXPECT_EQ(s.Reports, c.on) << c.choice;
        EXPECT_EQ(s.DetailedRecipients, c.detailedTo) << c.choice;
        EXPECT_EQ(s.ShortRecipients, c.shortTo) << c.choice;
        EXPECT_EQ(s.TestButton, c.test) << c.choice;
    }
}

TEST(RunOptionRules, TheProtectiveExtensionIsForArchivesOnly)
{
    // The extension is asked for here, yet a plain copy comes back unticked with both controls
    // disabled.
    const TArchiveExtStates plain = ArchiveExtStates(akPlainCopy, true);
    EXPECT_FALSE(plain.Ticked);
    EXPECT_FALSE(plain.BoxEnabled);
    EXPECT_FALSE(plain.EditEnabled);
    const TArchiveExtStates zip = ArchiveExtStates(akZip, true);
    EXPECT_TRUE(zip.Ticked && zip.BoxEnabled && zip.EditEnabled);
    // An unticked box on an archive stays enabled so that it can be ticked; the edit waits for the
    // tick.
    const TArchiveExtStates sevenZip = ArchiveExtStates(ak7z, false);
    EXPECT_TRUE(sevenZip.BoxEnabled);
    EXPECT_FALSE(sevenZip.EditEnabled);
}

TEST(RunOptionRules, OtherSettingsFollowSourcesAndDestinations)
{
    // NTFS copying follows the source alone: local sources enable it whatever the destination.
    // Threads follow both ends, so local sources with an FTP destination need local and remote
    // threads. Only the new synchronisation task has its free space check unticked; the stored
    // ones leave it as it was.
    const struct {
        quint8 type;
        bool isNew;
        int sources;
        QList<int> places;
        bool syncChosen;
        bool replaceEnabled, untickFreeSpace, local, remote, ntfs;
    } cases[] = {
        {bkFull, false, ckLocal, {ckLocal}, true, true, false, true, false, true},
        {bkFull, false, ckLocal, {ckFTP}, true, true, false, true, true, true},
        {bkIncremental, false, ckFTP, {ckLocal}, true, true, false, true, true, false},
        // An empty destination list counts as neither.
        {bkFull, false, ckSFTP, {}, true, true, false, false, true, false},
        {bkFull, false, ckLocal, {}, true, true, false, true, false, true},
        // Synchronisation: the folder alone; one not yet chosen counts as remote.
        {bkSync, false, ckLocal, {}, false, false, false, true, true, true},
        {bkSync, true, ckLocal, {ckLocal}, true, false, true, true, false, true},
        {bkSync, false, ckWebDAV, {ckYandex}, true, false, false, false, true, false},
    };
    for (const auto &c : cases) {
        TOtherSettingsInput in;
        in.BackupType = c.type;
        in.IsNew = c.isNew;
        in.SourceKind = c.sources;
        in.DestinationKinds = c.places;
        in.SyncFolderChosen = c.syncChosen;
        const TOtherSettingsStates s = OtherSettingsStates(in);
        // The type is cast to int because a quint8 would be streamed as a character.
        const auto where = ::testing::Message() << int(c.type) << ' ' << c.sources << ' ' << c.places.size();
        EXPECT_EQ(s.ReplaceAndCheckPrevEnabled, c.replaceEnabled) << where;
        EXPECT_EQ(s.UntickCheckFreeSpace, c.untickFreeSpace) << where;
        EXPECT_EQ(s.LocalThreads, c.local) << where;
        EXPECT_EQ(s.RemoteThreads, c.remote) << where;
        EXPECT_EQ(s.CopyNTFSEnabled, c.ntfs) << where;
    }
}

TEST(RunOptionRules, NoticesOfNtfsPermissionsAndTheArchiveAttribute)
{
    // Only differential and incremental copies with false as the second argument give this notice;
    // true, or another copy type, gives an empty text.
    const QString notice = QStringLiteral("[34]Внимание!<br><br>[248]Будет создана полная резервная копия.");
    EXPECT_EQ(NtfsFullCopyNotice(bkDifferential, false), notice);
    EXPECT_EQ(NtfsFullCopyNotice(bkIncremental, false), notice);
    EXPECT_EQ(NtfsFullCopyNotice(bkIncremental, true), QString());
    EXPECT_EQ(NtfsFullCopyNotice(bkFull, false), QString());
    EXPECT_EQ(NtfsFullCopyNotice(bkSync, false), QString());

    // The caller's text is set between the quotes of the refusal, so the message names the option
    // as passed.
    const QString text = QStringLiteral("By archive");
    EXPECT_EQ(ArchiveAttributeRefusal(1, ckFTP, text),
              QStringLiteral("You can not select \"By archive\" for the source files located on remote server (FTP/SFTP/Cloud)."));
    for (int kind : {ckSFTP, ckYandex, ckWebDAV, ckCloudMail})
        EXPECT_FALSE(ArchiveAttributeRefusal(1, kind, text).isEmpty()) << kind;
    // An empty text means no refusal. It takes both a first argument of 1 and a remote source to
    // refuse, and these two lines drop one condition each.
    EXPECT_EQ(ArchiveAttributeRefusal(1, ckLocal, text), QString());
    EXPECT_EQ(ArchiveAttributeRefusal(0, ckFTP, text), QString());
}
