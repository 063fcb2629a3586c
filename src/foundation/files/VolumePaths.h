#pragma once
#include <QString>

// Volume-label paths "<label>:\dir" against the drive list.
//
// VolumeToNormal: "<BACKUP>:\Data" -> "E:\Data" for the drive labelled
// BACKUP (case ignored); a bare label "BACKUP" -> "E".
// NormalToVolume: "E:\Data" -> "<BACKUP>:\Data"; a bare letter "E" ->
// "BACKUP" (empty when E has no label); a drive without a label leaves
// the path unchanged.
// UNC paths, texts with "/" and texts without a label (or letter) come back
// unchanged, and so does a path whose label or letter is still unknown
// after one refresh of the local drives. When the drive list is empty even
// then, error (when given) gets a text and the path comes back unchanged.
QString VolumeToNormal(const QString &path, QString *error = nullptr);
QString NormalToVolume(const QString &path, QString *error = nullptr);
