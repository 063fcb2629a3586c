#pragma once
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The edit dialogs of saved connections, looked up by connection kind
// (ConnectionKind of foundation/stored/StoredTexts.h), so that the lists of
// saved connections open the dialog of a row's kind without linking every
// dialog. The SMTP dialog is registered from the start; the dialogs of the
// remote kinds are registered by their library at program start.

// One call of a connection dialog.
struct ConnectionDialogCall {
    int kind = 0;             // the row's kind; one opener may serve several kinds
    QString reference;        // "@" + id + ";" of the row to edit; empty for a new one
    QString note;             // shown above the fields (the where-used warning); may be empty
    QWidget *parent = nullptr;
};

// Shows the dialog modally. OK: the reference of the stored row; Cancel:
// nothing (and nothing was stored).
using ConnectionDialogOpener = std::function<std::optional<QString>(const ConnectionDialogCall &call)>;

// Puts in the opener of a kind (an empty one removes it) and gives back the
// one it replaces, so that a caller (a test) can put that back.
ConnectionDialogOpener RegisterConnectionDialog(int kind, ConnectionDialogOpener opener);
bool HasConnectionDialog(int kind);
// Opens the dialog of call.kind; nothing when no dialog is registered for it.
std::optional<QString> OpenConnectionDialog(const ConnectionDialogCall &call);
