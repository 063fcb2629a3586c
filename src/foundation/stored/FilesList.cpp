/*
 * Empties a files list by swapping it with a temporary, whose destruction releases the elements.
 */
#include "foundation/stored/FilesList.h"

#include "foundation/diagnostics/TraceLog.h"

void FinalizeFilesList(PMassSourceFiles &files)
{
    try {
        PMassSourceFiles().swap(files);
    } catch (const std::exception &e) {
        TraceLog(QStringLiteral("<<< FinalizeFilesList error: ") + QString::fromUtf8(e.what()));
    }
}
