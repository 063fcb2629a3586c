#pragma once
#include <QString>

class QWidget;

// The folder dialog (folders only), opened at the start folder (a program
// path; its nearest existing folder on the host) when one is given. Returns
// the chosen folder in the program's path form; empty when cancelled, or
// after a warning when the host folder's name cannot be carried by the
// program's paths.
QString SelectDir(QWidget *owner, const QString &title, const QString &startFolder = QString());
