#pragma once
#include <QString>
#include <QTemporaryDir>

// A temporary folder for one test, removed afterwards.
class TestDir {
public:
    TestDir();
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }
    // Writes a file (folders created) and returns its path.
    QString write(const QString &name, const QByteArray &data) const;
    QByteArray read(const QString &name) const;

private:
    QTemporaryDir dir_;
};

// The folder of the built programs and of the test helper programs.
QString ProgramDir();
QString TestBinDir();
