#include "remote/FTPReply.h"

bool TFTPReplyCollector::Add(const QString &line)
{
    Lines << line;
    if (code_.isEmpty() && line.size() > 3 && (line[3] == QLatin1Char(' ') || line[3] == QLatin1Char('-')))
        code_ = line.left(3);
    return !code_.isEmpty() && line.startsWith(code_ + QLatin1Char(' '));
}

int TFTPReplyCollector::Code() const
{
    bool ok = false;
    const int code = code_.toInt(&ok);
    return ok ? code : 0;
}
