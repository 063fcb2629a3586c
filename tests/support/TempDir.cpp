/*
 * Gives a test its own temporary folder and reads, writes and removes files there. The constructor
 * stops the program when the folder cannot be made. Removal always ends in RemoveTreeInside, which
 * compares the paths both as written and with links resolved before it deletes.
 */
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Stops the program when the folder was not made: every later step would
// work on the current folder.
void requireFolder(const QTemporaryDir &dir, const QString &parent)
{
    if (dir.isValid() && !dir.path().isEmpty())
        return;
    std::fprintf(stderr, "TestDir: no temporary folder can be made in \"%s\" (%s); the tests stop here\n",
                 qPrintable(parent), qPrintable(dir.errorString()));
    // abort() need not write out buffered streams, so the message is flushed first.
    std::fflush(stderr);
    std::abort();
}

// The path with its links resolved as far as it exists; the rest as written.
QString resolved(const QString &path)
{
    // Cuts names off the end until something exists. If /t/link leads to /u/keep and "new" does
    // not exist, /t/link/new becomes /u/keep/new.
    QString existing = path, rest;
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        // The top is its own parent; without this check the loop would not end.
        if (parent == existing)
            return path;
        rest = QLatin1Char('/') + QFileInfo(existing).fileName() + rest;
        existing = parent;
    }
    return QDir::cleanPath(QFileInfo(existing).canonicalFilePath() + rest);
}

bool isWithin(const QString &root, const QString &path)
{
    // The added slash keeps /tmp/ab from counting as inside /tmp/a.
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

TestDir::TestDir() : TestDir(QDir::tempPath()) {}

TestDir::TestDir(const QString &parent) : dir_(parent + QStringLiteral("/varnok-test-XXXXXX"))
{
    requireFolder(dir_, parent);
}

QString TestDir::write(const QString &name, const QByteArray &data) const
{
    const QString p = file(name);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
    return p;
}

QByteArray TestDir::read(const QString &name) const
{
    QFile f(name.startsWith(QLatin1Char('/')) ? name : file(name));
    // A file that cannot be opened reads the same as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TestDir::removeTree(const QString &path) const
{
    // An empty path is passed on as it is, to be refused; file() would turn it into this whole
    // folder.
    return RemoveTreeInside(this->path(), QDir::isAbsolutePath(path) || path.isEmpty() ? path : file(path));
}

bool RemoveTreeInside(const QString &root, const QString &path)
{
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanPath = QDir::cleanPath(path);
    const bool rootUsable = QDir::isAbsolutePath(cleanRoot) && cleanRoot != QLatin1String("/");
    // The root is resolved as well, because the temporary folder may itself be reached through a
    // link.
    if (!rootUsable || path.isEmpty() || !QDir::isAbsolutePath(cleanPath) || !isWithin(cleanRoot, cleanPath)
        || !isWithin(resolved(cleanRoot), resolved(cleanPath))) {
        ADD_FAILURE() << "refused to remove \"" << path.toStdString() << "\": not inside the test's folder \""
                      << root.toStdString() << "\"";
        return false;
    }
    return QDir(cleanPath).removeRecursively();
}

QString ProgramDir() { return qEnvironmentVariable("VARNOK_PROGRAM_DIR"); }
QString TestBinDir() { return qEnvironmentVariable("VARNOK_TEST_BIN"); }
