// Compiles the shared precompiled header of the tree's libraries.
