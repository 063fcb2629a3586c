#pragma once

// The entry routine of the main program: fills the global record, takes the
// single-instance lock or hands the command line to the running instance,
// checks the side files, creates the main window and runs the message
// loop. Always returns the exit code 0.
int RunEntryRoutine(int argc, char **argv);

// The data module's hook before a critical-error report: the main window's
// one-time clean-up (nothing without a main window).
void MainFormCleanUp();
