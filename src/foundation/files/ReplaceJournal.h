#pragma once
#include <QByteArray>
#include <QSet>
#include <QString>

// What a batch of replaced files leaves in the user's folders while it runs:
// new copies waiting for their flush under temporary names, an old version
// between its swap and its removal, a folder swapped out of a file's way.
// The journal records where such names can stand before any of them is
// made, so that what a killed or crashed batch left is found again: the
// next batch (any restore) and the program's start clean up after every
// batch whose process is gone (RecoverInterruptedReplaces).
//
// A journal is a small file in the working folder ("journals"), locked by
// its batch for as long as it lives; its temporary names all start with
// Prefix(), which no other batch uses. Without a working folder (or where
// the file cannot be made) the journal records nothing and the names are
// the writer's usual ones.
class TReplaceJournal {
public:
    TReplaceJournal();
    ~TReplaceJournal(); // everything it listed is dealt with: the file goes
    TReplaceJournal(const TReplaceJournal &) = delete;
    TReplaceJournal &operator=(const TReplaceJournal &) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // The start of this journal's temporary names (".~vb" + its id + "-").
    const QString &Prefix() const { return prefix_; }
    // Recorded before the first temporary name is made in the host folder.
    void NoteFolder(const QString &hostFolder);
    // A file that waits under temporary to take target's place (host paths);
    // written with the next Commit.
    void NoteSwap(const QString &temporary, const QString &target);
    // Writes the swaps noted and puts the journal on the disk; before the
    // renames of a flush.
    void Commit();
    // After a flush: nothing it listed stands any more.
    void Reset();

private:
    void append(const QByteArray &line);
    int fd_ = -1;
    QString path_;
    QString prefix_;
    QSet<QString> folders_;
    QByteArray pending_;
};

// The folder of the journals (host form): "journals" in the working folder;
// empty when there is none.
QString ReplaceJournalFolder();

// Cleans up after the batches whose journal no process holds: removes their
// temporary files, puts back a folder that was swapped out of a file's way,
// and drops the journal. A journal whose folders cannot all be reached yet
// is kept for the next time. Each repair is traced.
void RecoverInterruptedReplaces();
