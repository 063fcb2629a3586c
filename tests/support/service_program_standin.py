#!/usr/bin/python3
"""A stand-in of the background service program for the service manager's tests.

"/install" writes the unit file VarnokBackupSummit.service into the folder of
VARNOK_TEST_UNIT_FOLDER (after a short pause, so that a caller that does not
wait would miss it) and has the manager reload; "/uninstall" removes the unit
file and its drop-in folder and has the manager reload.
"""
import os
import shutil
import sys
import time

import dbus

UNIT = 'VarnokBackupSummit.service'


def reload_manager():
    bus = dbus.bus.BusConnection(os.environ['DBUS_SYSTEM_BUS_ADDRESS'])
    bus.call_blocking('org.freedesktop.systemd1', '/org/freedesktop/systemd1', 'org.freedesktop.systemd1.Manager',
                      'Reload', '', [])


def main():
    folder = os.environ['VARNOK_TEST_UNIT_FOLDER']
    path = os.path.join(folder, UNIT)
    if sys.argv[1:] == ['/install']:
        time.sleep(0.5)
        with open(path, 'w') as f:
            f.write('[Unit]\nDescription=Varnok Backup Summit\n\n[Service]\nExecStart=/bin/true\n')
    elif sys.argv[1:] == ['/uninstall']:
        if os.path.exists(path):
            os.remove(path)
        shutil.rmtree(path + '.d', ignore_errors=True)
    else:
        sys.exit(2)
    reload_manager()


if __name__ == '__main__':
    main()
