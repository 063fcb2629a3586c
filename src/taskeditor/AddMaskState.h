#pragma once
#include <QString>
#include <QStringList>

// The state behind the dialog that adds one mask or regular expression
// (TAddMaskForm), to a mask list or as an exclusion. The form shows the
// texts and heights given here and hands the typed text to Confirm.
class TAddMaskState {
public:
    // Heights at 96 DPI of the mask and the regular-expression page, and
    // what an exclusion entry adds to both (the subject line).
    static constexpr int kMaskHeight = 340;
    static constexpr int kRegExHeight = 670;
    static constexpr int kExclusionExtra = 16;

    QStringList Masks_in; // the lines there already (duplicates are refused)
    bool IsNET_in = false;
    bool IsCalledForSubfolders_in = false;
    bool IsMask = true; // the mask page is chosen, else the regular-expression page
    int MaskFormHeight = kMaskHeight;
    int RegExFormHeight = kRegExHeight;

    void Init(const QStringList &masks, bool isCalledForSubfolders, bool isNET, bool isMaskByDefault);

    QString Caption() const;
    QString Subject() const; // the line above the edit for the chosen page
    QString Tip() const;     // special characters of the chosen page
    int FormHeight() const { return IsMask ? MaskFormHeight : RegExFormHeight; }

    enum class Outcome { Accepted, Cancelled, Refused };
    // The typed text at OK: Accepted with the entry to add, Cancelled for
    // an empty text or "*.*", Refused (a warning was shown) otherwise.
    Outcome Confirm(const QString &typed, QString &entry) const;
};

// An error text of the regular-expression engine for "<" + expression +
// ">" compiled as the scanners do (case ignored); empty when it compiles.
QString RegExCompileError(const QString &bracketed);
