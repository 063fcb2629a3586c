/*
 * Turns the stored program password and control answer into hashes on demand and compares typed
 * values with them. Both checks convert first, then read the parameter again, so the comparison
 * works on the value just written. Nothing is cached between calls.
 */
#include "catalogue/stores/ProgramPasswordParams.h"

#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/text/ProgramPassword.h"
#include "foundation/text/Scramble.h"

namespace {

void storeHash(TSQLiteConnection *cn, const QString &name, const QString &hash)
{
    QString error;
    SetParam(cn, name, hash, true, error);
    // A failed write is traced, not raised, so the check that called for it still goes on.
    if (!error.isEmpty())
        TraceLog(QStringLiteral("<<< HashStoredPasswords: ") + name + QStringLiteral(", ") + error);
}

} // namespace

void HashStoredPasswords(TSQLiteConnection *cn)
{
    const QString p = GetParam(QStringLiteral("p"), QString());
    // The older form is unscrambled first, because the hash has to be made from the password
    // itself.
    if (!p.isEmpty() && !IsPasswordHash(p))
        storeHash(cn, QStringLiteral("p"), HashProgramPassword(DecryptLightQK(p)));
    const QString a = GetParam(QStringLiteral("a"), QString());
    if (!a.isEmpty() && !IsPasswordHash(a))
        storeHash(cn, QStringLiteral("a"), HashControlAnswer(a));
}

bool IsProgramPasswordSet() { return !GetParam(QStringLiteral("p"), QString()).isEmpty(); }

bool CheckStoredProgramPassword(TSQLiteConnection *cn, const QString &typed)
{
    HashStoredPasswords(cn);
    return CheckProgramPassword(typed, GetParam(QStringLiteral("p"), QString()));
}

bool CheckStoredControlAnswer(TSQLiteConnection *cn, const QString &typed)
{
    HashStoredPasswords(cn);
    const QString a = GetParam(QStringLiteral("a"), QString());
    // With no answer stored, each typed text is refused, an empty one included.
    return !a.isEmpty() && CheckControlAnswer(typed, a);
}
