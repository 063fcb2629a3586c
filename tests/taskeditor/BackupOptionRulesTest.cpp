// The rules of the task editor's option pages without widgets: backup type
// and archive, old-copy quotas, disk-space warning, synchronisation rules and
// the deletion of source files.
#include "foundation/stored/CatalogueCodes.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/stored/TaskTexts.h"
#include "support/QtPrinters.h"
#include "taskeditor/BackupTypeRules.h"
#include "taskeditor/DeleteSourceRules.h"
#include "taskeditor/StorageOptionRules.h"

#include <gtest/gtest.h>

TEST(BackupTypeRules, SynchronisationForcesPlainCopiesAndCopiesGiveThemBack)
{
    const TBackupTypeView sync = BackupTypeView(TBackupMode::Sync, TCopyType::Incremental, false);
    EXPECT_TRUE(sync.forcePlainCopy);
    EXPECT_FALSE(sync.archivesEnabled);
    EXPECT_FALSE(sync.copyTypesVisible);
    EXPECT_FALSE(sync.bevelVisible);
    EXPECT_EQ(sync.storagesTitle, QStringLiteral("[694]Конечная папка для синхронизации"));
    EXPECT_TRUE(sync.description.startsWith(QStringLiteral("[676]")));
    EXPECT_TRUE(sync.description.contains(QStringLiteral(". [665]")));

    const TBackupTypeView copies = BackupTypeView(TBackupMode::Copies, TCopyType::Full, false);
    EXPECT_FALSE(copies.forcePlainCopy);
    EXPECT_TRUE(copies.archivesEnabled);
    EXPECT_TRUE(copies.copyTypesVisible);
    EXPECT_TRUE(copies.bevelVisible);
    EXPECT_EQ(copies.storagesTitle, QStringLiteral("[468]Куда сохранять резервные копии"));
    EXPECT_TRUE(copies.description.startsWith(QStringLiteral("[690]")));
    EXPECT_TRUE(copies.copy.createIfUnchanged);

    // A new task with neither mode: no description, the copy types laid out.
    const TBackupTypeView none = BackupTypeView(TBackupMode::None, TCopyType::Full, false);
    EXPECT_TRUE(none.description.isEmpty());
    EXPECT_TRUE(none.archivesEnabled);

    // The shared count and delete rows are captioned for the copy type; the second schedule hides the count.
    const TBackupTypeView inc = BackupTypeView(TBackupMode::Copies, TCopyType::Incremental, true);
    EXPECT_TRUE(inc.quotaSmallCaption.startsWith(QStringLiteral("[22]")));
    EXPECT_TRUE(inc.deleteSmallCaption.startsWith(QStringLiteral("[862]")));
    EXPECT_FALSE(inc.copy.incCount);
    EXPECT_TRUE(inc.copy.incDelete);
    const TBackupTypeView diff = BackupTypeView(TBackupMode::Copies, TCopyType::Differential, false);
    EXPECT_TRUE(diff.quotaSmallCaption.startsWith(QStringLiteral("[32]")));
    EXPECT_TRUE(diff.deleteSmallCaption.startsWith(QStringLiteral("[878]")));
    EXPECT_TRUE(diff.copy.diffCount);
}

TEST(BackupTypeRules, ArchiveSubPagesAndTheirSwitches)
{
    EXPECT_EQ(ArchiveView(akPlainCopy, true, true, true).subPage, 0);
    EXPECT_EQ(ArchiveView(akZip, false, false, false).subPage, 1);
    EXPECT_EQ(ArchiveView(ak7z, false, false, false).subPage, 2);
    const TArchiveView zip = ArchiveView(akZip, true, false, false);
    EXPECT_TRUE(zip.zipPasswordEnabled);
    EXPECT_FALSE(zip.volumeSizeEnabled);
    EXPECT_TRUE(ArchiveView(akZip, false, true, false).volumeSizeEnabled);
    EXPECT_TRUE(ArchiveView(ak7z, false, false, true).sevenZipPasswordEnabled);
}

TEST(StorageOptionRules, QuotasAndTheDiskSpaceWarning)
{
    EXPECT_FALSE(QuotaView(false, true, true, true).groupVisible);
    const TQuotaView q = QuotaView(true, true, false, true);
    EXPECT_TRUE(q.groupVisible);
    EXPECT_TRUE(q.countEnabled);
    EXPECT_FALSE(q.periodEnabled);
    EXPECT_TRUE(q.sizeEnabled);
    EXPECT_FALSE(QuotaView(true, true, true, true, false).countEnabled); // a disabled box enables nothing

    // Ticking the warning ticks the free-space check; unticking the check unticks and disables the warning.
    TDiskSpaceState s{true, true, false, false};
    s = DiskSpaceWarningChanged(s);
    EXPECT_TRUE(s.checkTicked);
    EXPECT_TRUE(s.spinEnabled);
    s.checkTicked = false;
    s = FreeSpaceCheckChanged(s);
    EXPECT_FALSE(s.warningTicked);
    EXPECT_FALSE(s.warningEnabled);
    EXPECT_FALSE(s.spinEnabled);
    s.checkTicked = true;
    s = FreeSpaceCheckChanged(s);
    EXPECT_TRUE(s.warningEnabled);
    EXPECT_FALSE(s.warningTicked);
    // Destinations that report no free space disable the warning but keep its tick.
    s = FreeSpaceCheckChanged({true, true, true, true, false});
    EXPECT_FALSE(s.warningEnabled);
    EXPECT_TRUE(s.warningTicked);
    EXPECT_FALSE(s.spinEnabled);
    // Unticking the warning leaves the check as it is.
    s = DiskSpaceWarningChanged({false, true, true, true});
    EXPECT_TRUE(s.checkTicked);
    EXPECT_FALSE(s.spinEnabled);
}

TEST(StorageOptionRules, SyncReplaceLayoutAndExamples)
{
    const struct {
        int kind, height;
        bool templ, example, underTemplate, version;
    } cases[] = {
        {srSkip, 33, false, false, false, false},
        {srOverwrite, 33, false, false, false, false},
        {srRenameByVersion, 52, false, true, false, true},
        {srRenameByDate, 80, true, true, true, false},
    };
    for (const auto &c : cases) {
        const TSyncReplaceView v = SyncReplaceView(c.kind);
        EXPECT_EQ(v.panelHeight, c.height) << c.kind;
        EXPECT_EQ(v.templateVisible, c.templ) << c.kind;
        EXPECT_EQ(v.exampleVisible, c.example) << c.kind;
        EXPECT_EQ(v.exampleUnderTemplate, c.underTemplate) << c.kind;
        EXPECT_EQ(v.isVersion, c.version) << c.kind;
    }
    const TDateTime at = EncodeDateTime(2026, 3, 5, 14, 7);
    const QString templ = QStringLiteral("[YYYY]-[MM]-[DD] [hh]-[mm]");
    EXPECT_EQ(SyncReplaceExample(true, templ, true, at), QStringLiteral("[1137]Пример: \"MyFile (v001).xlsx\""));
    EXPECT_EQ(SyncReplaceExample(true, templ, false, at), QStringLiteral("[1137]Пример: \"MyFile (v2026-03-05 14-07).xlsx\""));
    EXPECT_EQ(SyncReplaceExample(false, templ, false, at), QString());
    EXPECT_EQ(SyncReplaceExample(true, QString(), true, at), QString());
}

TEST(DeleteSourceRules, TheOptionItsModeAndSubOptions)
{
    TDeleteSourceInput in;
    in.fullBackup = true;
    in.sourceKind = ckLocal;
    in.sourcePaths = {QStringLiteral("C:\\Data\\Docs\\"), QStringLiteral("D:\\Photos")};
    in.optionTicked = true;
    in.mode = 0;
    TDeleteSourceView v = DeleteSourceView(in);
    EXPECT_TRUE(v.optionEnabled);
    EXPECT_TRUE(v.optionTicked);
    EXPECT_TRUE(v.groupVisible);
    EXPECT_EQ(v.panelHeight, 291);
    EXPECT_TRUE(v.emptyFoldersEnabled);
    EXPECT_TRUE(v.recycleEnabled);
    EXPECT_TRUE(v.selfFolderEnabled);
    EXPECT_EQ(v.selfFolderCaption,
              QStringLiteral("[1184]Удалять папки, указанные в задании, если они остались пустые (Docs, Photos)"));

    // The second mode keeps the empty folders' option off.
    in.mode = 1;
    EXPECT_FALSE(DeleteSourceView(in).emptyFoldersEnabled);
    // No mode chosen: the three sub-options are off.
    in.mode = -1;
    v = DeleteSourceView(in);
    EXPECT_FALSE(v.emptyFoldersEnabled || v.recycleEnabled || v.selfFolderEnabled);
    EXPECT_FALSE(v.recycleUntick);

    // Only full copies and synchronisations with sources may delete them.
    in.mode = 0;
    for (const auto &[full, sync, paths, enabled] :
         {std::tuple{false, false, in.sourcePaths, false}, std::tuple{false, true, in.sourcePaths, true},
          std::tuple{true, false, QStringList{}, false}}) {
        TDeleteSourceInput c = in;
        c.fullBackup = full;
        c.synchronises = sync;
        c.sourcePaths = paths;
        v = DeleteSourceView(c);
        EXPECT_EQ(v.optionEnabled, enabled) << full << sync << paths.size();
        EXPECT_EQ(v.optionTicked, enabled);
        EXPECT_EQ(v.panelHeight, enabled ? 291 : 178);
        EXPECT_EQ(v.selfFolderUntick, paths.isEmpty());
    }

    // The recycle bin exists for local and Yandex Disk sources only.
    for (const auto &[kind, recycle] : {std::pair{ckLocal, true}, std::pair{ckYandex, true}, std::pair{ckFTP, false},
                                        std::pair{ckSFTP, false}, std::pair{ckWebDAV, false}, std::pair{ckCloudMail, false}}) {
        TDeleteSourceInput c = in;
        c.sourceKind = kind;
        c.sourcePaths = {QStringLiteral("/www/site/")};
        v = DeleteSourceView(c);
        EXPECT_EQ(v.recycleEnabled, recycle) << kind;
        EXPECT_EQ(v.recycleUntick, !recycle) << kind;
        if (kind >= ckFTP)
            EXPECT_TRUE(v.selfFolderCaption.endsWith(QStringLiteral(" (site)"))) << kind;
    }

    // Deleting the sources sends the synchronisation's delete and recycle rules back to "do not delete".
    EXPECT_EQ(SyncDeleteAfterSourceDeletion(0), 0);
    EXPECT_EQ(SyncDeleteAfterSourceDeletion(1), 0);
    EXPECT_EQ(SyncDeleteAfterSourceDeletion(2), 0);
}
