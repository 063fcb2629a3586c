// The polkit policy the build writes beside the programs: pkexec matches a
// program to its action by path, so every program started elevated must be
// named there at the path it is started from, with its windows allowed.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/service/SvcwardenStart.h"
#include "platform/DriveTable.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

struct PolicyAction {
    QString execPath;
    bool allowGui = false;
};

// The actions of the policy file by id.
QMap<QString, PolicyAction> readPolicy(const QString &path)
{
    QMap<QString, PolicyAction> actions;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return actions;
    QXmlStreamReader xml(&file);
    QString action;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("action")) {
            action = xml.attributes().value(QLatin1String("id")).toString();
            actions[action];
        } else if (xml.name() == QLatin1String("annotate")) {
            const QString key = xml.attributes().value(QLatin1String("key")).toString();
            const QString value = xml.readElementText().trimmed();
            if (key == QLatin1String("org.freedesktop.policykit.exec.path"))
                actions[action].execPath = value;
            else if (key == QLatin1String("org.freedesktop.policykit.exec.allow_gui"))
                actions[action].allowGui = value == QLatin1String("true");
        }
    }
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    return actions;
}

} // namespace

TEST(ElevationPolicy, NamesEveryElevatedProgramWhereItLies)
{
    const QMap<QString, PolicyAction> actions = readPolicy(ProgramDir() + QStringLiteral("/varnok-backup.policy"));
    ASSERT_FALSE(actions.isEmpty());
    QStringList named;
    for (auto it = actions.cbegin(); it != actions.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QFileInfo program(it->execPath);
        EXPECT_TRUE(program.isFile() && program.isExecutable()) << qPrintable(it->execPath);
        EXPECT_TRUE(it->allowGui);
        named << program.canonicalFilePath();
    }
    // the programs this system starts through pkexec: the updater and the service manager
    const TGlobalVariables saved = GV;
    GV.CurPath = platform::FromHostPath(ProgramDir()) + QLatin1Char('\\');
    const QStringList elevated{ProgramDir() + QStringLiteral("/Updater"), platform::ToHostPath(SvcwardenPath())};
    GV = saved;
    for (const QString &program : elevated)
        EXPECT_TRUE(named.contains(QFileInfo(program).canonicalFilePath())) << qPrintable(program);
}
