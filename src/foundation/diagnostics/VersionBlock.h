#pragma once

// Makes sure the program file carries its version block (the block is
// kept by the linker only when something refers to it).
const char *ProgramVersionBlock();
