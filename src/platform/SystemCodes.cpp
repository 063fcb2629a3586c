/*
 * Maps the share and process result codes to fixed English sentences through a single switch that
 * keeps no state.
 */
#include "platform/SystemCodes.h"

namespace platform {

QString SystemCodeText(int code)
{
    switch (code) {
    case kStillActive:
        return QStringLiteral("The process is still running.");
    case kErrorNoNetOrBadPath:
        return QStringLiteral("The network name cannot be found.");
    case kErrorExtendedError:
        return QStringLiteral("An extended error has occurred.");
    case kErrorSessionCredentialConflict:
        return QStringLiteral("The share is connected already under other credentials.");
    case kErrorCancelled:
        return QStringLiteral("The operation was canceled by the user.");
    case kErrorLogonFailure:
        return QStringLiteral("The user name or password is incorrect.");
    case kErrorNotConnected:
        return QStringLiteral("This network connection does not exist.");
    // An empty result tells the caller that the number is not one of these codes, as for 2, which
    // lies in the errno range.
    default:
        return {};
    }
}

} // namespace platform
