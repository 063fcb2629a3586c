#include "foundation/diagnostics/VersionBlock.h"
#include "foundation/diagnostics/Version.h"

// The version block that GetVersionInfo reads from a program file: the
// marker "\1VarnokVersionBlock\1", "Name=value" lines, and "\2".
extern "C" __attribute__((used)) const char varnok_version_block[] =
    "\x01VarnokVersionBlock\x01"
    "ProductName=" VARNOK_PRODUCT_NAME "\n"
    "ProductVersion=" VARNOK_PRODUCT_VERSION "\n"
    "\x02";

const char *ProgramVersionBlock() { return varnok_version_block; }
