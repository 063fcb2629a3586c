#pragma once
#include <QString>
#include <QStringList>

// The state behind the mask frame (TMaskFrame): which files of a source a
// backup takes by name, as a choice (all, only the listed, all but the
// listed) and a memo of masks and regular expressions, one a line, or the
// program-wide "GlobalMasks". The form binds its widgets to the fields.
class TMaskFrameState {
public:
    enum Choice { mcAll, mcOnly, mcExcept };

    Choice MaskChoice = mcAll;
    QStringList Memo;
    bool UseGlobal = false;
    // The frame sits in the global masks editor: no global-masks box there.
    bool InGlobalEditor = false;

    // Shows a masks text: "-:" + list all but these, another text only
    // these, empty all files. An empty memo gets the line "*.*".
    void SetMasksControls(const QString &masks, bool isGlobalMasks);
    // The current "GlobalMasks" shown with the global flag given.
    void ReloadFromGlobal(bool isGlobalMasks);

    // The memo and the add buttons are usable.
    bool ListEnabled() const { return MaskChoice != mcAll && !UseGlobal; }
    bool ChoiceEnabled() const { return !UseGlobal; }

    // Drops the "*.*" and blank lines; a list choice left without lines
    // falls back to all files. A line that cannot be stored as a mask is
    // refused with a warning naming it (false; the memo is left as typed).
    bool CheckMasks();
    // Empty for all files; else "-:" for all-except and the lines joined by ";".
    QString GetOutputMasks() const;
    // A line from the add dialog; a memo holding only "*.*" is cleared first.
    void AppendEntry(const QString &entry);
};

// "[37]" for the text, a line break and "[1036]": a mask or expression
// that a filter cannot hold.
QString InvalidMaskText(const QString &text);

// OK of the global masks editor: the frame's masks checked, then stored as
// "GlobalMasks" in memory and in the catalogue, or the parameter deleted
// when the list is empty. False (a warning was shown) when refused.
bool StoreGlobalMasks(TMaskFrameState &frame);
