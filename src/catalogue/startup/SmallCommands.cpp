/*
 * Gathers the small actions of the data module that sit beside its main work: program details for
 * a message box, a password prompt, window bounds turned into text and back, and the reaction to a
 * changed screen. MainFormNormalStateText and ParseMainFormNormalState are a pair: the first
 * divides out the dpi, the second scales back to the window's current dpi, so a stored place
 * survives a change of scaling. WMDisplayChange compares the size reported by a hook with the
 * stored "screen" text, which has the form given by ScreenResolutionText.
 */
#include "catalogue/startup/SmallCommands.h"
#include "catalogue/startup/DataModule.h"
#include "catalogue/stores/IniFile.h"
#include "catalogue/stores/Params.h"
#include "catalogue/engine/SqlConsole.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/diagnostics/TraceLog.h"
#include "foundation/display/Scaling.h"
#include "foundation/net/NetSettings.h"
#include "foundation/system/Launch.h"
#include "foundation/system/Shortcuts.h"
#include "foundation/text/CommonStrings.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/SizeText.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QCoreApplication>
#include <QFileInfo>

QString ProgramInfoText()
{
    QString text = GetMemoryUsed_st(2) + QStringLiteral("\r\n") + Tr(QStringLiteral("[404]Дата модификации"))
                   + QStringLiteral(" (VarnokBackup.exe): ")
                   + LDateTimeToStr(true, FromQDateTime(QFileInfo(QCoreApplication::applicationFilePath()).lastModified()));
    // The same setting goes to both the existence test and the path lookup below, so the path
    // shown belongs to the shortcut that was found. It reads as "1" when the INI file has no
    // entry.
    const QString choice = Read_INI_file(QStringLiteral("SelectedCurrentUserShortcuts"), QStringLiteral("1"));
    const struct {
        int kind;
        const char *label;
    } shortcuts[] = {{kShortcutStartup, "Autostart Shortcut: "}, {kShortcutDesktop, "Desktop Shortcut: "}};
    for (const auto &s : shortcuts)
        if (IsShortcutExists(GV.AppName, s.kind, choice))
            text += QStringLiteral("\r\n\r\n") + QLatin1String(s.label) + GetShortcutPath(GV.AppName, s.kind, choice);
    // WorkPath is joined without a separator, so it has to end in one. The text shows the
    // program's form of the path, while the size is read through the host form.
    const QString catalogue = GV.WorkPath + QStringLiteral("VarnokBackup.tid");
    return text + QStringLiteral("\r\n\r\n") + catalogue + QStringLiteral(", ") + Size_st + QStringLiteral(": ")
           + FormatSize(0, 0, true, QFileInfo(platform::ToHostPath(catalogue)).size());
}

void TDM::ShowInfo() { InfoBox(ProgramInfoText(), GV.AppNameVer); }

void TDM::ItemHistoryClick() { OpenURLInBrowser(VersionHistoryAddress(GV.Edition.toLower())); }

bool AskDebugSQLAccess()
{
    QString word;
    int result = kBoxResultCancel;
    bool unused = false;
    MyInputBox(Tr(QStringLiteral("[263]Введите пароль")), QStringLiteral("DebugSQL"), QString(), word, result, false,
               unused, QString(), true);
    // The typed word is looked at only after OK; a cancelled box gives false whatever was typed.
    return result == kBoxResultOk && IsDebugSQLAccessWord(word);
}

// Integer arithmetic takes each bound back to the base dpi: a width of 1200 at 144 dpi is stored
// as 1200 * 96 / 144 = 800. Fractions are cut off, and a dpi of zero or less counts as the base
// dpi.
QString MainFormNormalStateText(const QRect &bounds, bool normalState, int dpi)
{
    if (!normalState)
        return {};
    const int d = dpi > 0 ? dpi : kBaseDpi;
    auto at96 = [d](int v) { return v * kBaseDpi / d; };
    return QStringLiteral("top=%1#left=%2#width=%3#height=%4")
        .arg(at96(bounds.top()))
        .arg(at96(bounds.left()))
        .arg(at96(bounds.width()))
        .arg(at96(bounds.height()));
}

TWindowPlace ParseMainFormNormalState(const QString &text, int dpi)
{
    TWindowPlace place;
    if (text.trimmed().isEmpty()) {
        place.maximised = true;
        return place;
    }
    // A missing or non-numeric part becomes nullopt, which leaves that one field unset without
    // spoiling the others.
    auto number = [&text](const char *key) -> std::optional<int> {
        bool ok = false;
        const int v = GetVal(text, QLatin1String(key)).trimmed().toInt(&ok);
        return ok ? std::optional<int>(v) : std::nullopt;
    };
    auto scaled = [dpi](std::optional<int> v) { return v ? std::optional<int>(MyScale(*v, dpi)) : std::nullopt; };
    place.left = scaled(number("left"));
    place.top = scaled(number("top"));
    const std::optional<int> width = number("width"), height = number("height");
    if (width && height) {
        place.width = scaled(width);
        place.height = scaled(height);
    } else if (const std::optional<int> right = number("right"), bottom = number("bottom"); right && bottom) {
        // In the older form the size is a difference of edges. place.left and place.top are
        // already scaled, so the right and bottom edges are scaled before subtracting; left=100
        // and right=900 give a width of 800 at 96 dpi. A missing left or top counts as 0.
        place.width = MyScale(*right, dpi) - place.left.value_or(0);
        place.height = MyScale(*bottom, dpi) - place.top.value_or(0);
    }
    return place;
}

QString ScreenResolutionText(int width, int height) { return QStringLiteral("%1x%2").arg(width).arg(height); }

void TDM::WMDisplayChange(const std::function<void()> &closeAlertIfShowing)
{
    if (!hooks_.screenSize)
        return;
    const QSize size = hooks_.screenSize();
    // If the parameter cannot be read, stored stays empty, matches no size text, and the change is
    // handled as a new one.
    QString stored;
    try {
        stored = GetParam(QStringLiteral("screen"), QString());
    } catch (const std::exception &) {
    }
    if (stored == ScreenResolutionText(size.width(), size.height()))
        return;
    TraceLog(QStringLiteral("WM_DISPLAYCHANGE: ")
             + Format(QStringLiteral("Screen resolution has changed to %d x %d"), size.width(), size.height())
             + QStringLiteral(", Screen.PixelsPerInch: ")
             + QString::number(hooks_.pixelsPerInch ? hooks_.pixelsPerInch() : kBaseDpi));
    // Storing the new size makes a repeated message with the same size end at the comparison
    // above.
    SaveScreenResolution();
    if (closeAlertIfShowing)
        closeAlertIfShowing();
}
