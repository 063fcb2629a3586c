#pragma once
// Sets the messages locale (LANG, with LC_ALL and LC_MESSAGES unset) for a
// test and puts the old values back.
#include <QByteArray>
#include <QList>
#include <QtGlobal>

class LocaleEnv {
public:
    explicit LocaleEnv(const char *lang)
    {
        for (const char *v : kVars)
            saved_ << qgetenv(v);
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qputenv("LANG", lang);
    }
    ~LocaleEnv()
    {
        for (int i = 0; i < 3; ++i)
            saved_.at(i).isNull() ? qunsetenv(kVars[i]) : qputenv(kVars[i], saved_.at(i));
    }
    LocaleEnv(const LocaleEnv &) = delete;
    LocaleEnv &operator=(const LocaleEnv &) = delete;

private:
    static constexpr const char *kVars[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    QList<QByteArray> saved_;
};
