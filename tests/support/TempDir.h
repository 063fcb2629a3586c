#pragma once
#include <QString>
#include <QTemporaryDir>

// A temporary folder for one test, removed afterwards. A folder that cannot
// be made (TMPDIR naming a file, a full disk) stops the test program at
// once: a test must never go on with an empty path, which names the
// current folder.
class TestDir {
public:
    // In the system's temporary folder.
    TestDir();
    // In parent (another file system, e.g. a tmpfs).
    explicit TestDir(const QString &parent);
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }
    // Writes a file (folders created) and returns its path.
    QString write(const QString &name, const QByteArray &data) const;
    QByteArray read(const QString &name) const;
    // Removes the tree at path (absolute, or relative to this folder), which
    // is this folder or lies inside it; see RemoveTreeInside.
    bool removeTree(const QString &path) const;

private:
    QTemporaryDir dir_;
};

// The only way tests remove a tree: path must be root or lie inside it,
// root an absolute folder other than "/". Any other path (empty, relative,
// outside root, or inside it only through a link) fails the test and
// removes nothing. True when the tree is gone.
bool RemoveTreeInside(const QString &root, const QString &path);

// The folder of the built programs and of the test helper programs.
QString ProgramDir();
QString TestBinDir();
