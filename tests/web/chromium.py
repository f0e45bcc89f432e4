"""Headless Chromium driven over the DevTools protocol through a pipe (fds 3 and 4).

The messages are JSON texts, each ended by a NUL byte; no websocket and no library is needed.
"""

import base64
import json
import os
import select
import shutil
import subprocess
import tempfile
import time


class BrowserError(Exception):
    pass


def chromium_path():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    """One headless Chromium with a fresh profile; closes with its `with` block."""

    def __init__(self, width=1280, height=960, zone=None, touch=False, scale=1):
        """zone: the visitor's time zone (the browser's TZ); touch: a phone's screen without a
        keyboard, touch input only; scale: device pixels a CSS pixel."""
        self.size = (width, height)
        self.touch = touch
        self.scale = scale
        self.profile = tempfile.TemporaryDirectory(prefix="stundenring-chromium-")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        arguments = [chromium_path(), "--headless", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-default-apps", "--mute-audio",
                     "--remote-debugging-pipe", "--user-data-dir=" + self.profile.name,
                     "--window-size={},{}".format(width, height)]
        if os.geteuid() == 0:
            arguments.append("--no-sandbox")  # the sandbox refuses to run as root

        def pipes_at_3_and_4():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        environment = dict(os.environ)
        if zone:
            environment["TZ"] = zone
        self.process = subprocess.Popen(arguments + ["about:blank"], stdin=subprocess.DEVNULL,
                                        env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        preexec_fn=pipes_at_3_and_4, pass_fds=(3, 4))
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._buffer = b""
        self._next_id = 0
        self.events = []  # (session, method, params) in the order they came

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def close(self):
        if self.process.poll() is None:
            try:
                self.call("Browser.close", timeout=10)
            except BrowserError:
                pass
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        self.profile.cleanup()

    def _send(self, message):
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self._to_browser, data):]

    def _receive(self, deadline):
        while b"\0" not in self._buffer:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise BrowserError("no answer from the browser in time")
            ready, _, _ = select.select([self._from_browser], [], [], remaining)
            if ready:
                chunk = os.read(self._from_browser, 1 << 20)
                if not chunk:
                    raise BrowserError("the browser went away")
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None, timeout=30):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self._send(message)
        deadline = time.monotonic() + timeout
        while True:
            answer = self._receive(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise BrowserError("{}: {}".format(method, answer["error"]))
                return answer.get("result", {})
            if "method" in answer:
                self.events.append((answer.get("sessionId"), answer["method"],
                                    answer.get("params", {})))

    def pump(self, seconds):
        """Collects the events that come within `seconds`."""
        deadline = time.monotonic() + seconds
        try:
            while True:
                answer = self._receive(deadline)
                if "method" in answer:
                    self.events.append((answer.get("sessionId"), answer["method"],
                                        answer.get("params", {})))
        except BrowserError as error:
            if "in time" not in str(error):
                raise

    def open(self, url, own_window=False):
        """A tab with the page; in a window of its own it stays visible beside the others (a
        tab behind another is hidden, its timers held back)."""
        return Page(self, url, own_window)

    def unused_tab(self):
        """The blank tab the browser opened with, the first time it is asked for, so that no
        idle tab runs beside the page."""
        if getattr(self, "_initial_taken", False):
            return None
        self._initial_taken = True
        for target in self.call("Target.getTargets")["targetInfos"]:
            if target["type"] == "page" and target["url"] == "about:blank":
                return target["targetId"]
        return None


class Page:
    """A tab with the page, its console watched."""

    def __init__(self, browser, url, own_window=False):
        self.browser = browser
        self.target = (not own_window and browser.unused_tab()) or browser.call(
            "Target.createTarget", {"url": "about:blank", "newWindow": own_window})["targetId"]
        self.session = browser.call("Target.attachToTarget",
                                    {"targetId": self.target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.call(domain + ".enable")
        self.resize(*browser.size)
        self.navigate(url)

    def navigate(self, url):
        self.navigated = len(self.browser.events)
        self.call("Page.navigate", {"url": url})
        self.wait_for_event("Page.loadEventFired")

    def wait_for_event(self, method, timeout=30):
        """Waits until this tab reports `method` after the last navigation."""
        deadline = time.monotonic() + timeout
        while not any(session == self.session and name == method
                      for session, name, _ in self.browser.events[self.navigated:]):
            if time.monotonic() > deadline:
                raise BrowserError("the page sent no " + method)
            self.browser.pump(0.05)

    def call(self, method, params=None, timeout=30):
        return self.browser.call(method, params, session=self.session, timeout=timeout)

    def close(self):
        self.browser.call("Target.closeTarget", {"targetId": self.target})

    def resize(self, width, height):
        touch = self.browser.touch
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": self.browser.scale,
                   "mobile": touch})
        if touch:
            self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def tap(self, x, y):
        """A finger's tap, as a touch screen reports it."""
        self.call("Input.dispatchTouchEvent", {"type": "touchStart",
                                               "touchPoints": [{"x": x, "y": y}]})
        self.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise BrowserError("{}: {}".format(expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def screenshot_png(self):
        return base64.b64decode(self.call("Page.captureScreenshot", {"format": "png"})["data"])

    def key(self, key, code, text=None, key_code=0, modifiers=0):
        """One press and release, as a keyboard would send them."""
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                "modifiers": modifiers, "windowsVirtualKeyCode": key_code}
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", down)
        self.call("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code,
                                             "modifiers": modifiers,
                                             "windowsVirtualKeyCode": key_code})

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y,
                                                   "button": "left", "clickCount": 1})

    def console_problems(self):
        """The page's console errors and warnings, and its uncaught exceptions, so far."""
        self.browser.pump(0.05)
        found = []
        for session, method, params in self.browser.events:
            if session != self.session:
                continue
            if method == "Runtime.consoleAPICalled" and params["type"] in ("error", "warning",
                                                                           "assert"):
                found.append("console.{}: {}".format(params["type"], " ".join(
                    str(a.get("value", a.get("description", ""))) for a in params["args"])))
            elif method == "Runtime.exceptionThrown":
                details = params["exceptionDetails"]
                found.append("exception: {}".format(
                    details.get("exception", {}).get("description", details.get("text"))))
            elif method == "Log.entryAdded" and params["entry"]["level"] in ("error",
                                                                             "warning"):
                found.append("log: {}".format(params["entry"]["text"]))
        return found
