#pragma once
#include "foundation/text/ProgramPassword.h"

#include <QString>
#include <QStringList>
#include <functional>

// The program's message boxes, input box, password prompt and three-way
// question. The logic calls these; the windowed program installs the
// handler that shows them, tests install one that answers them.
enum class BoxKind { Info, Error, Warning, Question, Custom, Input, Login, Request };

// Modal results of the boxes.
inline constexpr int kBoxResultOk = 1;
inline constexpr int kBoxResultCancel = 2;  // also a box closed without a button
inline constexpr int kBoxResultYes = 6;
inline constexpr int kBoxResultNo = 7;
// Results of the three-way question: its first button, its second, cancelled.
inline constexpr int kRequestFirst = 1;
inline constexpr int kRequestSecond = 2;
inline constexpr int kRequestCancelled = 3;

// Icons of a box.
inline constexpr int kBoxIconWarning = 0;
inline constexpr int kBoxIconError = 1;
inline constexpr int kBoxIconInformation = 2;
inline constexpr int kBoxIconQuestion = 3;
inline constexpr int kBoxIconNone = 4;
inline constexpr int kBoxIconShield = 5;

// Wrong answers to the control question after which one login offers the
// reminder no more.
inline constexpr int kLoginMaxWrongAnswers = 3;

struct BoxRequest {
    BoxKind kind = BoxKind::Info;
    QString text;
    QString caption;
    int buttons = 2;        // button set: 0-2, 5 OK; 3 Yes/No; 4 OK/Cancel
    int defaultButton = 1;  // 1 or 2
    int icon = kBoxIconInformation;
    QString prompt;         // empty: no input field
    QString inputText;      // what the input field starts with
    bool password = false;  // the input field masks its text
    QString checkCaption;   // empty: no check box
    bool checkRequired = false;  // the first button waits for the check box
    bool checkState = false;

    // Login: the control question (empty: no reminder), the check of a typed
    // answer and the wrong answers given earlier in the same login.
    QString question;
    std::function<bool(const QString &answer)> checkAnswer;
    int wrongAnswers = 0;

    // Three-way question: captions of its first, second and cancel button
    // (an empty one keeps the form's own) and whether the second picture
    // stands in place of the first.
    QStringList buttonTexts;
    bool swapImages = false;
    // Three-way question: the form's height in pixels at 96 DPI, scaled; the
    // text gets the room. 0, or less than its texts need: the form's own.
    int height = 0;
};

struct BoxAnswer {
    int result = kBoxResultCancel;
    QString inputText;     // the input field's text (the typed password of a login)
    bool checkState = false;
    bool answeredQuestion = false;  // login: closed by a right control answer
    int wrongAnswers = 0;           // login: wrong control answers so far
};

using MessageBoxHandler = std::function<BoxAnswer(const BoxRequest &)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

// Shows the request through the handler; without one the text goes to
// standard error and the request is refused.
BoxAnswer ShowBox(const BoxRequest &request);

// The answer of a box declined: No of a yes/no box, cancelled of the
// three-way question, else Cancel.
int BoxRefusal(const BoxRequest &request);
// The answer of a box confirmed: Yes of a yes/no box, else its first button.
int BoxConsent(const BoxRequest &request);
// "info", "error", "warning", "question", "box", "input", "login", "request".
QString BoxKindName(BoxKind kind);

// The full box; an empty prompt means no input field, an empty check-box
// caption no check box. Unless the result is Cancel, the input text and the
// check state take the form's values.
int CustomBox(const QString &text, const QString &caption, int buttons, int defaultButton, int icon,
              const QString &prompt, QString &inputText, bool password, const QString &checkCaption,
              bool checkRequired, bool &checkState);
int CustomBox(const QString &text, const QString &caption, int buttons, int defaultButton, int icon);

// The caption defaults to GV.AppNameVer.
void InfoBox(const QString &text, const QString &caption = QString());
void ErrorBox(const QString &text, const QString &caption = QString());
void WarningBox(const QString &text, const QString &caption = QString());
// Yes (6), No (7), or 2 when closed otherwise.
int QuestBox(const QString &text, const QString &caption = QString(), int defaultButton = 1);

// An OK/Cancel box with one input field below the prompt. The out text is
// the entered text when the result is OK and the text is not empty, else empty.
void MyInputBox(const QString &prompt, const QString &caption, const QString &defaultText, QString &outText,
                int &result, bool checkRequired, bool &checkState, const QString &checkCaption = QString(),
                bool password = false);

// The program-password prompt. The answer holds the typed password (the
// caller checks it), whether a right control answer closed it, and the
// wrong control answers counted on from wrongAnswers.
// The caption defaults to GV.AppNameVer.
BoxAnswer LoginBox(const QString &question, std::function<bool(const QString &answer)> checkAnswer,
                   int wrongAnswers = 0, const QString &caption = QString());

// A typed control answer against the stored one (hashed or plain).
bool ControlAnswerMatches(const QString &typed, const QString &expected);

// The three-way question with its own texts: caption "[128]", the text
// "[421]", the check box "[1011]". Change fields before RequestBox.
BoxRequest RequestBoxDefaults();
// Result kRequestFirst, kRequestSecond or kRequestCancelled, with the check state.
BoxAnswer RequestBox(const BoxRequest &request);
