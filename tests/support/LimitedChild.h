#pragma once
// Runs a piece of a test in a child process whose files cannot grow past a
// limit: a write across it fails with "File too large" (SIGXFSZ is ignored),
// as on a disk that fills up, without touching the test process.
#include <QString>
#include <functional>

// The text body returned in the child; "child: ..." when the child did not
// end normally. The child ends with _exit: no destructor of the parent's
// objects (temporary folders) runs in it. Expectations go into the text:
// a failed gtest assertion in the child does not reach the parent.
QString RunWithFileSizeLimit(qint64 limit, const std::function<QString()> &body);
