// The keyboard layout read from a real X server (Xvfb) with two layouts.
#include "platform/KeyboardLayout.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <X11/XKBlib.h>

namespace {

// -noreset: the server would otherwise drop the layouts when the last
// client leaves.
class XServer {
public:
    XServer()
    {
        // -displayfd: the server takes a free display itself and writes its
        // number, so that two test runs at once never share one. Clients
        // reach it by the abstract socket alone: no socket folder is left
        // in /tmp.
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp"), QStringLiteral("-nolisten"), QStringLiteral("unix"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("320x200x24")});
        if (!server_.waitForStarted(5000))
            return;
        QByteArray out;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            out += server_.readAllStandardOutput();
            return out.contains('\n') || server_.state() != QProcess::Running;
        }, 30000)) << "Xvfb told no display";
        bool ok = false;
        const int n = out.trimmed().toInt(&ok);
        if (ok && server_.state() == QProcess::Running)
            display_ = QStringLiteral(":%1").arg(n);
    }
    ~XServer()
    {
        server_.terminate();
        if (!server_.waitForFinished(5000))
            server_.kill();
    }
    QString display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

} // namespace

TEST(KeyboardLayout, LayoutOfAGroupInALayoutList)
{
    const struct {
        const char *list;
        int group;
        const char *layout;
    } cases[] = {
        {"us,ru", 0, "us"}, {"us,ru", 1, "ru"},   {"us,ru", 2, ""},        {"de(neo),fr", 0, "de"},
        {"us+dvorak", 0, "us"}, {"RU", 0, "ru"}, {"", 0, ""}, {"us", -1, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::LayoutOfGroup(QString::fromLatin1(c.list), c.group), QString::fromLatin1(c.layout))
            << c.list << " " << c.group;
}

TEST(KeyboardLayout, CurrentGroupOfTheXServer)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) << "Xvfb is not installed";
    XServer x;
    ASSERT_FALSE(x.display().isEmpty());
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-display"), x.display(), QStringLiteral("-layout"),
                                 QStringLiteral("us,ru")}),
              0);
    EXPECT_EQ(platform::X11KeyboardLayout(x.display()), QStringLiteral("us"));

    Display *dpy = XOpenDisplay(x.display().toLocal8Bit().constData());
    ASSERT_NE(dpy, nullptr);
    XkbLockGroup(dpy, XkbUseCoreKbd, 1);
    XSync(dpy, False);
    EXPECT_EQ(platform::X11KeyboardLayout(x.display()), QStringLiteral("ru"));
    XCloseDisplay(dpy);

    EXPECT_EQ(platform::X11KeyboardLayout(QStringLiteral(":199")), QString()); // no such display
}
