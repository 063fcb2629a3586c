#pragma once
#include <QString>
#include <functional>

// The program's message boxes. The logic calls these; the windowed program
// installs the handler that shows them, tests install one that records them.
enum class BoxKind { Info, Error, Warning, Question };

struct BoxRequest {
    BoxKind kind = BoxKind::Info;
    QString text;
    QString caption;
};

// Returns true for "Yes"/"OK".
using MessageBoxHandler = std::function<bool(const BoxRequest &)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

// The caption defaults to GV.AppNameVer.
void InfoBox(const QString &text, const QString &caption = QString());
void ErrorBox(const QString &text, const QString &caption = QString());
void WarningBox(const QString &text, const QString &caption = QString());
bool QuestBox(const QString &text, const QString &caption = QString());
