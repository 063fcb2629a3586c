#!/usr/bin/python3
"""A stand-in of systemd's manager on the bus that DBUS_SYSTEM_BUS_ADDRESS names.

Usage: systemd_standin.py <unit folder>

Units are read from the folder (unit file plus "<unit>.d/*.conf" drop-ins) at
start and on Reload. Start and stop pass through "activating" and
"deactivating". The test steers it through the interface org.varnok.Test on
/org/varnok/Test: SetFailStart(b) lets the next starts end in "failed",
SetStopHangs(b) keeps a stop in "deactivating", SetRefuseExceptSvcwarden(b)
refuses changes with AccessDenied unless the caller's program is named
Svcwarden, SetTransitionMs(u) sets the pause of a state change, Calls() gives
the changing calls so far ("<method> <unit> <caller program>"). Prints READY
on stdout once the name is taken.
"""
import configparser
import glob
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = 'org.freedesktop.systemd1.Manager'
UNIT = 'org.freedesktop.systemd1.Unit'
SERVICE = 'org.freedesktop.systemd1.Service'
PROPS = 'org.freedesktop.DBus.Properties'
TEST = 'org.varnok.Test'
ROOT = '/org/freedesktop/systemd1'


class Refused(dbus.DBusException):
    _dbus_error_name = 'org.freedesktop.DBus.Error.AccessDenied'


class NoSuchUnit(dbus.DBusException):
    _dbus_error_name = 'org.freedesktop.systemd1.NoSuchUnit'


class OnlyByDependency(dbus.DBusException):
    _dbus_error_name = 'org.freedesktop.systemd1.OnlyByDependency'


def escape(name):
    return ''.join(c if c.isalnum() else '_%02x' % ord(c) for c in name)


def read_unit(folder, name):
    """The unit's settings, or None when it has no file."""
    path = os.path.join(folder, name)
    if not os.path.isfile(path):
        return None
    files = [path] + sorted(glob.glob(os.path.join(folder, name + '.d', '*.conf')))
    values = {'Description': name, 'User': '', 'RefuseManualStart': 'no'}
    for f in files:
        parser = configparser.ConfigParser(strict=False, interpolation=None)
        parser.optionxform = str
        parser.read(f)
        for section in parser.sections():
            for key, value in parser.items(section):
                values[key] = value
    return values


class Unit(dbus.service.Object):
    def __init__(self, manager, name):
        self.manager = manager
        self.name = name
        self.path = ROOT + '/unit/' + escape(name)
        self.active = 'inactive'
        self.config = None
        dbus.service.Object.__init__(self, manager.bus, self.path)

    def props(self):
        c = self.config
        return {
            UNIT: {
                'LoadState': dbus.String('loaded' if c else 'not-found'),
                'ActiveState': dbus.String(self.active),
                'Description': dbus.String(c['Description'] if c else self.name),
                'UnitFileState': dbus.String(('enabled' if self.name in self.manager.enabled else 'disabled') if c else ''),
                'RefuseManualStart': dbus.Boolean(bool(c) and c['RefuseManualStart'].lower() in ('yes', 'true', '1', 'on')),
            },
            SERVICE: {'User': dbus.String(c['User'] if c else '')},
        }

    @dbus.service.method(PROPS, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        props = self.props().get(interface, {})
        if name not in props:
            raise dbus.DBusException('no property ' + name, name='org.freedesktop.DBus.Error.UnknownProperty')
        return props[name]

    @dbus.service.method(PROPS, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):
        return self.props().get(interface, {})


class Manager(dbus.service.Object):
    def __init__(self, bus, folder):
        self.bus = bus
        self.folder = folder
        self.units = {}
        self.enabled = set()
        self.fail_start = False
        self.stop_hangs = False
        self.refuse = False
        self.transition_ms = 200
        self.calls = []
        dbus.service.Object.__init__(self, bus, ROOT)
        self.reload()

    def unit(self, name):
        if name not in self.units:
            self.units[name] = Unit(self, name)
            self.units[name].config = read_unit(self.folder, name)
        return self.units[name]

    def reload(self):
        for u in self.units.values():
            u.config = read_unit(self.folder, u.name)
        for path in glob.glob(os.path.join(self.folder, '*.service')):
            self.unit(os.path.basename(path))

    def caller(self, sender):
        pid = self.bus.call_blocking('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                                     'GetConnectionUnixProcessID', 's', [sender])
        try:
            return os.path.basename(os.readlink('/proc/%d/exe' % pid))
        except OSError:
            return '?'

    def change(self, method, name, sender):
        program = self.caller(sender)
        self.calls.append('%s %s %s' % (method, name, program))
        if self.refuse and program != 'Svcwarden':
            raise Refused('Access denied by the stand-in')

    def later(self, unit, state):
        def run():
            unit.active = state
            return False
        GLib.timeout_add(self.transition_ms, run)

    @dbus.service.method(MANAGER, in_signature='s', out_signature='o')
    def LoadUnit(self, name):
        return dbus.ObjectPath(self.unit(name).path)

    @dbus.service.method(MANAGER, in_signature='ss', out_signature='o', sender_keyword='sender')
    def StartUnit(self, name, mode, sender=None):
        self.change('StartUnit', name, sender)
        u = self.unit(name)
        if not u.config:
            raise NoSuchUnit('Unit %s not found.' % name)
        if u.props()[UNIT]['RefuseManualStart']:
            raise OnlyByDependency('Operation refused, unit may be requested by dependency only.')
        if u.active != 'active':
            u.active = 'activating'
            self.later(u, 'failed' if self.fail_start else 'active')
        return dbus.ObjectPath(ROOT + '/job/1')

    @dbus.service.method(MANAGER, in_signature='ss', out_signature='o', sender_keyword='sender')
    def StopUnit(self, name, mode, sender=None):
        self.change('StopUnit', name, sender)
        u = self.unit(name)
        if not u.config:
            raise NoSuchUnit('Unit %s not found.' % name)
        if u.active in ('active', 'activating'):
            u.active = 'deactivating'
            if not self.stop_hangs:
                self.later(u, 'inactive')
        return dbus.ObjectPath(ROOT + '/job/2')

    @dbus.service.method(MANAGER, in_signature='asbb', out_signature='ba(sss)', sender_keyword='sender')
    def EnableUnitFiles(self, names, runtime, force, sender=None):
        for n in names:
            self.change('EnableUnitFiles', n, sender)
            self.enabled.add(str(n))
        return False, dbus.Array([], signature='(sss)')

    @dbus.service.method(MANAGER, in_signature='asb', out_signature='a(sss)', sender_keyword='sender')
    def DisableUnitFiles(self, names, runtime, sender=None):
        for n in names:
            self.change('DisableUnitFiles', n, sender)
            self.enabled.discard(str(n))
        return dbus.Array([], signature='(sss)')

    @dbus.service.method(MANAGER, in_signature='', out_signature='', sender_keyword='sender')
    def Reload(self, sender=None):
        self.change('Reload', '-', sender)
        self.reload()


class Control(dbus.service.Object):
    def __init__(self, bus, manager):
        self.m = manager
        dbus.service.Object.__init__(self, bus, '/org/varnok/Test')

    @dbus.service.method(TEST, in_signature='b')
    def SetFailStart(self, on):
        self.m.fail_start = bool(on)

    @dbus.service.method(TEST, in_signature='b')
    def SetStopHangs(self, on):
        self.m.stop_hangs = bool(on)

    @dbus.service.method(TEST, in_signature='b')
    def SetRefuseExceptSvcwarden(self, on):
        self.m.refuse = bool(on)

    @dbus.service.method(TEST, in_signature='u')
    def SetTransitionMs(self, ms):
        self.m.transition_ms = int(ms)

    @dbus.service.method(TEST, in_signature='ss')
    def SetActiveState(self, name, state):
        self.m.unit(name).active = str(state)

    @dbus.service.method(TEST, in_signature='', out_signature='as')
    def Calls(self):
        return self.m.calls


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(os.environ['DBUS_SYSTEM_BUS_ADDRESS'])
    manager = Manager(bus, sys.argv[1])
    Control(bus, manager)
    name = dbus.service.BusName('org.freedesktop.systemd1', bus)
    print('READY', flush=True)
    GLib.MainLoop().run()
    del name


if __name__ == '__main__':
    main()
