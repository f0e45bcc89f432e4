"""A system bus of a test's own for the real program: a dbus-daemon on a socket in the test's
directory, and python3-dbusmock's timedated on it, whose SetTime a test may replace."""

import os
import subprocess
import sys

from real_program import Failure, end_server, expect, wait_for

BUS_NAME = "org.freedesktop.timedate1"
BUS_PATH = "/org/freedesktop/timedate1"

# A bus of the test's: any client may own and call anything, nothing is started on demand, so
# a name nobody owns is ServiceUnknown.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def bus_python():
    """An interpreter that has dbusmock: this one, or Debian's where this is another."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if subprocess.run([candidate, "-c", "import dbusmock"], capture_output=True).returncode == 0:
            return candidate
    raise Failure("no Python with dbusmock (Debian package python3-dbusmock)")


class PrivateBus:
    """A dbus-daemon of the test's on a socket in its directory; its address."""

    def __init__(self, directory):
        self.directory = directory

    def __enter__(self):
        socket = os.path.join(self.directory, "system_bus_socket")
        config = os.path.join(self.directory, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(socket=socket))
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config,
             "--print-address=1"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.daemon.stdout.readline().decode().strip()
        if not line:
            self.__exit__()
            raise Failure("dbus-daemon did not start: " + self.daemon.stderr.read().decode())
        self.address = "unix:path=" + socket
        return self

    def __exit__(self, *exception):
        end_server(self.daemon)


class MockTimedated:
    """python3-dbusmock's timedated on the bus, SetTime's code replaced when given; its log
    holds every call."""

    def __init__(self, python, address, directory, code):
        self.python, self.address, self.code = python, address, code
        self.log = os.path.join(directory, "timedated.log")

    def call(self, script):
        environment = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address)
        return subprocess.run([self.python, "-c", script], env=environment, capture_output=True,
                              text=True, timeout=20)

    def __enter__(self):
        environment = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address)
        self.process = subprocess.Popen(
            [self.python, "-m", "dbusmock", "--system", "-t", "timedated", "-l", self.log],
            env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        owned = "import dbus; print(dbus.SystemBus().name_has_owner({!r}))".format(BUS_NAME)
        try:
            wait_for("the mock timedated on the bus",
                     lambda: self.process.poll() is None and
                     self.call(owned).stdout.strip() == "True", 20)
            if self.code is not None:
                replaced = self.call(
                    "import dbus; dbus.SystemBus().get_object({!r}, {!r}).AddMethod("
                    "{!r}, 'SetTime', 'xbb', '', {!r}, dbus_interface='org.freedesktop.DBus.Mock')"
                    .format(BUS_NAME, BUS_PATH, BUS_NAME, self.code))
                expect(replaced.returncode == 0, "AddMethod: " + replaced.stderr)
        except Failure:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exception):
        end_server(self.process)

    def set_time_calls(self):
        """Each SetTime call: (the time it came, its microseconds, relative, interactive)."""
        if not os.path.exists(self.log):
            return []
        calls = []
        with open(self.log) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 5 and parts[1] == "SetTime" and parts[2].lstrip("-").isdigit():
                    calls.append((float(parts[0]), int(parts[2]), parts[3], parts[4]))
        return calls
