/*
 * Redirects the folders and files named in the global GV to a test's folder while an object lives,
 * and fills in the program's identity on request.
 */
#include "support/TestInstallation.h"
#include "support/TempDir.h"

#include "foundation/diagnostics/GlobalVariables.h"

// The old values are saved in the initialiser list, before the body overwrites them.
TestInstallation::TestInstallation(const TestDir &dir)
    : savedCurPath_(GV.CurPath), savedWorkPath_(GV.WorkPath), savedTrace_(GV.TraceLogFileName), savedIni_(GV.IniFile)
{
    // The slash at the end is needed: the INI path is made by plain appending.
    const QString folder = dir.path() + QLatin1Char('/');
    GV.CurPath = folder;
    GV.WorkPath = folder;
    GV.IniFile = folder + QStringLiteral("qk.ini");
    GV.TraceLogFileName = dir.file(QStringLiteral("trace.log"));
    dir.write(QStringLiteral("VarnokBackup.conf"), QStringLiteral("[Settings]\nCatalogueKey=\"%1\"\n").arg(kTestKey).toUtf8());
}

TestInstallation::~TestInstallation()
{
    GV.CurPath = savedCurPath_;
    GV.WorkPath = savedWorkPath_;
    GV.TraceLogFileName = savedTrace_;
    GV.IniFile = savedIni_;
}

void UseTestProgramIdentity()
{
    GV.AppName = QStringLiteral("Varnok Backup Summit");
    GV.AppNameVer = GV.AppName + QStringLiteral(" 7.1");
    GV.DateVer = QStringLiteral("07.12.2025");
    GV.ShortAbbr = QStringLiteral("QKSmt");
    GV.Edition = QStringLiteral("Smt");
}
