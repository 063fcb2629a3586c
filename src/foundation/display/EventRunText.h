#pragma once
#include <QString>

// The display of an event schedule entry: the text and, in brackets,
// whether it runs once a day or every time.
QString Add_OnlyOneTime(const QString &text, bool onceADay);
