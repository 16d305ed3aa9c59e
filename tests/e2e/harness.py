"""Drives the real scorebridge binary as a person does.

A private display shows the real GTK file dialogs and the keyboard answers
them: by default Xvfb and xdotool; with SCOREBRIDGE_E2E_DISPLAY=wayland a
headless sway, wtype and grim, with no X server at all. Real database files
lie in a fresh folder; the program's standard output, standard error and exit
status are kept byte for byte.

    import expected_texts as texts
    with Session() as session:
        old, new = session.game_files()
        run = session.start()
        run.dialog(texts.SELECT_OLD).choose(old)
        run.dialog(texts.SELECT_NEW).choose(new)
        run.wait_for_output(texts.PRESS_RETURN)
        outcome = run.finish(stdin=b"\\n")

Every wait has a time-out; a run that outlives its test is killed by its pid.
When a wait on the screen times out, a screenshot is saved next to the test
(in the current folder) and its name is in the error.

A Session(read_messages=True) also gives the program a session bus, on which
GTK's accessibility bridge starts the desktop's accessibility bus: the text of
a message over a dialog is then read as a screen reader reads it
(run.message().text()).
"""

import hashlib
import json
import os
import secrets
import select
import shlex
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import unicodedata
import zlib
from dataclasses import dataclass
from pathlib import Path

E2E_DIR = Path(__file__).resolve().parent
SUPPORT_DIR = E2E_DIR.parent / "support"
OLD_LAYOUT = SUPPORT_DIR / "old_layout.sql"
NEW_LAYOUT = SUPPORT_DIR / "new_layout.sql"

# One score and one song in both files: a run that gets them adds the score.
LIBRARY_OLD = """
    INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');
    INSERT INTO difficulties(rowid, mapid, path) VALUES (1, 1, 'songs/a/exh.ksh');
    INSERT INTO scores(diffid, score, crit, near, miss, gauge, gameflags, hitstats, timestamp)
        VALUES (1, 9876543, 1200, 34, 5, 87.5, 2, X'00', 1600000000);
"""
LIBRARY_NEW = """
    INSERT INTO folders(rowid, path) VALUES (10, 'songs/a');
    INSERT INTO charts(folderid, path, hash) VALUES (10, 'songs/a/exh.ksh', 'hash-a');
"""

# Generous: CI machines are slow and share their cores; a passing run waits
# only as long as the program needs.
STEP_TIMEOUT = 20.0
EXIT_TIMEOUT = 20.0
POLL = 0.02
# How long the screen must stay unchanged to count as drawn.
STILL_FOR = 0.25

SCREEN = (1280, 1024)


class HarnessError(AssertionError):
    """A run did not do what the harness waited for."""


def binary():
    path = os.environ.get("SCOREBRIDGE_BINARY")
    if not path:
        raise HarnessError("SCOREBRIDGE_BINARY names no program")
    return path


def _deadline(timeout):
    return time.monotonic() + timeout


def _wildcard_xauthority(cookie):
    """One MIT-MAGIC-COOKIE-1 entry that matches any display number."""

    def counted(data):
        return struct.pack(">H", len(data)) + data

    family_wild = 0xFFFF
    return (struct.pack(">H", family_wild) + counted(b"") + counted(b"")
            + counted(b"MIT-MAGIC-COOKIE-1") + counted(cookie))


@dataclass
class Image:
    """Pixels of the screen or of a part of it: rows top to bottom, 3 bytes
    (red, green, blue) a pixel."""
    width: int
    height: int
    rgb: bytes

    def crop(self, x, y, width, height):
        if x < 0 or y < 0 or x + width > self.width or y + height > self.height:
            raise HarnessError(f"{width}x{height}+{x}+{y} is not inside the "
                               f"{self.width}x{self.height} screen")
        line = self.width * 3
        rows = (self.rgb[(y + row) * line + x * 3:(y + row) * line + (x + width) * 3]
                for row in range(height))
        return Image(width, height, b"".join(rows))

    def colours(self):
        return {self.rgb[i:i + 3] for i in range(0, len(self.rgb), 3)}

    def png(self):
        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        line = self.width * 3
        rows = b"".join(b"\0" + self.rgb[y * line:(y + 1) * line] for y in range(self.height))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


class Screen:
    """What the display shows, taken as a whole by `capture` (raw bytes) and
    decoded by `decode`."""

    def digest(self):
        return hashlib.blake2b(self.capture(), digest_size=16).digest()

    def image(self):
        return self.decode(self.capture())

    def wait_still(self, since=None, timeout=STEP_TIMEOUT):
        """Waits until the screen differs from `since` (when given) and then
        stays unchanged for STILL_FOR seconds."""
        end = _deadline(timeout)
        last = self.digest()
        changed = since is None or last != since
        still_since = time.monotonic()
        while time.monotonic() < end:
            time.sleep(POLL)
            now = self.digest()
            if now != last:
                last, changed, still_since = now, True, time.monotonic()
            elif changed and time.monotonic() - still_since >= STILL_FOR:
                return
        what = "change and then settle" if since is not None else "settle"
        raise HarnessError(f"the screen did not {what} within {timeout} s; "
                           f"see {self.save_png('screen-timeout')}")

    def save_png(self, name):
        """Saves the screen as a PNG in the current folder; returns its path."""
        target = Path.cwd() / f"{name}-{os.getpid()}-{int(time.time() * 1000)}.png"
        try:
            target.write_bytes(self.image().png())
        except (OSError, ValueError, HarnessError) as e:
            return f"(no screenshot: {e})"
        return str(target)


class XScreen(Screen):
    """The framebuffer that Xvfb keeps in a file, in XWD format."""

    def __init__(self, path):
        self.path = path

    def capture(self):
        return Path(self.path).read_bytes()

    @staticmethod
    def decode(xwd):
        # Xvfb's file: a big-endian XWD header, a colour map, then 32-bit pixels.
        fields = struct.unpack(">25I", xwd[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        bits_per_pixel, bytes_per_line, colours = fields[11], fields[12], fields[19]
        if bits_per_pixel != 32:
            raise ValueError(f"{bits_per_pixel} bits per pixel")
        start = header_size + colours * 12
        rows = []
        for y in range(height):
            line = xwd[start + y * bytes_per_line:start + y * bytes_per_line + width * 4]
            rgb = bytearray(width * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
            rows.append(bytes(rgb))
        return Image(width, height, b"".join(rows))


class XServer:
    """A private Xvfb on a free display number, reachable only with its cookie;
    xdotool finds the program's windows and types into them."""

    kind = "x11"

    def __init__(self, folder, runtime_dir, screen=SCREEN):
        self.folder = Path(folder)
        self.auth = self.folder / "Xauthority"
        self.auth.write_bytes(_wildcard_xauthority(secrets.token_bytes(16)))
        self.auth.chmod(0o600)
        self.log = open(self.folder / "xvfb.log", "wb")
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-auth", str(self.auth),
                 "-nolisten", "tcp", "-noreset", "-r",
                 "-screen", "0", f"{screen[0]}x{screen[1]}x24", "-fbdir", str(self.folder)],
                stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                pass_fds=(write_end,))
        finally:
            os.close(write_end)
        try:
            self.display = ":" + self._read_display_number(read_end)
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_end)
        self.screen = XScreen(self.folder / "Xvfb_screen0")

    def _read_display_number(self, fd):
        text = b""
        end = _deadline(STEP_TIMEOUT)
        while not text.endswith(b"\n"):
            ready, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
            chunk = os.read(fd, 64) if ready else b""
            if not chunk:
                raise HarnessError("Xvfb did not report its display: "
                                   + (self.folder / "xvfb.log").read_text(errors="replace"))
            text += chunk
        return text.decode().strip()

    def env(self):
        return {"DISPLAY": self.display, "XAUTHORITY": str(self.auth)}

    def gtk_test_env(self):
        return {"GDK_BACKEND": "x11"}

    def stop(self):
        _end_process(self.process)
        self.log.close()

    def xdotool(self, *args, check=True):
        # xdotool reads the text to type in the locale's encoding.
        env = dict(self.env(), LC_ALL="C.UTF-8")
        result = subprocess.run(["xdotool", *args], env=env,
                                capture_output=True, timeout=STEP_TIMEOUT)
        if check and result.returncode != 0:
            raise HarnessError(f"xdotool {' '.join(args)} failed: {result.stderr!r}")
        return result.stdout.decode()

    # What Run and Window ask of a display.

    def windows(self, pid):
        found = self.xdotool("search", "--onlyvisible", "--pid", str(pid), check=False)
        return [int(w) for w in found.split()]

    def check_client(self, pid):
        pass

    def title(self, window):
        return self.xdotool("getwindowname", str(window)).rstrip("\n")

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen."""
        fields = dict(line.split("=", 1) for line in
                      self.xdotool("getwindowgeometry", "--shell", str(window)).split())
        return tuple(int(fields[name]) for name in ("X", "Y", "WIDTH", "HEIGHT"))

    def focus(self, window):
        self.xdotool("windowfocus", str(window))

    def key_and_redraw(self, key):
        # Let GTK redraw for the key before the key goes up: an early release
        # can reach a widget that is not there yet.
        before = self.screen.digest()
        self.xdotool("keydown", key)
        self.screen.wait_still(since=before)
        self.xdotool("keyup", key)

    def keys(self, *steps):
        """Presses each step in turn: a key (as xdotool names it, "ctrl+a") or
        a Text to type."""
        for step in steps:
            if not isinstance(step, Text):
                self.xdotool("key", step)
            elif step.text.isascii():
                self.xdotool("type", "--delay", "15", "--", step.text)
            else:
                # Typed, letters beyond ASCII can come out wrong: they are pasted.
                with Clipboard(self, step.text):
                    before = self.screen.digest()
                    self.xdotool("key", "ctrl+v")
                    self.screen.wait_still(since=before)


class WaylandScreen(Screen):
    """The compositor's one output, taken by grim."""

    def __init__(self, compositor):
        self.compositor = compositor

    def capture(self):
        result = subprocess.run(["grim", "-t", "ppm", "-"], env=self.compositor.client_env(),
                                stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=STEP_TIMEOUT)
        if result.returncode != 0:
            raise HarnessError(f"grim failed: {result.stderr!r}")
        return result.stdout

    @staticmethod
    def decode(ppm):
        # Binary PPM: "P6", width, height and the largest value, each followed
        # by one white-space byte, then 8-bit RGB.
        magic, width, height, depth, pixels = ppm.split(maxsplit=4)
        if magic != b"P6" or depth != b"255":
            raise ValueError(f"not an 8-bit PPM: {ppm[:20]!r}")
        return Image(int(width), int(height), pixels)


class Compositor:
    """A private headless sway in `runtime_dir` (the session's runtime folder,
    where a desktop keeps its Wayland socket), with no X server behind it;
    wtype types into the focused window and grim takes the screen."""

    kind = "wayland"

    def __init__(self, folder, runtime_dir, screen=SCREEN):
        self.folder = Path(folder)
        self.runtime_dir = Path(runtime_dir)
        config = self.folder / "sway.config"
        # Windows float at the size they ask for, as on most desktops; the
        # program's own windows are all there is on the screen.
        config.write_text(
            f"output HEADLESS-1 mode {screen[0]}x{screen[1]} position 0 0\n"
            "xwayland disable\n"
            "default_border none\n"
            "default_floating_border none\n"
            'for_window [shell=".*"] floating enable\n')
        self.log = open(self.folder / "sway.log", "wb")
        self.keyboard = None
        self.typer = None
        self.process = subprocess.Popen(
            ["sway", "--config", str(config)],
            env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(self.folder),
                 "XDG_RUNTIME_DIR": str(self.runtime_dir), "LANG": "C.UTF-8",
                 "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                 "WLR_LIBINPUT_NO_DEVICES": "1"},
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        try:
            self.socket, self.ipc = self._wait_for_sockets()
            self._wait_for_ipc()
            # A seat without a keyboard has nothing to give the focus to, and
            # a keyboard that comes with each wtype and goes with it makes the
            # program drop keys while it follows: one keyboard stays all along.
            self.keyboard = subprocess.Popen(["wtype", "-s", "86400000"], env=self.client_env(),
                                             stdin=subprocess.DEVNULL,
                                             stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL)
            self._wait_for_keyboard()
        except BaseException:
            self.stop()
            raise
        self.screen = WaylandScreen(self)

    def _failed(self, what):
        self.log.flush()
        return HarnessError(f"sway {what}: "
                            + (self.folder / "sway.log").read_text(errors="replace")[-2000:])

    def _wait_for_sockets(self):
        end = _deadline(STEP_TIMEOUT)
        while time.monotonic() < end:
            if self.process.poll() is not None:
                raise self._failed(f"ended with status {self.process.returncode}")
            names = [p.name for p in self.runtime_dir.iterdir()]
            sockets = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipcs = [n for n in names if n.startswith("sway-ipc.")]
            if sockets and ipcs:
                return sockets[0], str(self.runtime_dir / ipcs[0])
            time.sleep(POLL)
        raise self._failed("made no Wayland socket")

    def _wait_for_ipc(self):
        end = _deadline(STEP_TIMEOUT)
        while self.swaymsg("-t", "get_outputs", check=False) is None:
            if time.monotonic() >= end:
                raise self._failed("did not answer on its IPC socket")
            time.sleep(POLL)

    def _wait_for_keyboard(self):
        end = _deadline(STEP_TIMEOUT)
        while not any(device.get("type") == "keyboard" for seat in self.swaymsg("-t", "get_seats")
                      for device in seat.get("devices", [])):
            if time.monotonic() >= end or self.keyboard.poll() is not None:
                raise self._failed("got no keyboard from wtype")
            time.sleep(POLL)

    def client_env(self):
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                "XDG_RUNTIME_DIR": str(self.runtime_dir), "WAYLAND_DISPLAY": self.socket,
                "SWAYSOCK": self.ipc, "LANG": "C.UTF-8"}

    def env(self):
        return {"WAYLAND_DISPLAY": self.socket}

    def gtk_test_env(self):
        # GTK chooses its backend by itself, as on a desktop.
        return {}

    def stop(self):
        if self.typer:
            _end_process(self.typer)
            self.typer.stderr.close()
        if self.keyboard:
            _end_process(self.keyboard)
        _end_process(self.process)
        self.log.close()

    def swaymsg(self, *args, check=True):
        """swaymsg's answer, decoded from JSON; None when it failed and
        `check` is off."""
        result = subprocess.run(["swaymsg", "--raw", *args], env=self.client_env(),
                                stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=STEP_TIMEOUT)
        if result.returncode != 0:
            if check:
                raise HarnessError(f"swaymsg {' '.join(args)} failed: {result.stderr!r}")
            return None
        return json.loads(result.stdout)

    def _all_views(self):
        """Every window on the screen, in the order they came."""
        found = []
        pending = [self.swaymsg("-t", "get_tree")]
        while pending:
            node = pending.pop()
            if node.get("type") in ("con", "floating_con") and "pid" in node:
                found.append(node)
            pending.extend(node.get("nodes", []) + node.get("floating_nodes", []))
        return sorted(found, key=lambda node: node["id"])

    def _views(self, pid):
        return [view for view in self._all_views() if view["pid"] == pid]

    # What Run and Window ask of a display.

    def windows(self, pid):
        return [view["id"] for view in self._views(pid)]

    def check_client(self, pid):
        """Fails unless the program `pid` shows its windows as a Wayland client:
        the compositor, which has no X server behind it, knows them as
        xdg-shell surfaces of that process, and the process has the Wayland
        client library loaded and no X display to go to."""
        shells = {view.get("shell") for view in self._views(pid)}
        if shells != {"xdg_shell"}:
            raise HarnessError(f"the program's windows are not Wayland windows: {shells}")
        maps = Path(f"/proc/{pid}/maps").read_text()
        if "libwayland-client.so" not in maps:
            raise HarnessError("the program has not loaded the Wayland client library")
        environ = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
        if any(entry.startswith((b"DISPLAY=", b"GDK_BACKEND=")) for entry in environ):
            raise HarnessError("the program was given an X display or a GDK backend")

    def title(self, window):
        for view in self._all_views():
            if view["id"] == window:
                return view.get("name") or ""
        raise HarnessError(f"no window {window} on the screen")

    def geometry(self, window):
        for view in self._all_views():
            if view["id"] == window:
                rect = view["rect"]
                return rect["x"], rect["y"], rect["width"], rect["height"]
        raise HarnessError(f"no window {window} on the screen")

    def focus(self, window):
        self.swaymsg(f"[con_id={window}]", "focus")

    def _wtype(self, *args):
        """Runs wtype and waits until the screen shows what it typed. GTK
        acts on a key that types no text (Return, Delete, ctrl+a) only once
        another key follows it: a Shift that does nothing follows them all.
        GTK may also read a key again, through the keymap of the keyboard it
        came from, some time after it is drawn: each wtype, with its keyboard,
        stays until the next one has begun."""
        before = self.screen.digest()
        previous, self.typer = self.typer, subprocess.Popen(
            ["wtype", *args, "-k", "Shift_L", "-s", "600000"], env=self.client_env(),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if previous:
            self._end_typer(previous)
        self.screen.wait_still(since=before)
        if self.typer.poll() is not None:
            self._end_typer(self.typer)

    def _end_typer(self, typer):
        _end_process(typer)
        errors = typer.stderr.read()
        typer.stderr.close()
        if typer.returncode not in (0, -signal.SIGTERM):
            raise HarnessError(f"wtype {' '.join(typer.args)} failed: {errors!r}")

    @staticmethod
    def _key_args(key):
        *modifiers, name = key.split("+")
        return ([arg for m in modifiers for arg in ("-M", m)] + ["-k", name]
                + [arg for m in reversed(modifiers) for arg in ("-m", m)])

    def key_and_redraw(self, key):
        self._wtype(*self._key_args(key))

    def keys(self, *steps):
        """Presses the steps (keys as xdotool names them, or a Text) with one
        keyboard, and waits until the screen shows them."""
        args = []
        for step in steps:
            if isinstance(step, Text):
                if step.text.startswith("-"):
                    raise HarnessError(f"wtype would read {step.text!r} as an option")
                args += ["-d", "10", step.text]
            else:
                args += self._key_args(step)
        self._wtype(*args)


@dataclass
class Text:
    """Text to type, as a step of keys()."""
    text: str


class SessionBus:
    """A private D-Bus session bus in `runtime_dir`, as a desktop session has
    one. The accessibility bus and its registry, which the bus starts on
    GTK's first request, are in the bus's process group and go with it."""

    def __init__(self, runtime_dir, env):
        socket = Path(runtime_dir) / "bus"
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1",
             f"--address=unix:path={socket}"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            ready, _, _ = select.select([self.process.stdout], [], [], STEP_TIMEOUT)
            self.address = self.process.stdout.readline().decode().strip() if ready else ""
            if not self.address:
                raise HarnessError("dbus-daemon did not report its address")
        except BaseException:
            self.stop()
            raise

    def stop(self):
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        self.process.wait(timeout=5)
        self.process.stdout.close()


def make_display(folder, runtime_dir, screen=SCREEN):
    """The display that SCOREBRIDGE_E2E_DISPLAY names: x11 (the default) or
    wayland, of `screen` (width, height) pixels."""
    kinds = {"x11": XServer, "wayland": Compositor}
    kind = os.environ.get("SCOREBRIDGE_E2E_DISPLAY", "x11")
    if kind not in kinds:
        raise HarnessError(f"SCOREBRIDGE_E2E_DISPLAY={kind!r}: not one of {sorted(kinds)}")
    return kinds[kind](folder, runtime_dir, screen)


def _end_process(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=5)


@dataclass
class Outcome:
    """What a finished run left: both streams as bytes and the exit status."""
    stdout: bytes
    stderr: bytes
    status: int

    @staticmethod
    def of(stdout, stderr, status):
        """The outcome a test expects, from texts."""
        return Outcome(stdout.encode(), stderr.encode(), status)


class Session:
    """A fresh folder for database files and for the program's home, and a
    private display (of `screen` pixels), for one or more runs."""

    def __init__(self, display=True, read_messages=False, screen=SCREEN):
        self.want_display = display
        self.want_bus = read_messages
        self.screen_size = screen

    def __enter__(self):
        self.folder = Path(tempfile.mkdtemp(prefix="scorebridge-e2e-"))
        self.files = self.folder / "files"
        self.files.mkdir()
        self.home = self.folder / "home"
        self._prepare_home()
        self.display = None
        self.bus = None
        self.runs = []
        try:
            if self.want_display:
                display_folder = self.folder / "display"
                display_folder.mkdir()
                self.display = make_display(display_folder, self.home / "runtime", self.screen_size)
            if self.want_bus:
                self.bus = SessionBus(self.home / "runtime", self.desktop_env())
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        for run in self.runs:
            run.kill()
        if self.bus:
            self.bus.stop()
        if self.display:
            self.display.stop()
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def _prepare_home(self):
        for sub in (".config/gtk-3.0", ".local/share", ".cache", "runtime"):
            (self.home / sub).mkdir(parents=True)
        (self.home / "runtime").chmod(0o700)
        # A blinking caret or an animation would keep the screen from settling.
        (self.home / ".config/gtk-3.0/settings.ini").write_text(
            "[Settings]\ngtk-cursor-blink=false\ngtk-enable-animations=false\n")

    def desktop_env(self):
        """What a desktop session gives every program: no GTK variables."""
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_RUNTIME_DIR": str(self.home / "runtime"),
            "LANG": "C.UTF-8",
            # Without a bus of the session's own, nothing may wait for one or start one.
            "DBUS_SESSION_BUS_ADDRESS": (self.bus.address if self.bus
                                         else "unix:path=" + str(self.home / "runtime/no-bus")),
        }
        if self.display:
            env.update(self.display.env())
        # A sanitizer build reads its settings from these; a desktop does not set them.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        return env

    def test_env(self):
        """The desktop's environment with GTK kept quiet and local, as tests may."""
        env = self.desktop_env()
        env.update({"GSETTINGS_BACKEND": "memory", "GIO_USE_VFS": "local"})
        if not self.bus:
            env["NO_AT_BRIDGE"] = "1"
        if self.display:
            env.update(self.display.gtk_test_env())
        return env

    # Database files.

    def file(self, name):
        return str(self.files / name)

    def database(self, name, layout, sql=""):
        """A database file (a name in the session's folder, or a full path)
        laid out as the game does, with `sql` run on it."""
        path = self.file(name)
        db = sqlite3.connect(path)
        try:
            db.executescript(Path(layout).read_text() + sql)
            db.commit()
        finally:
            db.close()
        return path

    def game_files(self, old_sql="", new_sql=""):
        """An old and a new database, as the game lays them out."""
        return (self.database("old.db", OLD_LAYOUT, old_sql),
                self.database("new.db", NEW_LAYOUT, new_sql))

    def library_files(self):
        """An old and a new database that share a song: the dialogs refuse a
        pair that would carry nothing over."""
        return self.game_files(old_sql=LIBRARY_OLD, new_sql=LIBRARY_NEW)

    @staticmethod
    def rows(path, sql):
        """The rows of a query on a database file, read apart from the program."""
        db = sqlite3.connect(path)
        try:
            return db.execute(sql).fetchall()
        finally:
            db.close()

    def start(self, env=None, stdout=subprocess.PIPE, preexec_fn=None, cwd=None):
        """Starts the program, by default in the folder of the database files."""
        run = Run(self, env if env is not None else self.test_env(), stdout, preexec_fn,
                  cwd or self.files)
        self.runs.append(run)
        return run


class Run:
    """One start of the program, driven through its dialogs and its console."""

    def __init__(self, session, env, stdout, preexec_fn, cwd):
        self.session = session
        self.process = subprocess.Popen(
            [binary()], cwd=cwd, env=env, stdin=subprocess.PIPE, stdout=stdout,
            stderr=subprocess.PIPE, preexec_fn=preexec_fn)
        self.pid = self.process.pid
        self.out = b""
        self.err = b""
        self._seen = set()
        self._streams = {}
        for name in ("stdout", "stderr"):
            stream = getattr(self.process, name)
            if stream is not None:
                os.set_blocking(stream.fileno(), False)
                self._streams[stream.fileno()] = name

    # The console.

    def _pump(self, timeout):
        """Reads whatever both streams hold, waiting at most `timeout` for some."""
        if not self._streams:
            time.sleep(timeout)
            return
        ready, _, _ = select.select(list(self._streams), [], [], timeout)
        for fd in ready:
            try:
                data = os.read(fd, 65536)
            except BlockingIOError:
                continue
            if not data:
                del self._streams[fd]
            elif self._streams[fd] == "stdout":
                self.out += data
            else:
                self.err += data

    def drain(self):
        """Everything the program has written so far, without waiting."""
        self._pump(0)
        while self._streams and select.select(list(self._streams), [], [], 0)[0]:
            before = len(self.out) + len(self.err)
            self._pump(0)
            if len(self.out) + len(self.err) == before:
                break

    def wait_for_output(self, text, timeout=STEP_TIMEOUT):
        """Waits until standard output ends with `text`."""
        want = text.encode()
        end = _deadline(timeout)
        while not self.out.endswith(want):
            if time.monotonic() >= end or (not self._streams and self.process.poll() is not None):
                raise HarnessError(f"standard output does not end with {want!r}: {self.out!r}, "
                                   f"standard error {self.err!r}{self._screenshot()}")
            self._pump(min(POLL * 5, max(0.0, end - time.monotonic())))

    def close_stdout(self):
        """Closes our end of the program's standard output, as a closed console would."""
        for fd, name in list(self._streams.items()):
            if name == "stdout":
                del self._streams[fd]
        self.process.stdout.close()

    def finish(self, stdin=b"", timeout=EXIT_TIMEOUT):
        """Writes `stdin`, closes it and waits for the program to end."""
        try:
            if stdin:
                self.process.stdin.write(stdin)
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        end = _deadline(timeout)
        while self.process.poll() is None or self._streams:
            if time.monotonic() >= end:
                screenshot = self._screenshot()
                self.kill()
                raise HarnessError(f"the program did not end within {timeout} s; "
                                   f"output so far {self.out!r}, {self.err!r}{screenshot}")
            self._pump(POLL)
        return Outcome(self.out, self.err, self._status())

    def _status(self):
        code = self.process.returncode
        if code < 0:
            raise HarnessError(f"the program was ended by signal {signal.Signals(-code).name}; "
                               f"output {self.out!r}, {self.err!r}")
        return code

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=5)
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            if stream is not None and not stream.closed:
                try:
                    stream.close()
                except BrokenPipeError:
                    pass

    # The screen.

    def _screenshot(self):
        if not self.session.display:
            return ""
        return f"; see {self.session.display.screen.save_png('output-timeout')}"

    def windows(self):
        """The program's windows that are on the screen."""
        return self.session.display.windows(self.pid)

    def wait_for_new_window(self, timeout=STEP_TIMEOUT):
        """Waits until a window of the program shows that was not there before;
        yields it and every window of the program on the screen."""
        end = _deadline(timeout)
        while True:
            shown = self.windows()
            new = [w for w in shown if w not in self._seen]
            if new:
                self._seen.update(new)
                return new[-1], shown
            if time.monotonic() >= end or self.process.poll() is not None:
                self.drain()
                raise HarnessError(
                    f"no new window of the program showed; output {self.out!r}, {self.err!r}; "
                    f"see {self.session.display.screen.save_png('window-timeout')}")
            time.sleep(POLL * 5)

    def wait_for_windows(self, count, timeout=STEP_TIMEOUT):
        """Waits until the program has `count` windows on the screen."""
        end = _deadline(timeout)
        while len(self.windows()) != count:
            if time.monotonic() >= end:
                raise HarnessError(f"the program's windows did not come to {count}; "
                                   f"see {self.session.display.screen.save_png('window-timeout')}")
            time.sleep(POLL * 5)

    def dialog(self, prompt):
        """Waits for the next file dialog, which must be the program's only
        window (the one before it is gone), and checks that `prompt` had reached
        standard output before it showed."""
        window, shown = self.wait_for_new_window()
        # Read only now: what the pipe holds was written before the window showed.
        self.drain()
        if shown != [window]:
            raise HarnessError(f"the dialog showed while others were on the screen: {shown}")
        if not self.out.endswith(prompt.encode()):
            raise HarnessError(f"the dialog showed while standard output held {self.out!r}; "
                               f"it should end with {prompt!r}")
        self.session.display.check_client(self.pid)
        return Window(self, window)

    def message(self):
        """Waits for the message that the program shows over its dialog."""
        window, shown = self.wait_for_new_window()
        if len(shown) != 2:
            raise HarnessError(f"expected the dialog and its message, found {shown}")
        return Window(self, window)


class Pane:
    """The program started in a terminal: a pane of a tmux server of its own,
    in the folder of the database files. What the terminal shows, its title
    and its clipboard buffers can be read as a person would see them, and the
    program's dialogs are answered as in Run. Applications may set the
    clipboard."""

    def __init__(self, session, env=None, columns=200, rows=50):
        self.session = session
        self.tmux = ["tmux", "-S", str(session.folder / "tmux"), "-f", "/dev/null"]
        # tmux does not always reap a program that ends in its pane, so a
        # shell waits for it and keeps its exit status.
        self.status_file = session.folder / "pane-status"
        command = f"{shlex.quote(binary())}; echo $? > {shlex.quote(str(self.status_file))}"
        self._tmux("new-session", "-d", "-x", str(columns), "-y", str(rows),
                   "-c", str(session.files), command, ";",
                   "set-option", "-g", "set-clipboard", "on",
                   env=env if env is not None else session.test_env())
        session.runs.append(self)
        self.pid = self._program_pid(int(self.format("#{pane_pid}")))
        self._seen = set()

    @staticmethod
    def _program_pid(shell):
        end = _deadline(STEP_TIMEOUT)
        children = Path(f"/proc/{shell}/task/{shell}/children")
        while not (found := children.read_text().split() if children.exists() else []):
            if time.monotonic() >= end:
                raise HarnessError("the program did not start in its pane")
            time.sleep(POLL)
        return int(found[0])

    def _tmux(self, *args, env=None):
        result = subprocess.run(self.tmux + list(args), env=env or self.session.test_env(),
                                stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=STEP_TIMEOUT)
        if result.returncode != 0:
            raise HarnessError(f"tmux {' '.join(args)} failed: {result.stderr!r}")
        return result.stdout.decode()

    def format(self, text):
        """A tmux format of the pane, such as "#{pane_title}"."""
        return self._tmux("display-message", "-p", text).rstrip("\n")

    def screen(self, attributes=False):
        """The text that the pane shows; with `attributes`, with the escape
        sequences of its colours and other attributes as well."""
        return self._tmux("capture-pane", "-p", *(["-e"] if attributes else []))

    def buffers(self):
        """The clipboard buffers, one line each."""
        return self._tmux("list-buffers").splitlines()

    def wait_for_screen(self, text, timeout=STEP_TIMEOUT):
        end = _deadline(timeout)
        while text not in self.screen():
            if time.monotonic() >= end:
                raise HarnessError(f"the pane does not show {text!r}: {self.screen()!r}")
            time.sleep(POLL * 5)

    def send_keys(self, *keys):
        self._tmux("send-keys", *keys)

    def wait_for_exit(self, timeout=EXIT_TIMEOUT):
        """Waits until the program has ended; yields its exit status (128 and
        the signal's number for a program ended by a signal)."""
        end = _deadline(timeout)
        while not (self.status_file.exists() and self.status_file.read_text().endswith("\n")):
            if time.monotonic() >= end:
                raise HarnessError(f"the program did not end within {timeout} s: "
                                   f"{self.screen()!r}")
            time.sleep(POLL * 5)
        return int(self.status_file.read_text())

    def windows(self):
        return self.session.display.windows(self.pid)

    def dialog(self, prompt):
        """Waits for the next file dialog, the program's only window, shown
        after `prompt` had reached the terminal."""
        end = _deadline(STEP_TIMEOUT)
        while True:
            new = [w for w in self.windows() if w not in self._seen]
            if new:
                break
            if time.monotonic() >= end:
                raise HarnessError(f"no new window of the program showed: {self.screen()!r}; "
                                   f"see {self.session.display.screen.save_png('window-timeout')}")
            time.sleep(POLL * 5)
        self._seen.update(new)
        if prompt.strip() not in self.screen():
            raise HarnessError(f"the dialog showed while the pane held {self.screen()!r}")
        return Window(self, new[-1])

    def kill(self):
        subprocess.run(self.tmux + ["kill-server"], env=self.session.test_env(),
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=STEP_TIMEOUT)


class Window:
    """A window of the program, answered from the keyboard."""

    def __init__(self, run, window):
        self.run = run
        self.id = window
        self.display = run.session.display
        self.screen = self.display.screen

    def _focus(self):
        self.screen.wait_still()
        self.display.focus(self.id)

    def title(self):
        """The title that the window shows in its title bar (or the desktop's task list)."""
        return self.display.title(self.id)

    def image(self):
        """The window as the screen shows it."""
        self.screen.wait_still()
        return self.screen.image().crop(*self.display.geometry(self.id))

    def press(self, key):
        self._focus()
        self.display.keys(key)

    def enter_path(self, path):
        """Types `path` into the dialog's location entry and presses Return."""
        if not path.startswith("/"):
            raise HarnessError(f"not a full path: {path}")
        self._focus()
        # '/' opens the location entry in every view, but what is typed before
        # the entry shows goes to the search; the entry may still hold an
        # earlier attempt, so its whole text is replaced.
        self.display.key_and_redraw("slash")
        self.display.keys("ctrl+a", Text(path))
        self.screen.wait_still()
        # Drops what the entry may have completed on its own after the last letter.
        self.display.keys("Delete", "Return")

    def choose(self, path):
        self.enter_path(path)

    def text(self, timeout=STEP_TIMEOUT):
        """What the message that the program shows says, as a screen reader
        reads it out: its labels' texts, one a line, without the characters
        that show nothing (such as the isolates around a name). Needs a
        Session(read_messages=True)."""
        return "\n".join(visible(label) for label in self._read(timeout=timeout))

    def buttons(self, timeout=STEP_TIMEOUT):
        """The message's buttons as a screen reader finds them: for each, its
        name and where it is on the screen, (name, x, y, width, height)."""
        return [tuple(button) for button in self._read("--buttons", timeout=timeout)]

    def _read(self, *options, timeout):
        if not self.run.session.bus:
            raise HarnessError("the session has no bus to read messages through")
        end = _deadline(timeout)
        while True:
            result = subprocess.run(
                [sys.executable, "-B", str(E2E_DIR / "screen_reader.py"), str(self.run.pid),
                 *options],
                env=self.run.session.test_env(), stdin=subprocess.DEVNULL,
                capture_output=True, timeout=STEP_TIMEOUT)
            if result.returncode not in (0, 1):
                raise HarnessError(f"the screen reader failed: {result.stderr!r}")
            messages = json.loads(result.stdout) if result.returncode == 0 else []
            if len(messages) == 1:
                return messages[0]
            if len(messages) > 1 or time.monotonic() >= end:
                raise HarnessError(f"expected one message of the program, read {messages}")
            time.sleep(POLL * 5)

    def cancel(self):
        self.press("Escape")


class Clipboard:
    """Holds `text` on the X clipboard for as long as the block runs."""

    def __init__(self, x, text):
        self.x = x
        self.text = text

    def _xclip(self, *args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL):
        return subprocess.Popen(["xclip", "-selection", "clipboard", *args], env=self.x.env(),
                                stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL)

    def __enter__(self):
        # -quiet keeps xclip in the foreground, so that it is ended by its pid.
        self.owner = self._xclip("-i", "-quiet", stdin=subprocess.PIPE)
        self.owner.stdin.write(self.text.encode())
        self.owner.stdin.close()
        end = _deadline(STEP_TIMEOUT)
        while self._held() != self.text.encode():
            if time.monotonic() >= end:
                self.__exit__()
                raise HarnessError("xclip did not take the clipboard")
            time.sleep(POLL)
        return self

    def _held(self):
        reader = self._xclip("-o", stdout=subprocess.PIPE)
        try:
            return reader.communicate(timeout=STEP_TIMEOUT)[0]
        except subprocess.TimeoutExpired:
            reader.kill()
            reader.communicate()
            return None

    def __exit__(self, *exc):
        _end_process(self.owner)
        return False


def visible(text):
    """`text` without its format characters, which the screen does not show."""
    return "".join(c for c in text if unicodedata.category(c) != "Cf")


def file_bytes(path):
    return Path(path).read_bytes()

