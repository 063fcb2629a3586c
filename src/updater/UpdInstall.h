#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "updater/UpdCheck.h"
#include "zip/VCLUnZip.h"

// Unpacking a verified update archive over the program folder.
//
// Every entry goes first into a staging folder inside the program folder
// (so on the same file system); only when no entry failed are the staged
// files moved into place by rename. A replaced file is kept aside until the
// end and put back when a later move fails, so a failed update leaves the
// installed program as it was.

// Names (without folder) an update never replaces, case-sensitive.
bool IsNeverReplacedName(const QString &fileName);
// The reason text of a skipped entry, for the memo line.
QString SkipReasonText(TSkipReason reason, const QString &target);

class TUpdInstaller {
public:
    // Program folder (with trailing "\"), the main program's product name,
    // the archive (program form).
    TUpdInstaller(const QString &curPath, const QString &appName, const QString &archive);
    ~TUpdInstaller();
    TUpdInstaller(const TUpdInstaller &) = delete;
    TUpdInstaller &operator=(const TUpdInstaller &) = delete;

    // Memo lines (appended with scrolling) and a chance to process window events.
    std::function<void(const TMemoLine &)> Memo;

    int WasAdded = 0;
    int Updated = 0;
    int nErrors = 0;
    bool IsExistsCurFile = false;

    // Reads the archive, chooses the entries and extracts them into the
    // staging folder. Raises the reader's exceptions; a staging folder that
    // cannot be made raises QKError.
    void Unpack();
    // The main program after the update: the staged one when the archive
    // brings it, else the installed one.
    QString NewMainProgram() const;
    // Moves the staged files into place; on a failure everything moved is
    // put back. Error text, empty on success.
    QString Commit();
    // Removes the staging folder and the replaced files kept in it.
    void Cleanup();

    // The reader's events.
    void VCLUnZipStartUnZip(TVCLUnZip *zip, int index, QString &fName, bool &skip);
    void VCLUnZipEndUnZip(TVCLUnZip *zip, int index, const QString &fName);
    void VCLUnZipSkippingFile(TVCLUnZip *zip, TSkipReason reason, const QString &fName, int index, bool &retry);

    // The final place of an entry: the program folder + the stored name
    // with every "<product name>\" removed; empty with error when it would
    // leave the program folder.
    QString TargetOf(const QString &storedName, QString &error) const;

private:
    struct Staged {
        QString staged; // program form
        QString target;
        bool existed = false;
    };
    struct Moved {
        QString target;
        QString kept; // the replaced file, empty for a new one
    };
    QString relativeName(const QString &storedName) const;
    void rollBack(const QList<Moved> &moved, const QStringList &createdFolders);

    QString curPath_, appName_, archive_;
    QString staging_; // program form, without trailing "\"
    QString hostStaging_; // the host path it was made as
    std::unique_ptr<TVCLUnZip> zip_;
    QList<Staged> staged_;
    QString currentTarget_;
};
