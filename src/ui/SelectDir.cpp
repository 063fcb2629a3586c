#include "ui/SelectDir.h"

#include "platform/DriveTable.h"

#include <QFileDialog>

QString SelectDir(QWidget *owner, const QString &title)
{
    const QString host = QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
    return host.isEmpty() ? QString() : platform::FromHostPath(host);
}
