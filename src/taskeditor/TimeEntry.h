#pragma once
#include <QString>
#include <QStringList>

#include "foundation/stored/ScheduleCode.h"

// The state behind the dialog of one schedule entry (TTimeForm): a time of
// day, a periodic entry or one of the three events. The form shows one page
// per kind and binds its controls to these fields; tests drive it directly.
class TTimeEntry {
public:
    // Pause ranges of the event kinds, in seconds.
    static constexpr int kMaxPause = 1000;
    static constexpr int kMinPausePCOn = 5;
    // Counts of a periodic entry.
    static constexpr int kMinCount = 1;
    static constexpr int kMaxCount = 1000;

    // Where the form puts the focus after a refused OK.
    enum class Focus { None, WindowStart, Label };

    quint8 EvType_in = 0;
    QString Code_in;
    QString Code_out;

    // Kinds 1, 4, 5.
    int PauseBefore = 0;
    bool OnlyOneTime = true;
    // Kind 2: the time of day in minutes.
    int TimeMinutes = 0;
    // Kind 3: every Count minutes or hours, optionally only inside the window.
    int Count = 1;
    bool UnitMinutes = false;
    bool WindowOn = false;
    int WindowStart = 0;       // minutes of the day
    int WindowEnd = 23 * 60;
    // Kind 4: the labels offered (the any-drive entry last) and the text of the box.
    QStringList DriveLabels;
    QString DeviceText;
    // Kind 1: the warning about the service's start type; empty when it starts automatically.
    QString ServiceWarning;

    // Reads Code_in for EvType_in (defaults of a new entry for an empty one).
    // Raises QKError for a kind outside 1-5.
    void FormShow();
    // Builds Code_out; false (a warning was shown, focus says where) when
    // the input is refused. Raises QKError for a kind outside 1-5.
    bool Confirm(Focus &focus);

    int MinPause() const { return EvType_in == ekPCOn ? kMinPausePCOn : 0; }
    // The last entry of the label list: any removable drive.
    static QString AnyDriveEntry();
    bool IsAnyDrive() const { return DeviceText == AnyDriveEntry(); }
    // The hint under the label box, shown exactly while the any-drive entry is chosen.
    static QString AnyDriveHint();

    // Labels of the removable and fixed drives of the drive list, in its
    // order, except blank ones and the drive of the root file system.
    static QStringList LabelledDrives();
};

// "hh:mm" of minutes of the day, and back (-1 for a malformed text).
QString MinutesToHHMM(int minutes);
int HHMMToMinutes(const QString &text);
