#pragma once
#include "foundation/text/QKError.h"

// The reader's fixed English texts, by their resource number.
enum TZipMessageId {
    zmOpenZipFile = 176,
    zmOpenZipFilter = 177,
    zmCanceledDestDir = 178,
    zmIndexOutOfRange = 179,
    zmUserAborted = 181,
    zmIncompleteZip = 182,
    zmNotValidZip = 183,
    zmInsertDisk = 184,
    zmOfMultiDiskSet = 185,
    zmCanceledZipName = 186,
    zmSeekError = 190,
    zmInvalidSeekOrigin = 191,
    zmPutbackOverflow = 192,
    zmInflateOutOfMemory = 193,
    zmPrematureEnd = 194,
    zmReplaceExisting = 195,
    zmFileExistsAlert = 196,
    zmUnknownMethod = 197,
    zmZipError = 198,
    zmBiggerThanUncompressed = 199,
    zmCantWriteUCF = 207,
};
QString ZipResString(int id);

// Problems of the whole archive or operation. Problems of one entry are
// reported through the reader's events instead.
class EVCLZipException : public QKError {
public:
    using QKError::QKError;
};
#define VARNOK_ZIP_EXCEPTION(name, base)                                                                     \
    class name : public base {                                                                               \
    public:                                                                                                  \
        using base::base;                                                                                    \
    };
VARNOK_ZIP_EXCEPTION(EBadZipFile, EVCLZipException)
VARNOK_ZIP_EXCEPTION(EIncompleteZip, EVCLZipException)
VARNOK_ZIP_EXCEPTION(ENotAZipFile, EVCLZipException)
VARNOK_ZIP_EXCEPTION(EFatalUnzipError, EVCLZipException)
VARNOK_ZIP_EXCEPTION(EUserCanceled, EVCLZipException)
VARNOK_ZIP_EXCEPTION(EBiggerThanUncompressed, EVCLZipException)
VARNOK_ZIP_EXCEPTION(ECantWriteUCF, EVCLZipException)
VARNOK_ZIP_EXCEPTION(ECanceledUnzipToBuffer, EVCLZipException)

// Errors of the inflate library.
VARNOK_ZIP_EXCEPTION(EZLibError, QKError)
VARNOK_ZIP_EXCEPTION(EZCompressionError, EZLibError)
VARNOK_ZIP_EXCEPTION(EZDecompressionError, EZLibError)

// Errors of the list and stream classes, and a file that cannot be opened.
VARNOK_ZIP_EXCEPTION(EEntryListError, QKError)
VARNOK_ZIP_EXCEPTION(EFileStreamError, QKError)
VARNOK_ZIP_EXCEPTION(EFileOpenFailed, EFileStreamError)
#undef VARNOK_ZIP_EXCEPTION
