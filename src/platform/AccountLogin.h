#pragma once
#include <QString>

namespace platform {

// Checks an account's password through PAM (authentication and account
// management of the given service). The password is handed to PAM only.
// 0 when the account may log on; kErrorLogonFailure (SystemCodes.h) for an
// unknown account, a wrong password or an account that may not log on.
int CheckAccountPassword(const QString &service, const QString &user, const QString &password);

} // namespace platform
