#pragma once
#include <QString>

class QWidget;

// The folder dialog (folders only); the chosen folder in the program's
// path form, empty when cancelled or when its name cannot be carried.
QString SelectDir(QWidget *owner, const QString &title);
