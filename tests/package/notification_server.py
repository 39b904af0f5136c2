#!/usr/bin/python3
"""A desktop's notification service on the session bus of DBUS_SESSION_BUS_ADDRESS: owns
org.freedesktop.Notifications, answers Notify like a desktop does and writes each notice it
gets to the file named on the command line, one JSON object a line. Prints "ready" once the
name is owned."""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>
"""

log_path = sys.argv[1]
loop = GLib.MainLoop()
count = 0


def on_call(connection, sender, path, interface, method, params, invocation):
    global count
    if method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps({"app": app, "icon": icon, "summary": summary, "body": body,
                                  "timeout": timeout, "actions": actions},
                                 ensure_ascii=False) + "\n")
        count += 1
        invocation.return_value(GLib.Variant("(u)", (count,)))
    else:
        invocation.return_value(GLib.Variant("(ssss)", ("test", "ovr", "1", "1.2")))


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call)


def on_name(connection, name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *a: loop.quit())
loop.run()
