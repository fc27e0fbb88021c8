#!/usr/bin/python3
"""A stand-in for the desktop's settings portal on a session bus: it owns
org.freedesktop.portal.Desktop, answers Read of org.freedesktop.appearance color-scheme, and
announces a new scheme with SettingChanged. It prints "ready" once it owns the name; each line
on its standard input is a new scheme (0 no preference, 1 dark, 2 light), answered with "sent N"
once the signal is out. It ends when its input closes."""

import sys

from gi.repository import Gio, GLib

NAME = 'org.freedesktop.portal.Desktop'
PATH = '/org/freedesktop/portal/desktop'
INTERFACE = 'org.freedesktop.portal.Settings'
NODE = Gio.DBusNodeInfo.new_for_xml(f'''
<node>
  <interface name="{INTERFACE}">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
  </interface>
</node>''')


def main():
    scheme = [int(sys.argv[1]) if len(sys.argv) > 1 else 0]
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        space, key = parameters.unpack()
        if method == 'Read' and (space, key) == ('org.freedesktop.appearance', 'color-scheme'):
            # As the portal answers Read: the value inside one more variant.
            invocation.return_value(GLib.Variant('(v)', (GLib.Variant('v', GLib.Variant('u', scheme[0])),)))
        else:
            invocation.return_dbus_error('org.freedesktop.portal.Error.NotFound', 'Requested setting not found')

    bus.register_object(PATH, NODE.interfaces[0], on_call, None, None)

    def on_line(channel, condition):
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        scheme[0] = int(line)
        bus.emit_signal(None, PATH, INTERFACE, 'SettingChanged',
                        GLib.Variant('(ssv)', ('org.freedesktop.appearance', 'color-scheme', GLib.Variant('u', scheme[0]))))
        bus.flush_sync(None)
        print(f'sent {scheme[0]}', flush=True)
        return True

    def on_name(connection, name):
        print('ready', flush=True)
        GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_line)

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, on_name, lambda *_: loop.quit())
    loop.run()


if __name__ == '__main__':
    main()
