/*
 * Turns a message number of the zip reader into its fixed English text through one switch, with no
 * state behind it. Some texts are complete, while others are fragments or patterns that still need
 * a value put in.
 */
#include "zip/ZipErrors.h"

QString ZipResString(int id)
{
    switch (id) {
    case zmOpenZipFile: return QStringLiteral("Open a Zip File");
    case zmOpenZipFilter:
        // Descriptions and patterns alternate between the bars, four pairs in all, so an added
        // file type needs both halves.
        return QStringLiteral("Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|All Files (*.*)|*.*");
    case zmCanceledDestDir: return QStringLiteral("User canceled Set Desination Directory");
    // The %d is a printf-style mark; QString::arg fills %1 and would leave it standing.
    case zmIndexOutOfRange: return QStringLiteral("Index %d is out of range");
    case zmUserAborted: return QStringLiteral("User Aborted Operation");
    case zmIncompleteZip: return QStringLiteral("Incomplete Zip File");
    case zmNotValidZip: return QStringLiteral("Not a valid zip file!");
    // Ends in a space as the next text starts with one, so a 2 joined between them reads "disk 2
    // of".
    case zmInsertDisk: return QStringLiteral("Please insert disk ");
    case zmOfMultiDiskSet: return QStringLiteral(" of the multi-disk set.");
    case zmCanceledZipName: return QStringLiteral("User canceled setting zip file name.");
    case zmSeekError: return QStringLiteral("Seek error");
    case zmInvalidSeekOrigin: return QStringLiteral("Invalid seek origin (%d)");
    case zmPutbackOverflow: return QStringLiteral("Putback overflow");
    case zmInflateOutOfMemory: return QStringLiteral("*** inflate out of memory ***");
    case zmPrematureEnd: return QStringLiteral("Premature end of file reached");
    case zmReplaceExisting: return QStringLiteral("Replace existing file ");
    case zmFileExistsAlert: return QStringLiteral("File Exists Alert");
    case zmUnknownMethod: return QStringLiteral("Unknown Compression Method");
    case zmZipError: return QStringLiteral("Zip Error");
    case zmBiggerThanUncompressed: return QStringLiteral("File is larger than uncompressed size!");
    case zmCantWriteUCF: return QStringLiteral("Cant write uncompressed file");
    // A number without a case, such as 180, gives a null string and no error.
    default: return QString();
    }
}
