#pragma once
#include <QString>

class QWidget;

// The first visible or hidden top-level window of that class name
// ("TGarbageForm"); nullptr when there is none.
QWidget *FindTopLevelByClassName(const QString &className);
// Lets the logic find windows by class name (platform::FindWindowByClassName).
void InstallWindowFinder();
