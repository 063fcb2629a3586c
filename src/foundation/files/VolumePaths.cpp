/*
 * Swaps the start of a path between a drive letter and a volume label by searching the drive list.
 * Both directions first clear the error and return early when there is nothing to translate, then
 * look the drive up with their own match and join the new start to the untouched rest of the path.
 */
#include "foundation/files/VolumePaths.h"

#include "foundation/diagnostics/TraceLog.h"
#include "foundation/files/DriveList.h"
#include "foundation/files/PathText.h"

namespace {

bool untouched(const QString &path)
{
    return IsUNCpath(path) || path.contains(QLatin1Char('/'));
}

// Only an empty list is reported; a drive missing from a filled list is told by r.found alone.
DriveLookup lookUp(const QString &caller, const QString &path, const std::function<bool(const TDrive &)> &match,
                   QString *error)
{
    const DriveLookup r = FindDrive(match, true);
    if (!r.found && r.listEmpty) {
        const QString text = QStringLiteral("The drive list is empty");
        TraceLog(QStringLiteral("<<< Error: ") + caller + QStringLiteral(": ") + text + QStringLiteral(", path=")
                 + path);
        if (error)
            *error = text;
    }
    return r;
}

} // namespace

QString VolumeToNormal(const QString &path, QString *error)
{
    if (error)
        error->clear();
    if (untouched(path))
        return path;
    // Without a colon, a backslash or a volume name the whole text is taken as the label.
    const bool bare =
        !path.contains(QLatin1Char(':')) && !path.contains(QLatin1Char('\\')) && !IsVolumeNamePresent(path);
    const QString label = bare ? path : ExtractVolumeName(path);
    if (label.isEmpty())
        return path;
    const DriveLookup r = lookUp(QStringLiteral("VolumeToNormal"), path, [&](const TDrive &d) {
        return d.VolumeName.compare(label, Qt::CaseInsensitive) == 0;
    }, error);
    if (!r.found)
        return path;
    // The rest starts at the first colon: "<BACKUP>:\Data" gives "E" + ":\Data".
    return bare ? r.drive.DriveLetter : r.drive.DriveLetter + path.mid(path.indexOf(QLatin1Char(':')));
}

QString NormalToVolume(const QString &path, QString *error)
{
    if (error)
        error->clear();
    if (untouched(path))
        return path;
    const bool bare = path.size() == 1;
    const QString letter = bare ? path.toUpper() : ExtractDriveLetter(path);
    if (letter.isEmpty())
        return path;
    const DriveLookup r = lookUp(QStringLiteral("NormalToVolume"), path, [&](const TDrive &d) {
        return d.DriveLetter.compare(letter, Qt::CaseInsensitive) == 0;
    }, error);
    if (!r.found)
        return path;
    if (bare)
        return r.drive.VolumeName;
    // path.mid(1) drops just the letter. A drive without a label keeps its path, as "<>:\Data"
    // would name no drive.
    return r.drive.VolumeName.isEmpty() ? path : QLatin1Char('<') + r.drive.VolumeName + QLatin1Char('>') + path.mid(1);
}
