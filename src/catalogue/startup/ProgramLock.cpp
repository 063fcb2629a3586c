/*
 * Decides whether the user may enter the program and when the password must be asked for again.
 * TestSecurityToDB runs the prompt and sends both secrets through ProgramSecretMatches, while
 * LockIfNeeded only ever clears the caller's passed flag. Without a program password the first
 * returns true and the second changes nothing.
 */
#include "catalogue/startup/ProgramLock.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/Params.h"
#include "catalogue/stores/ProgramPasswordParams.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/ProgramPassword.h"
#include "foundation/text/Translate.h"

bool ProgramSecretMatches(TProgramSecret kind, const QString &typed, const QString &stored)
{
    // An empty stored answer matches nothing, so a catalogue without a control answer cannot be
    // opened by leaving the field blank.
    if (kind == TProgramSecret::ControlAnswer)
        return !stored.isEmpty() && CheckControlAnswer(typed, stored);
    return CheckProgramPassword(typed, stored);
}

bool TDM::TestSecurityToDB()
{
    if (!IsProgramPasswordSet())
        return true;
    // older stored forms become hashes before they are compared
    HashStoredPasswords(GV.cnSQLite);
    // Read only after the conversion above, so the comparisons below see the converted values.
    const QString password = GetParam(QStringLiteral("p"), QString());
    const QString question = GetParam(QStringLiteral("q"), QString());
    const QString answer = GetParam(QStringLiteral("a"), QString());
    auto checkAnswer = [answer](const QString &typed) {
        return ProgramSecretMatches(TProgramSecret::ControlAnswer, typed, answer);
    };
    int wrongAnswers = 0;
    for (int attempt = 0; attempt < kProgramPasswordTries; ++attempt) {
        // wrongAnswers goes into each new box and comes back from it, so the count carries on
        // across attempts.
        const BoxAnswer reply = LoginBox(question.trimmed().isEmpty() ? QString() : question, checkAnswer, wrongAnswers,
                                         GV.AppNameVer);
        // Any result other than OK ends the prompt at once, even with tries left; three wrong
        // passwords give three warnings and then false.
        if (reply.result != kBoxResultOk)
            return false;
        if (reply.answeredQuestion || ProgramSecretMatches(TProgramSecret::Password, reply.inputText, password))
            return true;
        wrongAnswers = reply.wrongAnswers;
        WarningBox(Tr(QStringLiteral("[572]Пароль введен неверно.")), Attention_st);
    }
    return false;
}

void TDM::LockIfNeeded(int action, bool &securityPassed)
{
    if (securityPassed && action == kLockActionToTray && IsProgramPasswordSet()
        && GetParam(QStringLiteral("LockOnMinimizeToTray"), QString()) == QLatin1String("1"))
        securityPassed = false;
}
