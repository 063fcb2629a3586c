/*
 * Opens the folder dialog with the start folder mapped to the host, and maps the chosen folder
 * back to the program's path form. An empty result covers both a cancelled dialog and a folder
 * that has no program form.
 */
#include "ui/SelectDir.h"

#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/DriveTable.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// The host folder of a program path, or its nearest existing parent; empty when it maps to none.
QString existingHostFolder(const QString &programPath)
{
    // An empty program path skips the mapping and gives the dialog no start folder.
    QString host = programPath.isEmpty() ? QString() : platform::ToHostPath(programPath);
    while (!host.isEmpty() && !QFileInfo(host).isDir()) {
        const QString parent = QFileInfo(host).path();
        // The path of a root is the root itself, so an unchanged parent ends the climb.
        host = parent == host ? QString() : parent;
    }
    return host;
}

} // namespace

QString SelectDir(QWidget *owner, const QString &title, const QString &startFolder)
{
    const QString host = QFileDialog::getExistingDirectory(owner, title, existingHostFolder(startFolder),
                                                           QFileDialog::ShowDirsOnly);
    if (host.isEmpty())
        return QString();
    const QString path = platform::FromHostPath(host);
    if (path.isEmpty())
        WarningBox(Format(Tr(QStringLiteral("[9530]Путь к папке \"%s\" содержит символы, которые программа не может "
                                            "использовать в пути (\"\\\" или управляющие символы).")),
                          host));
    return path;
}
