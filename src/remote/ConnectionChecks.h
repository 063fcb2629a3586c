#pragma once
#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>

#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/text/DateTime.h"
#include "remote/TimeDifferenceChoice.h"

// What the connection dialogs of the remote kinds share below their widgets:
// the outcome of a field check, the box an action ends with, the common
// texts of tests, and the automatic measurement of the server's time
// difference.

// The first failed check of a dialog: the warning and the field to focus
// (a value of the dialog's own field list); an empty message passed.
struct TFieldCheck {
    QString Message;
    int Field = 0;
    bool Passed() const { return Message.isEmpty(); }
};

// The box an action (test, measurement, token check) ends with; none when
// the text is empty.
struct TDialogBox {
    BoxKind Kind = BoxKind::Info;
    QString Text;
};

// "[828]" with the label's caption.
QString FieldNotFilledText(const QString &caption);
// An address as IsValidServerName judges it: invalid "[879]", blank the field-empty message.
QString CheckServerAddress(const QString &address, const QString &caption);
// A typed address without one trailing "/" and the first of the schemes it begins with (any case), trimmed.
QString BareServerAddress(const QString &typed, std::initializer_list<const char *> schemes);
// A port or other whole number: empty the field-empty message, no integer "[567]".
QString CheckIntegerField(const QString &text, const QString &caption);
// The time-out box's value for a stored text: the number when it is one
// (kept within 1-500), else 60.
int StoredTimeout(const QString &stored);
// The first of the typed fields that holds "#" or a line break, which an
// access string cannot carry; 0 when none.
int FieldWithBreak(std::initializer_list<std::pair<int, QString>> fields);

// "[658]" without its " \"%s\"" (after translation) filled with the kind.
QString ConnectionFailedText(const QString &kind);
// "[658]" filled with the kind and the address.
QString ConnectionFailedAtText(const QString &kind, const QString &address);
// "[716] - OK" + CR LF + "[485]" with the kind.
QString ConnectionOkText(const QString &kind);
// "[309]" with the address + " ..".
QString ConnectingText(const QString &address);
// ", HostFileName=" + the remote name in double quotes.
QString HostFileNameText(const QString &remote);

// What the automatic measurement does on one server; every step gives an
// error text, empty on success.
// Each step's text is the whole error box.
struct TDifferenceProbe {
    QString TempFolder; // host path of the local test file's folder
    std::function<QString()> Connect;
    std::function<QString(const QString &remote, bool &exists)> Exists;
    std::function<QString(const QString &local, const QString &remote)> Upload;
    std::function<QString(const QString &remote, TDateTime &modified)> Modified;
    std::function<QString(const QString &remote)> Remove;
};

// The outcome: the frame's new state, or the error box to show.
struct TDifferenceOutcome {
    bool Measured = false;
    TTimeDifferenceChoice Choice;
    TDialogBox Box;
};

// Connects, writes a one-line local file into the temporary folder, uploads
// it under a name not present in the server's root ("/test-<random>.tst"),
// reads its time there, deletes it and compares that time with the local
// time of the upload. A file of the user is never overwritten or deleted.
TDifferenceOutcome MeasureTimeDifference(const TDifferenceProbe &probe);

// The program's temporary folder as a host path (the parameter
// "TempFolder", else the installation's fallback folder).
QString MeasurementTempFolder();

// Stores a connection row (SaveConnection with its description); the
// reference, or empty with error set when none came back.
QString SavedConnectionReference(int kind, const QString &reference, const QString &access, const QString &description,
                                 QString &error);
