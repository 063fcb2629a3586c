/*
 * Turns the editor's choices into plain view structs, one for the mode and copy type and one for
 * the archive page. Both functions work only from their arguments and start from the struct's
 * defaults, so each call describes the page completely and does not depend on an earlier one.
 */
#include "taskeditor/BackupTypeRules.h"

#include "foundation/stored/CatalogueCodes.h"
#include "foundation/text/Translate.h"
#include "taskeditor/TaskPages.h"

TBackupTypeView BackupTypeView(TBackupMode mode, TCopyType type, bool secondScheduleOn)
{
    TBackupTypeView v;
    const bool sync = mode == TBackupMode::Sync;
    v.storagesTitle = StoragesPageTitle(sync);
    if (sync) {
        v.description = Tr(QStringLiteral("[676]Программа копирует файлы только в одну сторону - из исходной папки в конечную."))
                        + QLatin1Char(' ')
                        + Tr(QStringLiteral("[665]Если исходные файлы изменятся, программа скопирует их в конечную папку. "
                                            "При этом, в конечной папке не будут создаваться дополнительные подпапки."));
        // These flags must be set here because the struct defaults describe the copying case. The
        // captions and copy rows keep their defaults after the early return.
        v.copyTypesVisible = false;
        v.forcePlainCopy = true;
        v.archivesEnabled = false;
        return v;
    }
    // With TBackupMode::None the description stays empty and the bevel hidden, yet the copy-type
    // part below is still filled in.
    if (mode == TBackupMode::Copies) {
        v.description = Tr(QStringLiteral("[690]При выполнении задания создается новая резервная копия. Для каждой копии "
                                          "создается отдельная папка или архивный файл (если указано архивирование). "
                                          "Таким образом, ..."));
        v.bevelVisible = true;
    }
    v.copy = CopyTypeControls(type, secondScheduleOn);
    // Any type other than Incremental, a full copy included, gets the differential wording.
    const bool incremental = type == TCopyType::Incremental;
    v.quotaSmallCaption = incremental ? Tr(QStringLiteral("[22]Количество добавочных копий между полными"))
                                      : Tr(QStringLiteral("[32]Количество разностных копий между полными"));
    v.deleteSmallCaption = incremental ? Tr(QStringLiteral("[862]Удалять добавочные копии после успешного создания полной"))
                                       : Tr(QStringLiteral("[878]Удалять разностные копии после успешного создания полной"));
    return v;
}

TArchiveView ArchiveView(int archiveKind, bool zipEncrypt, bool splitVolumes, bool sevenZipEncrypt)
{
    TArchiveView v;
    // An unknown kind falls back to 0. The three flags are passed on whatever the kind is.
    v.subPage = archiveKind == akZip ? 1 : archiveKind == ak7z ? 2 : 0;
    v.zipPasswordEnabled = zipEncrypt;
    v.volumeSizeEnabled = splitVolumes;
    v.sevenZipPasswordEnabled = sevenZipEncrypt;
    return v;
}
