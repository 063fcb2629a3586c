#pragma once
// A destination of the given kind for the destination list's tests.
#include "foundation/stored/StoredTexts.h"

inline TStoragePath StoragePlace(const QString &path, quint8 kind = ckLocal, const QString &access = QString())
{
    TStoragePath p;
    p.FullPath = path;
    p.TypePath = kind;
    p.AccessParam = access;
    return p;
}
