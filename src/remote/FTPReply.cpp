/*
 * Takes reply lines one at a time, fixing the code once and then waiting for its closing line:
 * "230-Hi" leaves the reply open, "230 Done" completes it.
 */
#include "remote/FTPReply.h"

bool TFTPReplyCollector::Add(const QString &line)
{
    Lines << line;
    const auto digit = [&line](int i) { return line[i] >= QLatin1Char('0') && line[i] <= QLatin1Char('9'); };
    if (code_.isEmpty() && line.size() > 3 && (line[3] == QLatin1Char(' ') || line[3] == QLatin1Char('-')) &&
        digit(0) && digit(1) && digit(2))
        code_ = line.left(3);
    return !code_.isEmpty() && line.startsWith(code_ + QLatin1Char(' '));
}

int TFTPReplyCollector::Code() const
{
    bool ok = false;
    const int code = code_.toInt(&ok);
    return ok ? code : 0;
}
