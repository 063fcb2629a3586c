#pragma once
#include <QString>
#include <QStringList>

// Text helpers for the program's paths. Local paths use "\" ("C:\dir",
// "\\server\share\dir", "<label>:\dir"), remote paths (FTP, SFTP, WebDAV,
// cloud) use "/". Positions are 1-based, as in the stored texts.

// "\\server\share" and deeper; not "\\server", "\\server\" or "\\\x".
bool IsUNCpath(const QString &path);

// Trailing separators. AddSlesh leaves "C:\" alone and turns "C:" into
// "C:\"; DeleteSlesh keeps the "\" of "C:\", "<label>:\" and a lone "\".
QString AddSlesh(const QString &path);
QString DeleteSlesh(const QString &path);
QString AddSleshNET(const QString &path);
QString DeleteSleshNET(const QString &path);
// The local or remote form by the separator; any other separator raises
// EAssertionFailed "Slesh " + sep + " incorrect!".
QString AddSleshCustom(const QString &path, const QString &sep);
QString DeleteSleshCustom(const QString &path, const QString &sep);

// Local names end at the last "\" or ":"; the path keeps that character.
QString ExtractFilePath(const QString &path);
QString ExtractFileName(const QString &path);
// Remote names end at the last "/".
QString ExtractFilePathNET(const QString &path);
QString ExtractFileNameNET(const QString &path);
QString ExtractFilePathCustom(const QString &path, const QString &sep);
QString ExtractFileNameCustom(const QString &path, const QString &sep);
// The name without its extension (the dot goes too).
QString DeleteExt(const QString &name);

// The long-path prefix "\\?\" ("\\?\UNC\" for a UNC path) for file-system
// calls, removed again before a path is shown or compared.
QString AddPrefixFS(const QString &path);
QString DeletePrefixFS(const QString &path);

// Volume-label paths "<label>:\dir". The overload gives the positions of
// the first "<" and of the first ">:".
bool IsVolumeNamePresent(const QString &path);
bool IsVolumeNamePresent(const QString &path, int &openPos, int &closePos);
QString ExtractVolumeName(const QString &path);
// "C:..." with a Latin letter.
bool IsDriveLetterPresent(const QString &path);
QString ExtractDriveLetter(const QString &path);
// "C:\" (the letter as written), "\\server\share" or "<label>"; else empty.
QString ExtractDisk(const QString &path);

// Splits a path at the element that holds a mask character at maskPos:
// folder (with its trailing separator) + element + rest (which starts with
// the separator or is empty).
void SeparatePathWithMask(const QString &path, QString &folder, QString &element, bool isNET, int maskPos,
                          QString &rest);
// Splits a path around a regular-expression element "<...>" at openPos..closePos.
void SeparatePathWithRegEx(const QString &path, QString &before, QString &element, int closePos, int openPos,
                           QString &rest);

// Splits at a separator that is not inside a "<" ... ">" pair (regular
// expressions in exclusion lists); empty pieces inside are kept, an empty
// last piece is not.
void ParseExcludedObjects(const QString &text, QChar separator, QStringList &list);
