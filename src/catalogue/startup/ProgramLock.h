#pragma once
// The program password: the prompt at start and after the lock, and the
// lock when the window goes to the tray (TDM::TestSecurityToDB, TDM::LockIfNeeded).
#include <QString>

// The wrong passwords one prompt accepts before it gives up.
inline constexpr int kProgramPasswordTries = 3;

// The secrets a user types to unlock the program.
enum class TProgramSecret { Password, ControlAnswer };
// Whether the typed text opens the lock: the one place where a typed
// password or control answer is compared with the stored one (a hash, or an
// older stored form; the answer without regard to case and blanks).
bool ProgramSecretMatches(TProgramSecret kind, const QString &typed, const QString &stored);

// LockIfNeeded's action of minimising to the tray.
inline constexpr int kLockActionToTray = 1;
