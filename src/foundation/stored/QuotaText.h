#pragma once
#include <QString>

// The quota text of a task (column QuotaFullBackups): when and how old
// full backups are deleted.
// "DeleteOldBackups=1#Alg=3#QuotaCount=1,5#QuotaPeriod=0,30#QuotaSize=0,2"
struct TQuotaFullBackups {
    bool DeleteOldBackups = false;
    int Alg = 3; // 1 before the run, 2 after it, 3 decided automatically
    bool IsQuotaCount = false;
    int QuotaCount = 0; // keep the newest N copies
    bool IsQuotaPeriod = false;
    int QuotaPeriod = 0; // keep the copies of the last N days
    bool IsQuotaSize = false;
    int QuotaSize = 0; // gigabytes of all copies together
};

// An empty text raises EAssertionFailed; a missing or non-numeric number
// (or one beyond int) raises EConversionFailed naming the key.
TQuotaFullBackups ParseQuotaFullBackups(const QString &text);
QString PackQuotaFullBackups(const TQuotaFullBackups &quota);
