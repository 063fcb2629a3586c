/*
 * Supplies the default dialogs behind the replaceable functions of TTaskOptionOpeners. Each opener
 * shows a modal dialog and turns its result into the caller's form: a schedule code or nothing, or
 * a path that is empty on cancel. The two program choosers share one Qt dialog, whose proxy model
 * hides files that can't be executed. The set of openers is a single static object returned by
 * reference, so a replaced function stays in force until it is put back.
 */
#include "taskeditor/ui/TaskOptionOpeners.h"

#include "platform/DriveTable.h"
#include "taskeditor/ui/ScheduleFrm.h"
#include "ui/SelectDir.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace {

// Cancel gives nullopt, which the caller can tell apart from an accepted but empty code.
std::optional<QString> taskEditSchedule(QWidget *parent, const TScheduleEditCall &call)
{
    TScheduleForm form(parent);
    form.TaskType_in = call.TaskType;
    form.RaspisCode_in = call.RaspisCode;
    form.IsSmall = call.IsSmall;
    form.RaspisCode_full = call.RaspisCode_full;
    form.setWindowTitle(call.Caption.trimmed());
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.RaspisCode_out;
}

// Converts a path from the file dialogs to the program's form. An empty path stays empty, and a
// path without a program form is returned unchanged, so a chosen file never looks like Cancel.
QString programPath(const QString &hostPath)
{
    if (hostPath.isEmpty())
        return {};
    const QString shown = platform::FromHostPath(hostPath);
    return shown.isEmpty() ? hostPath : shown;
}

QString taskOpenFile(QWidget *parent, const QString &title)
{
    return programPath(QFileDialog::getOpenFileName(parent, title));
}

// Hides the files without the execute bit while its filter is chosen.
class TExecutableFilesOnly : public QSortFilterProxyModel {
public:
    bool Active = true;
    bool DesktopEntries = false; // desktop entries pass as well

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        // With the second filter chosen, rows aren't checked at all.
        if (!Active)
            return true;
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        // Folders pass so that the user can still browse through them.
        return info.isDir() || info.isExecutable()
               || (DesktopEntries && info.suffix().toLower() == QLatin1String("desktop"));
    }
};

// The program chooser: executable files first, all files as the second filter.
QString chooseExecutable(QWidget *parent, const QString &title, bool desktopEntries)
{
    QFileDialog dialog(parent, title);
    // The proxy model works only in Qt's own dialog; a native one would ignore it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Both name filters match every file, so this text serves only to tell which one is chosen;
    // the hiding is done by the proxy.
    const QString executables = QStringLiteral("Executable files (*)");
    dialog.setNameFilters({executables, QStringLiteral("All files (*)")});
    // The dialog becomes the owner of the proxy, so it isn't deleted here.
    auto *proxy = new TExecutableFilesOnly;
    proxy->DesktopEntries = desktopEntries;
    dialog.setProxyModel(proxy);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
        proxy->Active = filter == executables;
        // Makes the proxy test its rows again, since changing Active alone doesn't refresh the
        // list.
        proxy->invalidate();
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return programPath(dialog.selectedFiles().constFirst());
}

QString taskChooseProgram(QWidget *parent) { return chooseExecutable(parent, QStringLiteral("Please select an executable file"), false); }

QString taskSelectAppFile(QWidget *parent) { return chooseExecutable(parent, QString(), true); }

} // namespace

TTaskOptionOpeners &TaskOptionOpeners()
{
    static TTaskOptionOpeners openers{taskEditSchedule, taskOpenFile,
                                      [](QWidget *parent, const QString &title) { return SelectDir(parent, title); },
                                      taskChooseProgram, taskSelectAppFile};
    return openers;
}
