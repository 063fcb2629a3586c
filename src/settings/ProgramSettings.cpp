/*
 * Moves the program settings between the stored parameters and a plain TProgramSettings value, and
 * checks that value in between. LoadProgramSettings fills it, CheckProgramSettings normalises it
 * in place and stops at the first problem, and SaveProgramSettings writes it back; checking must
 * come before saving, because saving does not validate. The duplicate and proxy settings are each
 * packed into one parameter as name=value text, where an empty text means switched off. Stored
 * passwords and answers travel as a placeholder, which load and save must treat alike.
 */
#include "settings/ProgramSettings.h"

#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/files/DiskAccess.h"
#include "foundation/files/FolderOps.h"
#include "foundation/service/SharedBuffers.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/NumberUtils.h"
#include "foundation/text/ProgramPassword.h"
#include "foundation/text/Scramble.h"
#include "foundation/text/Translate.h"
#include "foundation/text/Validity.h"
#include "platform/DriveTable.h"

#include <QDir>

namespace {

// Text that is not a whole number falls back to the default as well, so a damaged "StoreLog" of
// "abc" loads as 100.
int intParam(const QString &name, int defaultValue)
{
    bool ok = false;
    const int value = GetParam(name, QString::number(defaultValue)).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

// Just the exact text "1" counts as on; the value is not trimmed, so " 1" is off.
bool flagParam(const QString &name, const QString &defaultValue)
{
    return GetParam(name, defaultValue) == QLatin1String("1");
}

QString flagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Trims on both sides of the cut, since removing the backslash can expose a space: "D:\Temp \"
// becomes "D:\Temp". One backslash is removed at most, and a drive root "D:\" becomes "D:".
QString withoutTrailingBackslash(QString path)
{
    path = path.trimmed();
    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path.trimmed();
}

// The message must not be empty: passed() tests nothing else, so a problem without text would
// count as success.
TSettingsCheck settingsProblem(TSettingsPage page, const QString &field, const QString &message, bool errorBox = false)
{
    return {page, field, message, errorBox};
}

const QString kTempToken = QStringLiteral("%TEMP%");

} // namespace

TProgramSettings LoadProgramSettings()
{
    TProgramSettings s;
    // Clamped to 1..9, so a stored 12 loads as 9 and a stored 0 as 1.
    s.prior = qBound(1, intParam(QStringLiteral("prior"), 9), 9);
    s.storeLog = intParam(QStringLiteral("StoreLog"), 100);
    const QString remind = GetParam(QStringLiteral("RemindCheckUpdatesEveryDays"), QString());
    s.remindCheckUpdatesDays = remind.isEmpty() || remind == QLatin1String("-1") ? -1 : remind.toInt();
    s.rememberedActionOnClose = qBound(0, intParam(QStringLiteral("RememberedActionOnClose"), 0), 2);
    s.tempFolder = GetParam(QStringLiteral("TempFolder"), QString());
    s.showHint = intParam(QStringLiteral("ShowHint"), 1);
    s.tipDetailedInfo = flagParam(QStringLiteral("TipDetailedInfo"), QStringLiteral("1"));
    s.waitSecondsAppearDisk = intParam(QStringLiteral("nWaitSeconds_AppearDisk"), 180);
    s.showErrorIfError = flagParam(QStringLiteral("ShowErrorIfError"), QStringLiteral("0"));
    s.restartProgramIfError = flagParam(QStringLiteral("RestartProgramIfError"), QStringLiteral("0"));

    // The stored value itself never enters the field; the placeholder just tells that one exists.
    // SaveProgramSettings compares with the same constant to see whether the user typed something
    // new.
    const bool hasPassword = !GetParam(QStringLiteral("p"), QString()).isEmpty();
    s.password = hasPassword ? kSettingsSecretPlaceholder : QString();
    s.question = GetParam(QStringLiteral("q"), QString());
    // There is no flag of its own for the control question: a stored question text is what
    // switches it on.
    s.controlQuestion = !s.question.isEmpty();
    s.answer = GetParam(QStringLiteral("a"), QString()).isEmpty() ? QString() : kSettingsSecretPlaceholder;
    s.lockOnMinimizeToTray = flagParam(QStringLiteral("LockOnMinimizeToTray"), QStringLiteral("0"));

    UnpackDuplicateSettings(GetParam(QStringLiteral("DuplicateSettings"), QString()), s.duplicate, s.duplicateFolder,
                            s.severalDay);
    // Unpacking leaves the folder empty when duplication is off, so a proposal is put in for the
    // user to start from.
    if (!s.duplicate)
        s.duplicateFolder = ProposedDuplicateFolder();

    const QString proxy = GetParam(QStringLiteral("HTTPproxySettings"), QString());
    UnpackProxySettings(proxy.isEmpty() ? QString() : DecryptLightQK(proxy), s);
    return s;
}

// Maps 0 to choice 2, 1 to choice 0 and other values to choice 1. As 0 and 1 are taken, a number
// of seconds is recognised only when it is neither of them: 5 gives choice 1, and ShowHintValue(1,
// 5) gives 5 back.
int ShowHintChoice(int showHint)
{
    if (showHint == 0)
        return 2;
    return showHint == 1 ? 0 : 1;
}

int ShowHintValue(int choice, int seconds)
{
    switch (choice) {
    case 2:
        return 0;
    case 1:
        return seconds;
    default:
        return 1;
    }
}

// With folder "D:\Copy\" and severalDay false the result is "Folder=D:\Copy|Freq=OnceDay". The
// names and the "|" must match what UnpackDuplicateSettings looks for.
QString PackDuplicateSettings(bool duplicate, const QString &folder, bool severalDay)
{
    if (!duplicate)
        return {};
    return QStringLiteral("Folder=") + withoutTrailingBackslash(folder) + QStringLiteral("|Freq=")
           + (severalDay ? QStringLiteral("SeveralDay") : QStringLiteral("OnceDay"));
}

void UnpackDuplicateSettings(const QString &text, bool &duplicate, QString &folder, bool &severalDay)
{
    duplicate = !text.isEmpty();
    folder = duplicate ? GetVal(text, QStringLiteral("Folder"), QLatin1Char('|')) : QString();
    // Anything but "SeveralDay", a missing value included, is read as once a day.
    severalDay = GetVal(text, QStringLiteral("Freq"), QLatin1Char('|')) == QLatin1String("SeveralDay");
}

QString ProposedDuplicateFolder() { return GV.WorkPath + QStringLiteral("settings_copy"); }

// Values are joined unescaped, so a "#" inside one would split it on reading; CheckProgramSettings
// refuses it in the login and password. Host "proxy", port "8080" and no login give
// "IsProxy=1#ProxyServer=proxy#ProxyPort=8080#IsProxyAuth=0#ProxyLogin=#ProxyPwd=".
QString PackProxySettings(const TProgramSettings &s)
{
    if (!s.proxy)
        return {};
    return QStringLiteral("IsProxy=1#ProxyServer=") + s.proxyHost + QStringLiteral("#ProxyPort=") + s.proxyPort
           + QStringLiteral("#IsProxyAuth=") + flagText(s.proxyAuth) + QStringLiteral("#ProxyLogin=") + s.proxyLogin
           + QStringLiteral("#ProxyPwd=") + s.proxyPassword;
}

void UnpackProxySettings(const QString &text, TProgramSettings &s)
{
    s.proxyHost = GetVal(text, QStringLiteral("ProxyServer"));
    s.proxyPort = GetVal(text, QStringLiteral("ProxyPort"));
    // Must be read before the login and password, which are dropped unless it is on, even if the
    // text still carries them.
    s.proxyAuth = GetVal(text, QStringLiteral("IsProxyAuth")) == QLatin1String("1");
    s.proxyLogin = s.proxyAuth ? GetVal(text, QStringLiteral("ProxyLogin")) : QString();
    s.proxyPassword = s.proxyAuth ? GetVal(text, QStringLiteral("ProxyPwd")) : QString();
    s.proxy = GetVal(text, QStringLiteral("IsProxy")) == QLatin1String("1");
}

QString ExpandTempFolder(const QString &folder)
{
    if (!folder.contains(kTempToken, Qt::CaseInsensitive))
        return folder;
    QString host = QDir::tempPath();
    QString expanded = folder;
    // The trailing backslash is taken off the host's folder so that the rest of the text joins
    // with a single one: with "C:\Temp" as that folder, "%temp%\work" becomes "C:\Temp\work".
    return expanded.replace(kTempToken, withoutTrailingBackslash(platform::FromHostPath(host)), Qt::CaseInsensitive);
}

// Works with two texts side by side: folder is what the user sees and what gets saved, with the
// token kept, while expanded is the real path used for the tests on disk. Both must be changed
// together.
TSettingsCheck CheckTempFolder(QString &folder, const QString &currentTempFolder, const QString &label)
{
    const QString field = QStringLiteral("edTempFolder");
    folder = withoutTrailingBackslash(folder);
    if (folder.isEmpty())
        return settingsProblem(spGeneral, field, Format(FieldNotFilled_st, label));
    const bool withTemp = folder.contains(kTempToken, Qt::CaseInsensitive);
    // A text with the token skips this character check; the tests below still apply to its
    // expansion.
    if (!withTemp && IsValidPath(folder, false) == -1)
        return settingsProblem(spGeneral, field,
                               Format(Tr(QStringLiteral("[37]Строка \"%s\" содержит недопустимый символ.")), folder));
    QString expanded = ExpandTempFolder(folder);
    // compared in the host's form: either may be written with a volume label
    const QString programFolder = platform::ToHostPath(withoutTrailingBackslash(GV.CurPath));
    const QString hostFolder = platform::ToHostPath(expanded);
    // The emptiness test is needed because contains() is true for an empty string, which would
    // refuse every folder.
    if (!programFolder.isEmpty() && hostFolder.contains(programFolder, Qt::CaseInsensitive))
        return settingsProblem(
            spGeneral, field,
            Format(Tr(QStringLiteral("[541]Введенное вами значение \"%s\" некорректно!")), folder) + QStringLiteral("\r\n")
                + Tr(QStringLiteral("[333]ВНИМАНИЕ! Эта папка очищается автоматически, перед выполнением любого задания!")));
    // Both sides are expanded first, so "%TEMP%\x" and the same path written out count as the same
    // folder. The folder in use may hold files without being moved into a subfolder.
    const bool current =
        expanded.compare(ExpandTempFolder(withoutTrailingBackslash(currentTempFolder)), Qt::CaseInsensitive) == 0;
    // Keeps the subfolder from being nested: a path that already ends in it is not extended again
    // on the next check.
    const bool ownName = expanded.endsWith(QLatin1Char('\\') + kTempSubfolder, Qt::CaseInsensitive);
    if (!current && !ownName && MyDirectoryExists(expanded) && IsFolderEmpty(expanded, true, QString()) == 0) {
        folder += QLatin1Char('\\') + kTempSubfolder;
        expanded += QLatin1Char('\\') + kTempSubfolder;
    }
    // Comes after the subfolder was appended, so that a new subfolder is created here too.
    if (!MyDirectoryExists(expanded)) {
        QString error;
        MyForceDirectories(expanded, error);
        if (!error.isEmpty())
            return settingsProblem(spGeneral, field,
                                   Format(Tr(QStringLiteral("[759]Ошибка создания папки \"%s\".")), expanded)
                                       + QLatin1Char(' ') + error,
                                   true);
    }
    return {};
}

TSettingsCheck CheckProgramSettings(TProgramSettings &s, const TSettingsPages &pages, const TSettingsLabels &labels)
{
    if (pages[spGeneral]) {
        // The stored parameter serves as the current folder, while s.tempFolder is the edited one
        // and is rewritten by the check.
        const TSettingsCheck temp =
            CheckTempFolder(s.tempFolder, GetParam(QStringLiteral("TempFolder"), QString()), labels.tempFolder);
        if (!temp.passed())
            return temp;
    }
    if (pages[spPassword] && s.controlQuestion) {
        if (s.question.trimmed().isEmpty())
            return settingsProblem(spPassword, QStringLiteral("edQ"), Format(FieldNotFilled_st, labels.question));
        // An answer stored earlier arrives as the placeholder, which is not empty and so passes
        // without being typed again.
        if (s.answer.trimmed().isEmpty())
            return settingsProblem(spPassword, QStringLiteral("edA"), Format(FieldNotFilled_st, labels.answer));
    }
    if (pages[spSettingsFile] && s.duplicate && s.duplicateFolder.trimmed().isEmpty())
        return settingsProblem(spSettingsFile, QStringLiteral("edDuplicateSettingsFolder"),
                               Tr(QStringLiteral("[765]Папка не выбрана!")));
    if (pages[spProxy] && s.proxy) {
        s.proxyHost = s.proxyHost.trimmed();
        // -1 stands for an unacceptable name and 0 for an empty one; other results are accepted.
        switch (IsValidServerName(s.proxyHost)) {
        case -1:
            return settingsProblem(spProxy, QStringLiteral("edProxyServer"),
                                   Format(QStringLiteral("Incorrect \"%s\" value."), s.proxyHost));
        case 0:
            return settingsProblem(spProxy, QStringLiteral("edProxyServer"),
                                   Format(FieldNotFilled_st, QStringLiteral("Proxy Host")));
        default:
            break;
        }
        s.proxyPort = s.proxyPort.trimmed();
        if (s.proxyPort.isEmpty())
            return settingsProblem(spProxy, QStringLiteral("edProxyPort"), Format(FieldNotFilled_st, QStringLiteral("Port")));
        if (!IsIntNumeric(s.proxyPort))
            return settingsProblem(spProxy, QStringLiteral("edProxyPort"),
                                   Tr(QStringLiteral("[567]Необходимо ввести целое число.")));
        if (s.proxyAuth) {
            const QString badChars = Tr(QStringLiteral("[37]Строка \"%s\" содержит недопустимые символы."));
            if (s.proxyLogin.trimmed().isEmpty())
                return settingsProblem(spProxy, QStringLiteral("edProxyLogin"),
                                       Format(FieldNotFilled_st, Tr(QStringLiteral("[930]Логин"))));
            if (s.proxyLogin.contains(QLatin1Char('#')))
                return settingsProblem(spProxy, QStringLiteral("edProxyLogin"), Format(badChars, s.proxyLogin));
            if (s.proxyPassword.trimmed().isEmpty())
                return settingsProblem(spProxy, QStringLiteral("edProxyPwd"),
                                       Format(FieldNotFilled_st, labels.proxyPassword));
            // The message names the field's label instead of the value, so the password does not
            // appear on screen.
            if (s.proxyPassword.contains(QLatin1Char('#')))
                return settingsProblem(spProxy, QStringLiteral("edProxyPwd"), Format(badChars, labels.proxyPassword));
        }
    }
    return {};
}

void SaveProgramSettings(TSQLiteConnection *cn, const TProgramSettings &s, const TSettingsPages &pages,
                         int priorAtCreation, QStringList &errors)
{
    QString error;
    // Puts the parameter's name before the error, as in "StoreLog: ...", and lets the caller go on
    // with the next parameter.
    const auto set = [&](const QString &name, const QString &value, bool atOnce = false) {
        SetParam(cn, name, value, atOnce, error);
        if (!error.isEmpty())
            errors << name + QStringLiteral(": ") + error;
    };
    if (pages[spGeneral]) {
        // Nothing is stored or sent unless the value differs from priorAtCreation. The command
        // goes out only while the buffer is open; otherwise the stored parameter alone carries the
        // change.
        if (s.prior != priorAtCreation) {
            set(QStringLiteral("prior"), QString::number(s.prior));
            if (pCommand.IsOpen()) {
                const QString written = WriteBuffer(pCommand, QStringLiteral("prior=") + QString::number(s.prior));
                if (!written.isEmpty())
                    errors << QStringLiteral("prior: ") + written;
            }
        }
        set(QStringLiteral("StoreLog"), QString::number(s.storeLog));
        set(QStringLiteral("RemindCheckUpdatesEveryDays"), QString::number(s.remindCheckUpdatesDays));
        set(QStringLiteral("ShowHint"), QString::number(s.showHint));
        set(QStringLiteral("TipDetailedInfo"), flagText(s.tipDetailedInfo));
        set(QStringLiteral("RememberedActionOnClose"), QString::number(s.rememberedActionOnClose));
        set(QStringLiteral("TempFolder"), withoutTrailingBackslash(s.tempFolder));
        set(QStringLiteral("nWaitSeconds_AppearDisk"), QString::number(s.waitSecondsAppearDisk));
        set(QStringLiteral("ShowErrorIfError"), flagText(s.showErrorIfError));
        set(QStringLiteral("RestartProgramIfError"), flagText(s.restartProgramIfError));
    }
    if (pages[spPassword]) {
        // Three cases: the placeholder leaves the stored hash alone, an empty field clears it, and
        // other text is hashed and stored. Without the first test the placeholder itself would be
        // hashed and become the password.
        if (s.password != kSettingsSecretPlaceholder)
            set(QStringLiteral("p"), s.password.isEmpty() ? QString() : HashProgramPassword(s.password), true);
        // The placeholder is not blank, so a kept password keeps its question and lock setting
        // editable. An emptied password also clears the question, the answer and the tray lock,
        // which depend on it.
        if (!s.password.trimmed().isEmpty()) {
            set(QStringLiteral("q"), s.controlQuestion ? s.question.trimmed() : QString(), true);
            // Without a control question the old answer is removed; with one, the placeholder
            // leaves the stored answer as it is.
            if (!s.controlQuestion)
                set(QStringLiteral("a"), QString(), true);
            else if (s.answer != kSettingsSecretPlaceholder)
                set(QStringLiteral("a"), HashControlAnswer(s.answer), true);
            set(QStringLiteral("LockOnMinimizeToTray"), flagText(s.lockOnMinimizeToTray), true);
        } else {
            set(QStringLiteral("q"), QString(), true);
            set(QStringLiteral("a"), QString(), true);
            set(QStringLiteral("LockOnMinimizeToTray"), QStringLiteral("0"), true);
        }
    }
    if (pages[spSettingsFile])
        set(QStringLiteral("DuplicateSettings"), PackDuplicateSettings(s.duplicate, s.duplicateFolder, s.severalDay));
    if (pages[spProxy]) {
        // An empty text is stored unscrambled, since LoadProgramSettings takes an empty parameter
        // as no proxy and skips the decryption.
        const QString proxy = PackProxySettings(s);
        set(QStringLiteral("HTTPproxySettings"), proxy.isEmpty() ? QString() : EncryptLightQK(proxy));
    }
    // Reached even when single parameters failed, so the others are still saved.
    SaveParams(cn);
}
