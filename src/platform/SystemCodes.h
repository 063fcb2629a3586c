#pragma once
#include <QString>

namespace platform {

// Result codes of the share and process stand-ins. Most failures are errno
// values; the few cases that errno cannot express keep the numbers that
// stored texts and callers already know, all above the errno range.
constexpr int kStillActive = 259;                     // the process had not ended yet
constexpr int kErrorNoNetOrBadPath = 1203;            // no such share
constexpr int kErrorExtendedError = 1208;             // the mount tool's own message tells
constexpr int kErrorSessionCredentialConflict = 1219; // connected already under other credentials
constexpr int kErrorCancelled = 1223;                 // the user dismissed the authorisation
constexpr int kErrorLogonFailure = 1326;              // unknown account or wrong password
constexpr int kErrorNotConnected = 2250;              // nothing to disconnect

// The message of one of the codes above; empty for any other code.
QString SystemCodeText(int code);

} // namespace platform
