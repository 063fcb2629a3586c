/*
 * Decides how message boxes are answered. InstallMessageBoxUi registers either ShowBoxForm, which
 * picks a form by the request's kind, or a logging handler that works through a prepared list of
 * answers and shows no window.
 */
#include "ui/MessageBoxUi.h"

#include "ui/CustomBoxForm.h"
#include "ui/LoginForm.h"
#include "ui/RequestForm.h"

#include <QFile>
#include <memory>

namespace {

QList<int> answersFromText(const QString &text)
{
    QList<int> answers;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        // A part that is not a whole number is dropped without leaving a gap: "6,x,1" gives 6 and
        // 1, so the 1 answers the second box.
        if (ok)
            answers << n;
    }
    return answers;
}

} // namespace

BoxAnswer ShowBoxForm(const BoxRequest &request)
{
    switch (request.kind) {
    case BoxKind::Login: return RunLoginForm(request);
    case BoxKind::Request: return RunRequestForm(request);
    default: return TCustomBoxForm::Run(request);
    }
}

MessageBoxHandler LoggingBoxHandler(const QString &logFile, QList<int> answers)
{
    // Held by a shared pointer so that copies of the handler use up one common list; separate
    // lists would give the same answers again.
    auto pending = std::make_shared<QList<int>>(std::move(answers));
    return [logFile, pending](const BoxRequest &r) {
        // The line names the box; what was typed into it stays out.
        const QString shown = r.kind == BoxKind::Input && r.text.isEmpty() ? r.prompt : r.text;
        QFile f(logFile);
        if (f.open(QIODevice::Append))
            f.write(QStringLiteral("%1|%2|%3\n").arg(BoxKindName(r.kind), r.caption, shown).toUtf8());
        BoxAnswer a;
        a.result = pending->isEmpty() ? BoxRefusal(r) : pending->takeFirst();
        a.inputText = r.inputText;
        a.checkState = r.checkState;
        a.wrongAnswers = r.wrongAnswers;
        return a;
    };
}

void InstallMessageBoxUi()
{
    const QString log = qEnvironmentVariable("VARNOK_MSGBOX_LOG");
    if (!log.isEmpty()) {
        SetMessageBoxHandler(LoggingBoxHandler(log, answersFromText(qEnvironmentVariable("VARNOK_MSGBOX_ANSWERS"))));
        return;
    }
    SetMessageBoxHandler(ShowBoxForm);
}
