#pragma once
#include <QString>

// Copies a catalogue chosen by the user over the program's catalogue
// WorkPath + "VarnokBackup.tid": under a temporary name first, readable by
// its owner only, and put in place only when every byte is written. Traces
// both paths and the success. Returns the error text for the box (empty on
// success): the numbered copy error with the folder, then the system's text.
QString ImportSettingsFile(const QString &source);
