#pragma once
#include <QString>

class TestDir;

// An installation in a temporary folder for one test: GV's program and
// working folders, INI file and trace file point into it, and its settings
// file names the test catalogue key. Restores GV when it ends.
class TestInstallation {
public:
    explicit TestInstallation(const TestDir &dir);
    ~TestInstallation();
    TestInstallation(const TestInstallation &) = delete;
    TestInstallation &operator=(const TestInstallation &) = delete;

private:
    QString savedCurPath_, savedWorkPath_, savedTrace_, savedIni_;
};

// GV's program name, version text, build date, abbreviation and edition as
// the program sets them at start (the caller keeps and restores GV).
void UseTestProgramIdentity();

// The key the tests' installation settings name (a quote in it on purpose).
inline const QString kTestKey = QStringLiteral("t3st'key");
