/*
 * Passes busy-panel calls on to one installed handler. Its three functions are tested separately,
 * so a handler may leave some unset; installing another replaces all three.
 */
#include "foundation/diagnostics/BusyPanel.h"

namespace {

BusyPanelHandler &busyHandler()
{
    static BusyPanelHandler h;
    return h;
}

} // namespace

void SetBusyPanelHandler(BusyPanelHandler handler) { busyHandler() = std::move(handler); }

void BusyPanelOn(const QString &caption, bool animate)
{
    if (busyHandler().on)
        busyHandler().on(animate, caption);
}

void BusyPanelFooter(const QString &text)
{
    if (busyHandler().footer)
        busyHandler().footer(text);
}

void BusyPanelOff()
{
    if (busyHandler().off)
        busyHandler().off();
}
