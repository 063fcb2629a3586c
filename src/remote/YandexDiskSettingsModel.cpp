/*
 * Builds the address where the user obtains a token and turns a pasted token into a saved
 * connection. The token is checked locally, then used to ask the service for its login, and only a
 * token that passes both is packed and stored. Each way out fills the same outcome: a warning or
 * error box on failure, an info box once the row is saved.
 */
#include "remote/YandexDiskSettingsModel.h"

#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/Translate.h"
#include "remote/AccessStrings.h"
#include "remote/RemoteSettings.h"
#include "remote/YandexDiskREST.h"

#include <QUrl>

QString YandexAuthorizeAddress()
{
    return QStringLiteral("https://") + YandexOAuthHost()
           + QStringLiteral("/authorize?response_type=token&display=popup&force_confirm=yes&client_id=")
           + QString::fromLatin1(QUrl::toPercentEncoding(YandexOAuthClientId()));
}

TTokenOutcome Process_AccessToken(const QString &token, const QString &description)
{
    TTokenOutcome outcome;
    TYandexAccess access;
    access.access_token = token;
    // At this point only the token is filled in, so a problem found here is marked as belonging to
    // the token field; later failures leave TokenField false.
    if (const QString problem = CheckYandexAccess(access); !problem.isEmpty()) {
        outcome.Box = {BoxKind::Warning, problem};
        outcome.TokenField = true;
        return outcome;
    }
    TYDClient client;
    client.access_token = token;
    QString login;
    QString error = client.GetLoginByToken(login);
    if (!error.isEmpty()) {
        // Line breaks inside the error are flattened, "A\r\nB" becoming "A. B", so that the only
        // blank line left is the one before the advice.
        error.replace(QStringLiteral("\r\n"), QStringLiteral(". "));
        // The stored proxy setting is read only when the parameters are loaded; otherwise the
        // advice is chosen with an empty proxy.
        const QString proxy =
            MassParams().isEmpty() ? QString() : DecryptLightQK(GetParam(QStringLiteral("HTTPproxySettings"), QString()));
        if (const QString advice = GetRecommend_HTTPS_Error(error, proxy); !advice.isEmpty())
            error += QStringLiteral("\r\n\r\n") + advice;
        outcome.Box = {BoxKind::Warning, error};
        return outcome;
    }
    access.login = login;
    // The conversion to int drops the fraction, so only whole days are kept.
    access.getdate = int(NowDT());
    // The second check covers the complete record, now with login and date, before anything is
    // stored.
    if (const QString problem = CheckYandexAccess(access); !problem.isEmpty()) {
        outcome.Box = {BoxKind::Error, problem};
        return outcome;
    }
    QString saveError;
    outcome.Reference = SavedConnectionReference(ckYandex, QString(), PackYandexAccess(access), description, saveError);
    if (!saveError.isEmpty())
        outcome.Box = {BoxKind::Error, saveError};
    else
        outcome.Box = {BoxKind::Info, Format(Tr(QStringLiteral("[645]Для учетной записи \"%s\" доступ предоставлен.")), login)};
    return outcome;
}
