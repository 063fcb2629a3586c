/*
 * Converts one schedule entry between its stored code and the plain fields that a dialog edits.
 * FormShow unpacks Code_in into the fields of the kind in EvType_in, and Confirm checks those
 * fields and packs them into Code_out. The caller sets EvType_in and Code_in before FormShow and
 * keeps the kind unchanged until Confirm, because both methods switch on it. Times of day are
 * minutes in the fields and "hh:mm" in the code.
 */
#include "taskeditor/TimeEntry.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/DriveList.h"
#include "foundation/service/ServiceControl.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Translate.h"
#include "foundation/text/Validity.h"
#include "platform/DriveTable.h"

namespace {

// The defaults of a new entry.
constexpr int kNewPausePCOn = 15;
constexpr int kNewPauseDevice = 3;
constexpr int kNewPausePCOff = 0;
// The service start type that runs it at boot.
constexpr int kStartAutomatic = 2;

void raiseBadKind(const char *where, int kind)
{
    throw QKError(QStringLiteral("TimeForm.%1, EvType_in=%2").arg(QLatin1String(where)).arg(kind));
}

// The letter of the drive that holds the root file system.
QString rootDriveLetter()
{
    for (const platform::DriveMapping &m : platform::DriveMappings())
        if (m.hostRoot == QLatin1String("/"))
            return QString(m.letter);
    // Used when no mapping in the drive table points at the root file system.
    return QStringLiteral("C");
}

// The service's start type is not automatic: the warning to show, else empty.
QString serviceStartWarning()
{
    QString displayName, account;
    int startType = 0;
    GetServiceState(QString(), GV.SrvNameInternal, displayName, startType, account);
    if (startType == kStartAutomatic)
        return {};
    // The query left no display name, so the configured one fills the %s of the warning.
    if (displayName.isEmpty())
        displayName = GV.SrvNameDisplay;
    return Format(Tr(QStringLiteral("[1087]ВНИМАНИЕ! Служба \"%s\" должна иметь тип запуска \"%s\"")), displayName,
                  Tr(QStringLiteral("[1155]Автоматически")));
}

} // namespace

// Both parts are padded to two digits: 65 gives "01:05". The range is not checked here, so callers
// pass 0 to 1439.
QString MinutesToHHMM(int minutes)
{
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

int HHMMToMinutes(const QString &text)
{
    // The hour comes from positions 0-1 and the minute from 3-4, so the leading zero is required:
    // "07:30" gives 450, while "7:30" is too short and gives -1.
    bool okHour = false, okMinute = false;
    const int hour = text.mid(0, 2).toInt(&okHour);
    const int minute = text.mid(3, 2).toInt(&okMinute);
    if (text.size() < 5 || !okHour || !okMinute || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return -1;
    return hour * 60 + minute;
}

QString TTimeEntry::AnyDriveEntry() { return QLatin1Char('<') + Tr(QStringLiteral("[934]Любой сменный диск")) + QLatin1Char('>'); }

QString TTimeEntry::AnyDriveHint()
{
    return Tr(QStringLiteral("[935]Используйте переменную <CONNECTED_DRIVE> в настройках этого задания для пути к "
                             "подключенному диску"));
}

QStringList TTimeEntry::LabelledDrives()
{
    const QString root = rootDriveLetter();
    QStringList labels;
    for (const TDrive &d : DrivesSnapshot()) {
        if (d.DriveType != DRIVE_REMOVABLE && d.DriveType != DRIVE_FIXED)
            continue;
        if (d.VolumeName.trimmed().isEmpty() || d.DriveLetter.compare(root, Qt::CaseInsensitive) == 0)
            continue;
        labels << d.VolumeName;
    }
    return labels;
}

void TTimeEntry::FormShow()
{
    Code_out.clear();
    ServiceWarning.clear();
    const bool isNew = Code_in.trimmed().isEmpty();
    // A new entry leaves this default-constructed, so the cases that read OnlyOneTime or TimeStart
    // without testing isNew get the defaults of TScheduleItem.
    TScheduleItem item;
    if (!isNew)
        item = ParseScheduleItem(Code_in);
    switch (EvType_in) {
    case ekPCOn:
        // A stored pause outside the range is pulled to its nearest end: 2 becomes 5, and 5000
        // becomes 1000.
        PauseBefore = qBound(kMinPausePCOn, isNew ? kNewPausePCOn : item.PauseBefore, kMaxPause);
        OnlyOneTime = item.OnlyOneTime;
        ServiceWarning = serviceStartWarning();
        break;
    case ekFixedTime:
        // A malformed time comes back as -1 and is shown as midnight.
        TimeMinutes = isNew ? 0 : qMax(0, HHMMToMinutes(item.Time));
        break;
    case ekInterval: {
        Count = 1;
        UnitMinutes = false;
        if (!isNew) {
            // The last character is the unit and is cut off before the number is read: "30m" gives
            // 30. An empty text has nothing to cut, reads as 0 and is raised to 1.
            Count = qBound(kMinCount, item.Interval.chopped(qMin<qsizetype>(1, item.Interval.size())).toInt(), kMaxCount);
            UnitMinutes = item.Interval.contains(QLatin1Char('m'));
        }
        WindowOn = !item.TimeStart.isEmpty();
        WindowStart = 0;
        WindowEnd = 23 * 60;
        if (WindowOn) {
            WindowStart = qMax(0, HHMMToMinutes(item.TimeStart));
            WindowEnd = qMax(0, HHMMToMinutes(item.TimeEnd));
        }
        break;
    }
    case ekDeviceInserted:
        DriveLabels = LabelledDrives();
        // Taken before the any-drive entry is appended, so a new entry starts with a real label,
        // or with an empty text when no drive has one.
        DeviceText = DriveLabels.value(0);
        DriveLabels << AnyDriveEntry();
        PauseBefore = isNew ? kNewPauseDevice : qBound(0, item.PauseBefore, kMaxPause);
        OnlyOneTime = item.OnlyOneTime;
        // The code holds a fixed marker for any drive while the box shows a translated text;
        // Confirm swaps them back.
        if (!isNew)
            DeviceText = item.DeviceInsertOn == kAnyRemovableDrive ? AnyDriveEntry() : item.DeviceInsertOn;
        break;
    case ekPCOff:
        PauseBefore = isNew ? kNewPausePCOff : qBound(0, item.PauseBefore, kMaxPause);
        OnlyOneTime = item.OnlyOneTime;
        break;
    default:
        raiseBadKind("FormShow", EvType_in);
    }
}

bool TTimeEntry::Confirm(Focus &focus)
{
    focus = Focus::None;
    TScheduleItem item;
    item.EvType = EvType_in;
    switch (EvType_in) {
    case ekPCOn:
    case ekPCOff:
        item.PauseBefore = PauseBefore;
        item.OnlyOneTime = OnlyOneTime;
        break;
    case ekFixedTime:
        item.Time = MinutesToHHMM(TimeMinutes);
        break;
    case ekInterval:
        // The window cannot be empty or run over midnight: 22:00 to 06:00 compares 1320 with 360
        // and is refused.
        if (WindowOn && WindowStart >= WindowEnd) {
            WarningBox(Tr(QStringLiteral("[2]Интервал времени задан неверно.")));
            focus = Focus::WindowStart;
            return false;
        }
        // The form FormShow reads back: 30 minutes become "30m", 2 hours "2h".
        item.Interval = QString::number(Count) + QLatin1Char(UnitMinutes ? 'm' : 'h');
        if (WindowOn) {
            item.TimeStart = MinutesToHHMM(WindowStart);
            item.TimeEnd = MinutesToHHMM(WindowEnd);
        }
        break;
    case ekDeviceInserted:
        if (!IsAnyDrive()) {
            const qint8 valid = IsValidVolumeName(DeviceText);
            // 1 accepts the label, a negative result means a forbidden character, and any other
            // result is reported as a missing name.
            if (valid != 1) {
                WarningBox(valid < 0 ? Format(Tr(QStringLiteral("[37]Строка \"%s\" содержит недопустимый символ.")), DeviceText)
                                     : Tr(QStringLiteral("[996]Имя диска не задано.")));
                focus = Focus::Label;
                return false;
            }
        }
        item.DeviceInsertOn = IsAnyDrive() ? kAnyRemovableDrive : DeviceText;
        item.PauseBefore = PauseBefore;
        item.OnlyOneTime = OnlyOneTime;
        break;
    default:
        // The message names btnOKClick, not Confirm; search for that name when tracing it.
        raiseBadKind("btnOKClick", EvType_in);
    }
    // Reached only when nothing was refused, so a false return leaves Code_out as it was.
    Code_out = PackScheduleItem(item);
    return true;
}
