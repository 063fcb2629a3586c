#include "ui/MessageBoxUi.h"
#include "foundation/diagnostics/MessageBoxes.h"

#include <QFile>
#include <QMessageBox>

namespace {

const char *kindName(BoxKind k)
{
    switch (k) {
    case BoxKind::Info: return "info";
    case BoxKind::Error: return "error";
    case BoxKind::Warning: return "warning";
    case BoxKind::Question: return "question";
    }
    return "info";
}

} // namespace

void InstallMessageBoxUi()
{
    const QString log = qEnvironmentVariable("VARNOK_MSGBOX_LOG");
    if (!log.isEmpty()) {
        SetMessageBoxHandler([log](const BoxRequest &r) {
            QFile f(log);
            if (f.open(QIODevice::Append))
                f.write(QStringLiteral("%1|%2|%3\n").arg(QLatin1String(kindName(r.kind)), r.caption, r.text).toUtf8());
            return false;
        });
        return;
    }
    SetMessageBoxHandler([](const BoxRequest &r) {
        switch (r.kind) {
        case BoxKind::Info: QMessageBox::information(nullptr, r.caption, r.text); return true;
        case BoxKind::Error: QMessageBox::critical(nullptr, r.caption, r.text); return true;
        case BoxKind::Warning: QMessageBox::warning(nullptr, r.caption, r.text); return true;
        case BoxKind::Question:
            return QMessageBox::question(nullptr, r.caption, r.text) == QMessageBox::Yes;
        }
        return false;
    });
}
