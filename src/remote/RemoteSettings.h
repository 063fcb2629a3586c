#pragma once
#include <QString>

// Installation settings (VarnokBackup.conf) of the connection dialogs of
// the remote kinds.

// The OAuth client id of the program's Yandex application ("YandexOAuthClientId").
QString YandexOAuthClientId();
// The host of the Yandex OAuth authorisation service ("YandexOAuthHost").
QString YandexOAuthHost();
// The WebDAV host of Cloud Mail ("CloudMailHost").
QString CloudMailHost();
// The example login a new Cloud Mail connection shows ("CloudMailExampleLogin").
QString CloudMailExampleLogin();
// The Cloud Mail help page on upload limits ("CloudMailHelpPage").
QString CloudMailHelpPage();
