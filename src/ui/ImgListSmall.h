#pragma once
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

// The program's own small pictures (16 x 16) of the task, backup and
// run-log lists, by fixed index. The indices are stored nowhere: the lists
// and GetImageForStatus draw by them, so an index keeps its meaning.
namespace SmallImage {
constexpr int LocalFolder = 0;
constexpr int Group = 1;
constexpr int Ftp = 2;
constexpr int Sftp = 3;
constexpr int Done = 4;         // created; deleted
constexpr int Error = 5;        // error, cancelled run or unreachable place
constexpr int Task = 6;
constexpr int NothingCreated = 7;
constexpr int Cancelled = 8;
constexpr int Disabled = 9;
constexpr int Scheduled = 10;
constexpr int NoResult = 11;    // no run yet
constexpr int Network = 12;
constexpr int Removable = 13;
constexpr int Zip = 14;
constexpr int Sync = 15;
constexpr int Full = 16;
constexpr int SevenZip = 17;
constexpr int EventRun4 = 19;   // planned runs by their kind
constexpr int EventRun1 = 20;
constexpr int TimedRun = 21;    // at a time or by interval
constexpr int EventRun5 = 23;
constexpr int Incremental = 27; // differential or incremental backup
constexpr int DeletedInPart = 28; // also: warnings
constexpr int Running = 29;
constexpr int EventRun0 = 39;
constexpr int YandexDisk = 44;
constexpr int Paused = 49;             // the running task while paused
constexpr int ScheduledTask = 50;
constexpr int ScheduledTaskOff = 51;   // scheduled, but disabled
constexpr int GroupOff = 52;           // a disabled group
constexpr int CloudMail = 53;
constexpr int WebDav = 54;
constexpr int Count = 55;
} // namespace SmallImage

// The list of those pictures, made once on the main thread (after the
// application object exists); an index without a picture of its own is
// transparent.
class TImgListSmall {
public:
    TImgListSmall();
    int Count() const { return int(pixmaps_.size()); }
    // An empty picture for an index outside the list.
    QPixmap Pixmap(int index) const;
    QIcon Icon(int index) const;

private:
    QList<QPixmap> pixmaps_;
};

// TDM.ImgListSmall: the program's one list; made at the first call.
TImgListSmall &ImgListSmall();
