#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/GlobalVariables.h"

#include <cstdio>

namespace {

MessageBoxHandler &handler()
{
    static MessageBoxHandler h;
    return h;
}

bool show(BoxKind kind, const QString &text, const QString &caption)
{
    BoxRequest r{kind, text, caption.isEmpty() ? GV.AppNameVer : caption};
    if (handler())
        return handler()(r);
    // No window system yet: the text goes to standard error.
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(r.caption), qUtf8Printable(r.text));
    return false;
}

} // namespace

void SetMessageBoxHandler(MessageBoxHandler h) { handler() = std::move(h); }

void InfoBox(const QString &text, const QString &caption) { show(BoxKind::Info, text, caption); }
void ErrorBox(const QString &text, const QString &caption) { show(BoxKind::Error, text, caption); }
void WarningBox(const QString &text, const QString &caption) { show(BoxKind::Warning, text, caption); }
bool QuestBox(const QString &text, const QString &caption) { return show(BoxKind::Question, text, caption); }
