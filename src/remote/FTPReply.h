#pragma once
#include <QString>
#include <QStringList>

// The lines of one reply: the code comes from the first line longer than
// three characters that begins with three digits and a blank or "-"; the
// reply ends with the first line that begins with that code and a blank.
class TFTPReplyCollector {
public:
    // Adds a line; true when it completes the reply.
    bool Add(const QString &line);
    // The code as a number, 0 when there is none or it is not numeric.
    int Code() const;
    QStringList Lines;

private:
    QString code_;
};
