/*
 * Answers three questions, size, date and existence, with one properties request, passing
 * throwaway variables for the values a caller did not ask for.
 */
#include "remote/RemoteProperties.h"

QString SizeByProperties(const TPropertiesCall &call, qint64 &Size)
{
    Size = -1;
    TDateTime date = 0;
    int code = 0;
    return call(Size, date, code);
}

QString DateByProperties(const TPropertiesCall &call, TDateTime &ModifDate)
{
    ModifDate = 0;
    qint64 size = -1;
    int code = 0;
    return call(size, ModifDate, code);
}

bool ExistsByProperties(const TPropertiesCall &call, QString &ErrorText)
{
    qint64 size = -1;
    TDateTime date = 0;
    int code = 0;
    ErrorText = call(size, date, code);
    if (ErrorText.isEmpty())
        return true;
    // A code the call never sets stays 0, so such a failure counts as an error and not as absence.
    if (code == 404)
        ErrorText.clear();
    return false;
}
