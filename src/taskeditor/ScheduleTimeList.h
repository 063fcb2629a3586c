#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The state behind the dialog of one list of schedule entries
// (TScheduleTimeForm): the times of day of a time schedule or the events of
// an event schedule. The form shows Items and binds its buttons to these
// operations; tests drive it directly.

// One item of the list.
struct TTimeCode {
    quint8 EvType = 0;
    QString JSONValue_st; // the entry's JSON text, indent 4
    QString Caption;      // its display text (long form)
};

class TScheduleTimeList {
public:
    bool IsTime_in = true;
    QString JArray_in;
    QList<TTimeCode> Items;
    int Focused = -1; // index into Items, -1 none

    // Fills Items from JArray_in, sorted.
    void FormShow();
    // Caption of the dialog and title of the column.
    QString Caption() const;
    // The kinds the add menu offers, in menu order.
    QList<int> AddMenuKinds() const;
    // The caption of the add menu entry of a kind (also the shutdown entry, never offered).
    static QString KindCaption(int kind);

    bool CanDelete() const { return Focused >= 0; }
    bool CanEdit() const;

    // The entry dialog returned code for a new entry: an event replaces the
    // items of its kind, an equal text focuses the existing item. Focuses it.
    void AddEntry(const QString &code);
    // The entry dialog returned code for the focused item.
    void EditFocused(const QString &code);
    // Deletes the items at these indexes; nothing stays focused.
    void Delete(QList<int> rows);

    // The hint in place of an empty list, filled with the add button's caption.
    QString EmptyHint(const QString &addCaption) const;
    // The times of one day of the focused periodic item in the long time
    // format (".." twice after them without a window); empty for another kind.
    QStringList FocusedDetails() const;

    // The list as a JSON array text, empty for an empty list.
    QString JArray_out() const;

private:
    void sort();
};

// Sort order of the items: kind, then display text without regard to case.
bool TimeCodeLess(const TTimeCode &a, const TTimeCode &b);
