#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Line edits of the shared buffers (see SharedBuffers.h). Each holds its
// buffer's lock from reading to writing back, so lines written by worker
// threads and the main thread at the same time are not lost. Between this
// program and the service there is no lock: the later writer wins.

// Replaces line n of the status buffer when the buffer holds at least 26
// lines and line n exists; otherwise writes nothing. Line breaks in the
// text become blanks. Never raises: errors are traced.
void SetBSThreadLine(int n, const QString &text);
// The same, written only when condition(lines) holds for the lines read
// under the lock just before; true when the line was written.
bool SetBSThreadLineWhen(int n, const QString &text, const std::function<bool(const QStringList &)> &condition);

// Takes the orders: under the buffer's lock reads the text and, when it
// is not empty, reads it again right before emptying the buffer, so that
// an order appended in between is taken too. (The service does not take
// this lock: an order it writes between that last read and the emptying
// is still lost.) Raises QKError when the buffer cannot be read or emptied.
QString TakeOrders();
// Called between the first read and the re-read of TakeOrders; tests use it.
void SetTakeOrdersHook(std::function<void()> hook);

// Appends the line order + "#task_id=" + id + "#TimeLimit=" + (now + 6 s)
// to the orders buffer, emptying it first when it holds more than 100
// lines. Nothing when the buffer is not open. Never raises: errors are traced.
void AddPoruchenie(const QString &order, qint64 taskId);
// The order line's time limit written for a moment (day number, general
// form, the user's decimal separator).
QString OrderTimeLimitText(double moment);

// The value of the shared variable: the rest of the first line that
// starts with name + "="; empty when none or when the buffer is not open.
// Raises QKError when the buffer cannot be read.
QString GetGlobalVar(const QString &name);
// Replaces the first line that starts with name + "=" or appends one;
// line breaks in the value become blanks. Errors are ignored.
void SetGlobalVar(const QString &name, const QString &value);
