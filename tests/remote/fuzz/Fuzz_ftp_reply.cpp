// FTP replies from any bytes: the reader takes lines until the reply is
// complete; a complete reply's last line begins with its code and a blank,
// and the code is a number of three digits or 0.
#include "remote/FTPReply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    TFTPReplyCollector reply;
    bool complete = false;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if ((complete = reply.Add(line)))
            break;
    }
    const int code = reply.Code();
    if (code < 0 || code > 999)
        std::abort();
    if (complete && !reply.Lines.last().mid(3, 1).startsWith(QLatin1Char(' ')))
        std::abort();
    return 0;
}
