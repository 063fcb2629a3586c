#pragma once

// The program Updater: a second start brings the running window to the
// front and ends; otherwise the window runs until it is closed. Exit code 0.
int RunUpdater(int argc, char **argv);
