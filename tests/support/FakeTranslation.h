#pragma once
// A stand-in translation engine for tests of texts that go through Tr:
// "[n]text" gives the English entry n for "en", else the built-in text.
#include "foundation/text/Translate.h"

#include <QMap>
#include <QRegularExpression>

class FakeTranslation : public ITranslationEngine {
public:
    explicit FakeTranslation(const QString &lang, QMap<int, QString> english = {})
        : lang_(lang), english_(std::move(english))
    {
        RegisterTranslationEngine(this);
    }
    ~FakeTranslation() override { RegisterTranslationEngine(nullptr); }

    QString Translate(const QString &text, const QString &) override
    {
        static const QRegularExpression numbered(QStringLiteral("^\\[(\\d+)\\](.*)$"));
        const QRegularExpressionMatch m = numbered.match(text);
        if (!m.hasMatch())
            return text;
        if (lang_ == QLatin1String("en") && english_.contains(m.captured(1).toInt()))
            return english_.value(m.captured(1).toInt());
        return m.captured(2);
    }
    QString CurrentLangID() const override { return lang_; }

private:
    QString lang_;
    QMap<int, QString> english_;
};
