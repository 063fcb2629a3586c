#pragma once
#include "foundation/stored/StoredTexts.h"
#include "taskeditor/FileFiltersState.h"

#include <QString>
#include <QStringList>

// The widget-free rules of the two dialogs that edit one source object
// (TObjectPropertiesForm for a local or network folder or file,
// TNetObjectPropertiesForm for one on a remote connection): the path
// checks at OK, the titles, the level choice and the parameter panel.
namespace ObjectProperties {

// Remote objects 3 and 4 (links) behave as folders and files.
inline bool IsFileObject(int objectType) { return objectType == otFile || objectType == otFileLink; }

// Where the level choice starts: the last item for the whole path, else
// the item of the level; a level the box no longer offers falls back to
// item 1 when the box has at least three items, else to item 0.
int LevelIndexFor(int destPathLevel, int itemCount);
// The level an item stands for: the last item is the whole path.
int LevelFromIndex(int index, int itemCount);

// A typed local path loses every "/".
QString WithoutForwardSlashes(const QString &text);
// The credential group applies: the path (trimmed, one trailing "\" off) is UNC.
bool ShowsCredentials(const QString &path);
// The parameter panel's height at 96 DPI: with the credential group, with
// the volume frame, else.
int ParamPanelHeight(bool credentials, bool volumeFrame);

// The blue title: the folder or file text with the path's last element;
// an empty element drops the blank and the empty quotes.
QString Title(const QString &path, bool isFile, bool isNET);
// The title of the chooser that picks the path again.
QString BrowseTitle(const QString &path, bool isFile, bool isNET);

// The path holds a regular expression or a mask: the sub-folder choices
// other than all are not offered.
bool PathHasPattern(const QString &path, bool isNET);

// The path as OK stores it (trimmed; no trailing separator but a drive
// root's) and whether it is acceptable; a refusal shows a warning.
// editable: the path was typed, so it is checked.
bool CheckPathForOK(const QString &typed, bool isNET, bool editable, const QString &pathCaption, QString &path);

// What the dialog holds at OK besides the filter.
struct TObjectInput {
    QString Path;
    QString PathCaption; // the path label's caption, for the empty-field warning
    bool PathEditable = true;
    bool Credentials = false; // the credential group is shown (local only)
    QString Login;
    QString Password;
    int LevelIndex = 0;
    int LevelCount = 0;
};

enum class Refusal { None, Path, Filter };
// OK of either dialog: sd_out built from sd_in, the input and the filter
// (the icon is left to the form). Refused with a warning shown: the path
// (focus it) or the filter (bring up the page in tab). A local OK proposes
// the excluded attributes to the next new source ("OfferExcludedAttr", kept
// in the catalogue).
Refusal Confirm(const TSourceData &sd_in, const TObjectInput &input, bool isNET, TFileFiltersState &filters,
                TSourceData &sd_out, TFileFiltersState::Tab &tab);

} // namespace ObjectProperties
