#pragma once
#include <QString>

// One-line display texts of saved connections and the keys by which two
// saved connections of one kind are found to be the same.
QString GetFTPSettings_st(const QString &settings, bool withPrefix, bool withPort);
QString GetSFTPSettings_st(const QString &settings, bool withPrefix, bool withPort);
QString GetYandexSettings_st(const QString &settings, bool withTitle);
QString GetWebDAVSettings_st(int kind, const QString &settings, bool withTitle, bool withPort);
QString GetSMTPSettings_st(const QString &settings);

QString GetFTPSettings_unique(const QString &settings);
QString GetSFTPSettings_unique(const QString &settings);
QString GetWebDAVSettings_unique(const QString &settings);
QString GetYandexSettings_unique(const QString &settings);
QString GetSMTPSettings_unique(const QString &settings);
