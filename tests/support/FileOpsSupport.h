#pragma once
// Helpers of the file-operation tests: program paths of host paths, the
// unprivileged helper process, ownership and modes.
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

// The program's path form of a host path.
QString Prog(const QString &host);

// The user id the unprivileged runs use (nobody).
constexpr int kNobody = 65534;
// Runs file_ops_helper as nobody; its one output line. Skips the test when
// this process cannot change its user (not running as root).
QString RunAsNobody(const QStringList &args);
bool CanRunAsNobody();
// chown -R nobody; the folders above are opened for others to pass.
void GiveToNobody(const QString &path);
void OpenPathForOthers(const QString &path);

// Runs a program, its standard output and error joined; exit code out.
QString RunTool(const QString &program, const QStringList &args, int *exitCode = nullptr);

bool Exists(const QString &host);

// A temporary folder with the trace file in it.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString mkdir(const QString &name) const; // host path of the new folder
    QStringList traceLines() const;

    TestDir dir_;

private:
    QString savedTrace_;
};
