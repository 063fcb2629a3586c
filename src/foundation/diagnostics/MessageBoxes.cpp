/*
 * Turns every sort of message box into a BoxRequest and sends it through ShowBox, the one place
 * where a box meets the installed handler. The wrappers fill in the request and copy from the
 * BoxAnswer what their callers need. The handler is the only state kept here; until one is set,
 * boxes are printed and declined. Result numbers overlap between ordinary boxes and the three-way
 * question, so a result has meaning only together with its request's kind.
 */
#include "foundation/diagnostics/MessageBoxes.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/text/Translate.h"

#include <cstdio>

namespace {

MessageBoxHandler &boxHandler()
{
    // Built on first use, so a handler can be set even while globals of other files are still
    // being constructed.
    static MessageBoxHandler h;
    return h;
}

QString captionOrProgram(const QString &caption) { return caption.isEmpty() ? GV.AppNameVer : caption; }

// The kind under which a box built from its arguments is logged.
BoxKind kindOfCustomBox(int icon, int buttons)
{
    // The icon decides before the buttons: icon 0 with buttons 3 is a Warning, and only an icon
    // outside 0 to 3, such as kBoxIconNone, lets buttons 3 make a Question.
    switch (icon) {
    case kBoxIconWarning: return BoxKind::Warning;
    case kBoxIconError: return BoxKind::Error;
    case kBoxIconInformation: return BoxKind::Info;
    case kBoxIconQuestion: return BoxKind::Question;
    default: return buttons == 3 ? BoxKind::Question : BoxKind::Custom;
    }
}

BoxRequest customRequest(const QString &text, const QString &caption, int buttons, int defaultButton, int icon)
{
    BoxRequest r;
    r.kind = kindOfCustomBox(icon, buttons);
    r.text = text;
    r.caption = captionOrProgram(caption);
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    r.icon = icon;
    return r;
}

} // namespace

void SetMessageBoxHandler(MessageBoxHandler h) { boxHandler() = std::move(h); }

BoxAnswer ShowBox(const BoxRequest &request)
{
    if (boxHandler())
        return boxHandler()(request);
    // No window system yet: the text goes to standard error.
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(request.caption), qUtf8Printable(request.text));
    // A Yes/No box is declined with 7, not Cancel, so CustomBox still copies the answer back;
    // returning the request's own values keeps the caller's check state and a login's count of
    // wrong answers.
    BoxAnswer a;
    a.result = BoxRefusal(request);
    a.inputText = request.inputText;
    a.checkState = request.checkState;
    a.wrongAnswers = request.wrongAnswers;
    return a;
}

int BoxRefusal(const BoxRequest &request)
{
    // The kind is tested first because the numbers clash: RequestBoxDefaults leaves buttons at 2,
    // and the last line would then return 2, which a three-way caller reads as kRequestSecond.
    if (request.kind == BoxKind::Request)
        return kRequestCancelled;
    return request.buttons == 3 ? kBoxResultNo : kBoxResultCancel;
}

int BoxConsent(const BoxRequest &request)
{
    if (request.kind == BoxKind::Request)
        return kRequestFirst;
    return request.buttons == 3 ? kBoxResultYes : kBoxResultOk;
}

QString BoxKindName(BoxKind kind)
{
    switch (kind) {
    case BoxKind::Info: return QStringLiteral("info");
    case BoxKind::Error: return QStringLiteral("error");
    case BoxKind::Warning: return QStringLiteral("warning");
    case BoxKind::Question: return QStringLiteral("question");
    case BoxKind::Custom: return QStringLiteral("box");
    case BoxKind::Input: return QStringLiteral("input");
    case BoxKind::Login: return QStringLiteral("login");
    case BoxKind::Request: return QStringLiteral("request");
    }
    return QStringLiteral("box");
}

int CustomBox(const QString &text, const QString &caption, int buttons, int defaultButton, int icon,
              const QString &prompt, QString &inputText, bool password, const QString &checkCaption,
              bool checkRequired, bool &checkState)
{
    BoxRequest r = customRequest(text, caption, buttons, defaultButton, icon);
    r.prompt = prompt;
    r.inputText = prompt.isEmpty() ? QString() : inputText;
    r.password = password;
    r.checkCaption = checkCaption;
    r.checkRequired = checkRequired;
    r.checkState = checkState;
    const BoxAnswer a = ShowBox(r);
    // Only result 2 leaves the caller's variables alone. A No (7) writes them back too, and
    // without a prompt inputText is then emptied.
    if (a.result != kBoxResultCancel) {
        checkState = a.checkState;
        inputText = prompt.isEmpty() ? QString() : a.inputText;
    }
    return a.result;
}

int CustomBox(const QString &text, const QString &caption, int buttons, int defaultButton, int icon)
{
    return ShowBox(customRequest(text, caption, buttons, defaultButton, icon)).result;
}

void InfoBox(const QString &text, const QString &caption)
{
    // Button sets 0, 1 and 2 all mean a lone OK, so this box and the two below drop the result.
    CustomBox(text, caption, 2, 1, kBoxIconInformation);
}

void ErrorBox(const QString &text, const QString &caption)
{
    CustomBox(text, caption, 1, 1, kBoxIconError);
}

void WarningBox(const QString &text, const QString &caption)
{
    CustomBox(text, caption, 0, 1, kBoxIconWarning);
}

int QuestBox(const QString &text, const QString &caption, int defaultButton)
{
    return CustomBox(text, caption, 3, defaultButton, kBoxIconQuestion);
}

void MyInputBox(const QString &prompt, const QString &caption, const QString &defaultText, QString &outText,
                int &result, bool checkRequired, bool &checkState, const QString &checkCaption, bool password)
{
    BoxRequest r = customRequest(QString(), caption, 4, 1, kBoxIconNone);
    r.kind = BoxKind::Input;
    r.prompt = prompt;
    r.inputText = defaultText;
    r.password = password;
    r.checkCaption = checkCaption;
    r.checkRequired = checkRequired;
    r.checkState = checkState;
    const BoxAnswer a = ShowBox(r);
    result = a.result;
    if (a.result != kBoxResultCancel)
        checkState = a.checkState;
    // Unlike checkState, outText is overwritten on every result: a cancelled box gives an empty
    // text, not defaultText.
    outText = (a.result == kBoxResultOk && !a.inputText.isEmpty()) ? a.inputText : QString();
}

BoxAnswer LoginBox(const QString &question, std::function<bool(const QString &answer)> checkAnswer,
                   int wrongAnswers, const QString &caption)
{
    BoxRequest r;
    r.kind = BoxKind::Login;
    r.caption = caption.isEmpty() ? GV.AppNameVer : caption;
    r.text = Tr(QStringLiteral("[263]Введите пароль"));
    r.icon = kBoxIconNone;
    r.buttons = 4;
    r.password = true;
    r.question = question;
    r.checkAnswer = std::move(checkAnswer);
    // The count returns in the answer; a caller that prompts again within one login must pass it
    // back in, or the count starts again at 0.
    r.wrongAnswers = wrongAnswers;
    return ShowBox(r);
}

bool ControlAnswerMatches(const QString &typed, const QString &expected)
{
    return CheckControlAnswer(typed, expected);
}

BoxRequest RequestBoxDefaults()
{
    BoxRequest r;
    r.kind = BoxKind::Request;
    r.caption = Tr(QStringLiteral("[128]Выход"));
    r.text = Tr(QStringLiteral(
        "[421]Чтобы программа Varnok Backup могла выполнять задания в автоматическом режиме (по расписанию), "
        "она  должна оставаться загруженной в памяти. Для этого вы можете свернуть ее или нажать \"Отмена\"."));
    // The order follows the results: first kRequestFirst, then kRequestSecond, then
    // kRequestCancelled.
    r.buttonTexts = {Tr(QStringLiteral("[50]Закрыть")), Tr(QStringLiteral("[417]Свернуть")),
                     Tr(QStringLiteral("[13]Отмена"))};
    r.checkCaption = Tr(QStringLiteral("[1011]Больше не спрашивать"));
    r.icon = kBoxIconNone;
    return r;
}

BoxAnswer RequestBox(const BoxRequest &request)
{
    BoxRequest r = request;
    // A request built by hand starts as Info, and BoxRefusal would decline it with 2 instead of 3.
    r.kind = BoxKind::Request;
    return ShowBox(r);
}
