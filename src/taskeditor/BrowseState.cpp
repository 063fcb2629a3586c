/*
 * Holds what the user picks in the source chooser and turns it into the list of objects that OK
 * returns. The trees are filled from the drive list or from a typed UNC path, which is checked for
 * syntax, connected and then looked up on disk. Confirm takes the ticked or focused nodes of the
 * visible page, falls back to the typed path on the network page, and stores the result in
 * SourceDataMass_out only when every path passes. The credential fields are packed anew for each
 * connection and for each network result, so their values at that moment count.
 */
#include "taskeditor/BrowseState.h"

#include "foundation/diagnostics/BusyPanel.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/DriveList.h"
#include "foundation/files/FolderOps.h"
#include "foundation/files/PathText.h"
#include "foundation/shares/NetworkConnect.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"
#include "platform/FolderListing.h"

namespace {

// Splits the drive list in two: AddDisksToTree skips this type and NetworkDriveItems takes nothing
// else.
constexpr quint8 kNetworkDriveType = 4;

QString uncHintText()
{
    return Tr(QStringLiteral("[1023]Впишите в поле ввода путь в формате UNC (т.е. путь должен иметь вид "
                             "\\\\Server\\Share\\Folder или \\\\Server\\D$\\Folder)"));
}

QString wrongUncText(const QString &text)
{
    return Format(Tr(QStringLiteral("[1022]Неверно указан сетевой путь \"%s\"")), text) + QStringLiteral("\r\n\r\n") +
           uncHintText();
}

QString withoutTrailingBackslash(QString path)
{
    // The size test stops at two characters, so a lone "\\" survives, while "\\Srv\Docs\\" becomes
    // "\\Srv\Docs".
    while (path.endsWith(QLatin1Char('\\')) && path.size() > 2)
        path.chop(1);
    return path;
}

QString lastPathElement(const QString &path)
{
    // Empty parts are skipped, so both "\\Srv\Docs" and "\\Srv\Docs\" give "Docs".
    return path.section(QLatin1Char('\\'), -1, -1, QString::SectionSkipEmpty);
}

} // namespace

void TBrowseState::AddDisksToTree()
{
    for (const TDrive &d : DrivesSnapshot()) {
        if (d.DriveType == kNetworkDriveType)
            continue;
        const QString label = d.VolumeName.isEmpty() ? DriveTypeText(d.DriveType) : d.VolumeName;
        const QString root = d.DriveLetter + QStringLiteral(":\\");
        TSourceData data = TSourceTree::NewObject(label + QStringLiteral(" (") + d.DriveLetter + QStringLiteral(":)"),
                                                  root, otFolder, false);
        // Only a result of exactly 0 gives the node its expand flag; any other value leaves it
        // without one.
        data.IsHasChildren = IsFolderEmpty(root, isShowFiles_in, QString()) == 0;
        LocalTree.AddNode(TSourceTree::kNoNode, data);
    }
}

QStringList TBrowseState::NetworkDriveItems()
{
    QStringList items;
    // The UNC path must come last in the item, since NetBoxPickToPath keeps everything from the
    // first "\\" on.
    for (const TDrive &d : DrivesSnapshot())
        if (d.DriveType == kNetworkDriveType && !d.UNCPath.isEmpty())
            items << DriveTypeText(d.DriveType) + QStringLiteral(" (") + d.DriveLetter + QStringLiteral(":)   ") +
                         d.UNCPath;
    return items;
}

QString TBrowseState::NetBoxPickToPath(const QString &item)
{
    const qsizetype at = item.indexOf(QStringLiteral("\\\\"));
    // Text without "\\" comes back unchanged, so a path that is no list item passes through.
    return at < 0 ? item : item.mid(at);
}

void TBrowseState::TakeCredentials()
{
    ParseAccessParam(AccessParam_in, Login, Password);
}

QString TBrowseState::CheckedCountText(int count, const QString &okCaption, bool &bold)
{
    const QString counted = Format(Tr(QStringLiteral("[870]Выбрано объектов: %d")), count);
    // The flag also selects the text: a count of 0 gives the bare counter, while 3 adds the
    // confirmation hint.
    bold = count > 0;
    if (!bold)
        return counted;
    return counted + QStringLiteral(". ") +
           Format(Tr(QStringLiteral("[897]Для подтверждения выбора нажмите \"%s\".")), okCaption);
}

QString TBrowseState::packedCredentials() const
{
    return PackAccessParam(Login, Password);
}

bool TBrowseState::connectNetPath() const
{
    // The panel is switched on and off under the same condition, and goes off before the error box
    // can appear.
    if (!ExclusionMode())
        BusyPanelOn(QStringLiteral("  ") + Tr(QStringLiteral("[80]Пожалуйста, подождите ...")));
    TNetworkConnectThread thread(true, NetPath.trimmed(), packedCredentials(), false, false);
    thread.Resume();
    // ErrorText is read only after this wait; an empty text means the connection succeeded.
    WaitForNetworkConnectThread(thread);
    if (!ExclusionMode())
        BusyPanelOff();
    if (thread.ErrorText.isEmpty())
        return true;
    ErrorBox(Tr(QStringLiteral("[571]Ошибка")) + QStringLiteral(": ") + thread.ErrorText,
             Tr(QStringLiteral("[34]Внимание!")));
    return false;
}

int TBrowseState::existingKind(const QString &path) const
{
    platform::TMySearchRec rec;
    int code = 0;
    // Anything without the directory attribute counts as a file.
    if (platform::FindOwnEntry(path, rec, code))
        return (rec.Attr & platform::faDirectory) ? otFolder : otFile;
    ErrorBox(Format(Tr(QStringLiteral("[905]Объект \"%s\" недоступен или отсутствует.")), path) +
             QStringLiteral("\r\n") + Tr(QStringLiteral("[1016]Проверьте, правильно ли указан путь.")));
    return 0;
}

bool TBrowseState::OpenNetworkPath(int &topNode)
{
    // Set before the checks, so a caller that gets false still finds a defined node id.
    topNode = TSourceTree::kNoNode;
    QString path;
    int kind = 0;
    if (!CheckNetworkPath(path, kind))
        return false;
    topNode = FillNetworkTree(path, kind);
    return true;
}

bool TBrowseState::CheckNetworkPath(QString &path, int &kind)
{
    // The order matters: the syntax test avoids a connection attempt for unusable text, and the
    // lookup on disk comes after the connection because the share may not be reachable before it.
    const QString text = NetPath.trimmed();
    if (!IsUNCpath(text)) {
        ErrorBox(wrongUncText(text));
        return false;
    }
    if (!connectNetPath())
        return false;
    path = withoutTrailingBackslash(text);
    kind = existingKind(path);
    return kind != 0;
}

int TBrowseState::FillNetworkTree(const QString &path, int kind)
{
    // The tree shows one network path at a time, so the former nodes go first, and node ids kept
    // from before must not be used afterwards.
    NetworkTree.Clear();
    if (ExclusionMode()) {
        NetworkTree.FillTree(TSourceTree::kNoNode, path, isShowFiles_in);
        return TSourceTree::kNoNode;
    }
    TSourceData top = TSourceTree::NewObject(lastPathElement(path), path, quint8(kind), false);
    top.ObjectAccessParam = packedCredentials();
    // A folder opens at once; its listing decides its expand button.
    top.IsHasChildren = kind == otFolder;
    const int topNode = NetworkTree.AddNode(TSourceTree::kNoNode, top);
    // A file has nothing to open, so it is ticked at once and Confirm can return it when ticks are
    // in use.
    if (kind == otFile)
        NetworkTree.SetChecked(topNode, true);
    return topNode;
}

bool TBrowseState::checkStep(TSourceTree &tree, int focused)
{
    if (!CheckSupport_in)
        return true;
    // With no ticks the focused node becomes the choice. This runs before the exclusion test
    // below, so in exclusion mode a focused unticked node is enough to pass.
    if (tree.CheckedCount() == 0 && focused != TSourceTree::kNoNode && tree.CheckOf(focused) == TSourceTree::Check::Unchecked)
        tree.SetChecked(focused, true);
    // Outside exclusion mode an empty selection passes, and Confirm decides what to do with it.
    if (ExclusionMode() && tree.CheckedCount() == 0) {
        WarningBox(Format(Tr(QStringLiteral("[916]Необходимо отметить галочками папки и файлы, затем нажать \"%s\"")),
                          Tr(QStringLiteral("[810]OK"))));
        return false;
    }
    return true;
}

bool TBrowseState::acceptObjects(const TMassSourceData &objects)
{
    // All or nothing: the first bad path refuses the whole list and SourceDataMass_out keeps its
    // earlier content. An empty list passes and empties the output.
    for (const TSourceData &o : objects) {
        const QString problem = SourcePathSyntaxProblem(o.FullPath);
        if (!problem.isEmpty()) {
            WarningBox(Format(Tr(QStringLiteral("[906]Путь \"%s\" некорректен.")), o.FullPath) + QLatin1Char(' ') +
                       problem);
            return false;
        }
    }
    SourceDataMass_out = objects;
    return true;
}

bool TBrowseState::Confirm(int focused)
{
    TSourceTree &tree = NetworkPage ? NetworkTree : LocalTree;
    if (!checkStep(tree, focused))
        return false;
    TMassSourceData result;
    if (CheckSupport_in)
        result = tree.CheckedObjects();
    else if (focused != TSourceTree::kNoNode)
        result << tree.Data(focused);
    // The local page has no typed path to fall back on, so an empty result is accepted as it is.
    if (!NetworkPage)
        return acceptObjects(result);

    // Nothing was picked in the network tree, so the typed path is used. It goes through the same
    // steps as in CheckNetworkPath, but the sample text "\\Server\Share" is treated like an empty
    // box.
    if (result.isEmpty()) {
        const QString text = NetPath.trimmed();
        if (text.isEmpty() || text == QStringLiteral("\\\\Server\\Share")) {
            WarningBox(Tr(QStringLiteral("[958]Объект не выбран.")) + QStringLiteral("\r\n\r\n") + uncHintText());
            return false;
        }
        if (!IsUNCpath(text)) {
            WarningBox(wrongUncText(text));
            return false;
        }
        if (!connectNetPath())
            return false;
        const QString path = withoutTrailingBackslash(text);
        const int kind = existingKind(path);
        if (kind == 0)
            return false;
        TSourceData typed = TSourceTree::NewObject(QString(), path, quint8(kind), false);
        result << typed;
    }
    // Each object gets the credentials as they are now, replacing those its node received when the
    // tree was filled.
    for (TSourceData &o : result)
        o.ObjectAccessParam = packedCredentials();
    return acceptObjects(result);
}
