#include "foundation/stored/EncryptedFiles.h"

namespace {

// Extensions that known ransomware appends to the names it encrypts; in a
// mail-address marker the domain's dot is written "_".
const char *const kMarkers[] = {
    ".paycrypt@gmail_com", ".da_vinci_code", ".crypto", ".kraken", ".aes256", ".keybtc@inbox_com",
    ".oshit",              ".bbbfl",         ".xtbl",   ".loki",   ".lfzW75qG7",
};

} // namespace

bool IsEncryptedFile(const QString &fileName)
{
    const QString name = fileName.toLower();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString ext = name.mid(dot);
        for (const char *marker : kMarkers)
            if (ext.compare(QLatin1String(marker), Qt::CaseInsensitive) == 0)
                return true;
    }
    return name.startsWith(QLatin1String("encrypted_")) && name.contains(QLatin1Char('@'));
}
