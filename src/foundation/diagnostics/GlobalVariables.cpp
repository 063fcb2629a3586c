/*
 * Defines the single GV object that the header declares extern.
 */
#include "foundation/diagnostics/GlobalVariables.h"

TGlobalVariables GV;
