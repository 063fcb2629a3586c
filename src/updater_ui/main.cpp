/*
 * Passes the command line to RunUpdater and returns its exit code.
 */
#include "updater_ui/UpdaterStart.h"

int main(int argc, char **argv) { return RunUpdater(argc, argv); }
