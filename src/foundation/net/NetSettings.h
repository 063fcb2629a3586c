#pragma once
#include <QString>

// Installation settings (VarnokBackup.conf) of every network client of the
// program: mail, HTTP, WebDAV, cloud and the updater.

// An extra CA file (PEM) trusted beside the system's CAs for every TLS
// peer; empty when none is named ("ExtraCAFile").
QString ExtraCAFile();
// The host of "/update/..." and "/bug_report.php", with its scheme
// ("UpdateServer").
QString UpdateServer();
// The host of the Yandex Disk REST interface with its port
// ("YandexDiskEndpoint", ":443" added when it names none).
QString YandexDiskEndpoint();
// The web site: version history and site pages ("SiteAddress").
QString SiteAddress();
// The version-history page of an edition on the web site (message 798
// gives its path with a "%s" for the edition).
QString VersionHistoryAddress(const QString &edition);
// The help pages on the web site, in the interface language (message 83
// gives the page's path in each language).
QString HelpAddress();
// A page on the web site: the translated message gives the page's path; the
// language part of a built-in "/ru/" path is the setting "SitePagesLanguage".
QString HelpPageAddress(const QString &pathMessage);
// The page of a window's help topic: the language file's message of that
// number when it gives a site path, else the program's help pages.
QString HelpTopicAddress(int topic);
// The support address shown in the about box and refused as a mail
// sender ("SupportAddress").
QString SupportAddress();

// The publisher's Ed25519 public key in PEM form; empty when none is set
// ("PublisherPublicKey": the PEM text itself, or the path of a PEM file).
QString PublisherPublicKey();
