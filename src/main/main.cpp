/*
 * Passes the command line to RunEntryRoutine and returns its exit code.
 */
#include "main/StartUp.h"

int main(int argc, char **argv) { return RunEntryRoutine(argc, argv); }
