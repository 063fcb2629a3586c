/*
 * Finds the active keyboard layout by asking one source after another until one gives a name.
 * CurrentKeyboardLayout tries the X server, then GNOME's settings, then the system's settings; an
 * empty string means "not known here" and passes control on. The three sources share
 * LayoutOfGroup, which reduces their different spellings to a plain layout name.
 */
#include "platform/KeyboardLayout.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>

namespace platform {

namespace {

// Runs a small desktop tool; its output, empty when it fails.
QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // Also false when the program could not be started. The second wait lets a killed process end
    // before the QProcess is destroyed.
    if (!p.waitForFinished(2000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// GNOME keeps the input sources most recently used first:
// "[('xkb', 'ru'), ('xkb', 'us')]".
QString gnomeLayout()
{
    const QString mru = runTool(QStringLiteral("gsettings"),
                                {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.input-sources"),
                                 QStringLiteral("mru-sources")});
    static const QRegularExpression source(QStringLiteral("\\('xkb',\\s*'([^']+)'\\)"));
    // The first match is the most recent source, "ru" in the example above. Entries of other
    // kinds, such as 'ibus', do not match and are passed over.
    const QRegularExpressionMatch m = source.match(mru);
    return m.hasMatch() ? LayoutOfGroup(m.captured(1), 0) : QString();
}

// "X11 Layout: us" of the system settings, when only one layout is set up.
QString systemLayout()
{
    const QString status = runTool(QStringLiteral("localectl"), {QStringLiteral("status")});
    static const QRegularExpression line(QStringLiteral("X11 Layout:\\s*(\\S+)"));
    const QRegularExpressionMatch m = line.match(status);
    // A list such as "us,ru" does not tell which layout is in use, so no answer is given.
    if (!m.hasMatch() || m.captured(1).contains(QLatin1Char(',')))
        return {};
    return LayoutOfGroup(m.captured(1), 0);
}

} // namespace

QString LayoutOfGroup(const QString &layouts, int group)
{
    const QStringList list = layouts.split(QLatin1Char(','));
    if (group < 0 || group >= list.size())
        return {};
    QString layout = list.at(group).trimmed();
    // For "us,ru(phonetic)" and group 1 the bracket is found at 2, which leaves "ru". Without a
    // variant indexOf gives -1, and left(-1) returns the whole text.
    layout = layout.left(layout.indexOf(QRegularExpression(QStringLiteral("[(+:]"))));
    return layout.toLower();
}

QString X11KeyboardLayout(const QString &display)
{
    Display *dpy = XOpenDisplay(display.isEmpty() ? nullptr : display.toLocal8Bit().constData());
    if (!dpy)
        return {};
    QString layout;
    XkbStateRec state{};
    // With True, XInternAtom creates nothing and returns None where the property name is unknown
    // to the server.
    if (XkbGetState(dpy, XkbUseCoreKbd, &state) == Success) {
        // _XKB_RULES_NAMES: rules, model, layouts, variants, options, each
        // ended by a zero byte.
        const Atom names = XInternAtom(dpy, "_XKB_RULES_NAMES", True);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (names != None
            && XGetWindowProperty(dpy, XDefaultRootWindow(dpy), names, 0, 1024, False, XA_STRING, &type, &format,
                                  &count, &after, &data)
                   == Success
            && data && format == 8) {
            // "evdev", "pc105", "us,ru" split at the zero bytes put the layouts in field 2; with
            // state.group 1 the answer is "ru".
            const QList<QByteArray> fields = QByteArray(reinterpret_cast<const char *>(data), int(count)).split('\0');
            if (fields.size() > 2)
                layout = LayoutOfGroup(QString::fromLatin1(fields.at(2)), state.group);
        }
        if (data)
            XFree(data);
    }
    XCloseDisplay(dpy);
    return layout;
}

QString CurrentKeyboardLayout()
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        if (const QString layout = X11KeyboardLayout(QString()); !layout.isEmpty())
            return layout;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        if (const QString layout = gnomeLayout(); !layout.isEmpty())
            return layout;
    return systemLayout();
}

} // namespace platform
