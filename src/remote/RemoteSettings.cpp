/*
 * Looks up the remote dialogs' settings by key through one helper, each with a built-in default
 * passed along as the fallback.
 */
#include "remote/RemoteSettings.h"

#include "foundation/diagnostics/InstallSettings.h"

namespace {
QString remoteSetting(const char *key, const char *fallback)
{
    // Trimming keeps stray blanks out of host names and addresses. Keys and defaults are read as
    // Latin-1, so they must stay within it.
    return InstallSetting(QLatin1String(key), QLatin1String(fallback)).trimmed();
}
} // namespace

QString YandexOAuthClientId() { return remoteSetting("YandexOAuthClientId", "3c19d2a8f06b4e7592d1ac84b0f63e25"); }
QString YandexOAuthHost() { return remoteSetting("YandexOAuthHost", "oauth.yandex.ru"); }
QString CloudMailHost() { return remoteSetting("CloudMailHost", "webdav.cloud.mail.ru"); }
QString CloudMailExampleLogin() { return remoteSetting("CloudMailExampleLogin", "login@mail.ru"); }
QString CloudMailHelpPage() { return remoteSetting("CloudMailHelpPage", "https://help.mail.ru/cloud_web/size"); }
