#pragma once
// The options of the destination page without widgets: the old-copy quotas,
// the low-disk-space warning and the synchronisation rule for a modified file.
#include <QString>

#include "foundation/text/DateTime.h"

// The quota group and its three limits.
struct TQuotaView {
    bool groupVisible = false;
    bool countEnabled = false, periodEnabled = false, sizeEnabled = false; // each spin and unit label
};
TQuotaView QuotaView(bool deleteOld, bool count, bool period, bool size, bool limitsEnabled = true);

// The warning and the free-space check of the other settings tie each other;
// the warning is offered only while some destination can report its free space.
struct TDiskSpaceState {
    bool warningTicked = false;
    bool warningEnabled = true;
    bool checkTicked = true;
    bool spinEnabled = false; // the megabyte spin and its label
    bool placesReport = true; // the synchronisation folder or some destination reports free space
};
// The warning was ticked or unticked.
TDiskSpaceState DiskSpaceWarningChanged(TDiskSpaceState s);
// The free-space check was ticked or unticked, or the destinations changed.
TDiskSpaceState FreeSpaceCheckChanged(TDiskSpaceState s);

// The rule for a modified file in a synchronisation (SyncReplaceKind).
struct TSyncReplaceView {
    int panelHeight = 33;        // at 96 DPI
    bool templateVisible = false;
    bool exampleVisible = false;
    bool exampleUnderTemplate = false; // else under the rule box
    bool isVersion = false;            // the example names a version number
};
TSyncReplaceView SyncReplaceView(int replaceKind);

// The example name of a replaced file: empty unless the task synchronises
// and the template box has text.
QString SyncReplaceExample(bool synchronises, const QString &templateText, bool isVersion, TDateTime now);
