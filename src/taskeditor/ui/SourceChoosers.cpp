#include "taskeditor/ui/SourceChoosers.h"

#include "foundation/diagnostics/MessageBoxes.h"

namespace {

LocalSourceChooser &localChooser()
{
    static LocalSourceChooser chooser;
    return chooser;
}

RemoteSourceChooser &remoteChooser()
{
    static RemoteSourceChooser chooser;
    return chooser;
}

// The program's choosers are the browse windows; until they are linked in, nothing can be chosen.
bool noChooser()
{
    ErrorBox(QStringLiteral("The chooser is not available."));
    return false;
}

} // namespace

bool ChooseLocalSources(QWidget *parent, const TLocalChooserRequest &request, TMassSourceData &picked)
{
    picked.clear();
    if (localChooser())
        return localChooser()(parent, request, picked);
    return noChooser();
}

bool ChooseRemoteSources(QWidget *parent, const TRemoteChooserRequest &request, TMassSourceData &picked)
{
    picked.clear();
    if (remoteChooser())
        return remoteChooser()(parent, request, picked);
    return noChooser();
}

void SetLocalSourceChooser(LocalSourceChooser chooser) { localChooser() = std::move(chooser); }
void SetRemoteSourceChooser(RemoteSourceChooser chooser) { remoteChooser() = std::move(chooser); }
