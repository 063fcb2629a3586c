#pragma once
#include "foundation/stored/StoredTexts.h"
#include "taskeditor/SourceTree.h"

#include <QString>
#include <QStringList>

// The state behind the source chooser (TBrowseForm): the local tree of
// disks, the network page's path and credentials with its tree, and what
// OK returns. The form shows the trees and binds its edits to the fields.
class TBrowseState {
public:
    QString selectedPath_in;
    QString RootFolder_in; // set: exclusion mode, only the tree under this root
    bool isShowFiles_in = false;
    bool CheckSupport_in = false;
    QString AccessParam_in;
    TMassSourceData SourceDataMass_out;

    TSourceTree LocalTree;
    TSourceTree NetworkTree;
    bool NetworkPage = false;
    QString NetPath; // the network path box
    QString Login;
    QString Password;

    bool ExclusionMode() const { return !RootFolder_in.isEmpty(); }

    // One node per drive of the drive list except network drives; the
    // expand flag from whether the root holds anything.
    void AddDisksToTree();
    // The network path box's list: each network drive with a UNC path.
    static QStringList NetworkDriveItems();
    // A picked list item cut to its UNC path (all before the first "\\" goes).
    static QString NetBoxPickToPath(const QString &item);
    // The login and password of AccessParam_in into the credential fields.
    void TakeCredentials();

    // The counter line of a tree: the "selected objects" text, with the
    // confirmation hint (bold) when anything is checked.
    static QString CheckedCountText(int count, const QString &okCaption, bool &bold);

    // Connects the typed UNC path and puts it as the top node into the
    // network tree (in exclusion mode lists it). False (a box was shown) when
    // the path is not UNC, cannot be connected or does not exist. Returns
    // the top node's id in topNode (kNoNode in exclusion mode).
    bool OpenNetworkPath(int &topNode);
    // OpenNetworkPath in two steps, so that a window can announce the new
    // tree around the second: the checks, which may show boxes, giving the
    // path and its kind (1 folder, 2 file); then the tree, without boxes.
    bool CheckNetworkPath(QString &path, int &kind);
    int FillNetworkTree(const QString &path, int kind);

    // OK on the visible page; focused is the tree's focused node or kNoNode.
    // May check the focused node. False (a box was shown) when refused.
    bool Confirm(int focused);

private:
    QString packedCredentials() const;
    // Connects NetPath (busy panel outside exclusion mode); false after an error box.
    bool connectNetPath() const;
    // 1 folder, 2 file, 0 missing (the "not available" box shown).
    int existingKind(const QString &path) const;
    bool checkStep(TSourceTree &tree, int focused);
    bool acceptObjects(const TMassSourceData &objects);
};
