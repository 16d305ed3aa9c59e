"""Takes one of the README's pictures from a real run of the program, through
the end-to-end harness (tests/e2e/harness.py), and records beside it what it
shows; scripts/screenshots takes them all.

    readme_pictures.py dialog SAMPLE OUT.png          the first dialog, open in
        the folder of the sample pair; on X11 framed by a window manager, with
        its title bar, and its file-type list open (SCOREBRIDGE_E2E_DISPLAY
        chooses the display, as for the tests)
    readme_pictures.py refusal SAMPLE OUT.png         on X11, the second dialog
        with the message that refuses another backup (a copy of old.db) over it
    readme_pictures.py console SAMPLE OUT.png         the console at the end of
        a run on the sample pair, in a terminal (tmux) of fixed size, on X11
    readme_pictures.py windows-dialog SAMPLE OUT.png  Windows' first dialog of
        SCOREBRIDGE_EXE under Wine (WINEPREFIX names the prefix, which must
        have no Wine server running)
    readme_pictures.py gather RECORDS.json OUT.json...  the records of the
        pictures, in one file (docs/pictures.json)

SAMPLE is the folder of the sample pair (old.db, new.db). The program is
SCOREBRIDGE_BINARY. Every picture is taken under the same conditions (screen size, fonts, dialog
settings, file times, time zone), so that it changes only when what the
program shows changes.

Each picture OUT.png gets its record OUT.json: what it shows, as read from the
running program (the window's title as the display reports it, the message's
sentence from GTK's accessibility tree, the terminal's rows),
its size and its SHA-256. tests/readme/readme_pictures_test.py derives the
same texts from the current code and fails when a picture no longer shows
them.
"""

import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))

import expected_texts as texts  # noqa: E402
import harness  # noqa: E402

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
CONSOLE_FONT = FONT_DIR + "/DejaVuSansMono.ttf"
# 1 March 2024, 12:00 UTC: shown as a date, never as "today" and a time.
FILE_TIME = 1709294400
CONSOLE_SIZE = (124, 24)
# What draws the windows' frames and title bars on X11: a light window manager
# with its stock theme, as a plain desktop has one.
WINDOW_MANAGER = ["openbox", "--sm-disable"]
# What makes a picture: a change in either is a reason to take them again.
SCRIPTS = ("scripts/readme_pictures.py", "scripts/screenshots")
ROOT = Path(__file__).resolve().parent.parent


def picture_env(session):
    """The tests' environment, with DejaVu as the only fonts and the file
    dialog opening in the folder that the program starts in."""
    env = session.test_env()
    fonts = session.folder / "fonts.conf"
    aliases = "".join(f"<alias><family>{generic}</family><prefer><family>DejaVu {face}</family>"
                      "</prefer></alias>"
                      for generic, face in (("sans-serif", "Sans"), ("serif", "Serif"),
                                            ("monospace", "Sans Mono")))
    fonts.write_text(f'<?xml version="1.0"?><fontconfig><dir>{FONT_DIR}</dir>'
                     f"<cachedir>{session.folder}/fontconfig</cachedir>{aliases}</fontconfig>")
    settings = session.home / ".config/glib-2.0/settings/keyfile"
    settings.parent.mkdir(parents=True)
    # GTK takes its font from GNOME's setting where there is one (on Wayland).
    settings.write_text("[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n\n"
                        "[org/gnome/desktop/interface]\nfont-name='DejaVu Sans 10'\n")
    (session.home / ".config/gtk-3.0/settings.ini").write_text(
        "[Settings]\ngtk-cursor-blink=false\ngtk-enable-animations=false\n"
        "gtk-font-name=DejaVu Sans 10\n")
    env.update({"FONTCONFIG_FILE": str(fonts), "GSETTINGS_BACKEND": "keyfile", "TZ": "UTC"})
    return env


def sample_in_home(session, sample, backup=False):
    """A copy of the sample pair in the home folder, with fixed file times;
    with `backup`, and another copy of old.db as backup.db."""
    folder = session.home / "sample"
    folder.mkdir()
    copies = {"old.db": "old.db", "new.db": "new.db"}
    if backup:
        copies["backup.db"] = "old.db"
    for name, source in copies.items():
        shutil.copyfile(Path(sample) / source, folder / name)
        os.utime(folder / name, (FILE_TIME, FILE_TIME))
    return folder


def scripts_digest():
    """The SHA-256 of the scripts that take the pictures."""
    digest = hashlib.sha256()
    for name in SCRIPTS:
        digest.update((ROOT / name).read_bytes())
    return digest.hexdigest()


def save(out, png, shows, **facts):
    """Writes the picture (PNG bytes) and its record OUT.json."""
    out.write_bytes(png)
    # The size from the PNG's header: its width and height come first.
    width, height = struct.unpack(">II", png[16:24])
    record = {"shows": shows, **facts, "size": [width, height],
              "sha256": hashlib.sha256(png).hexdigest()}
    out.with_suffix(".json").write_text(json.dumps(record, indent=2, ensure_ascii=False) + "\n")


# Prints the texts of the labels in the alerts (the messages) of the program
# whose pid it is given, one a line, from the accessibility tree that GTK
# gives the desktop's screen readers.
ALERT_TEXTS = r"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi


def labels(node):
    if node.get_role_name() == "label" and node.get_name():
        yield node.get_name()
    for index in range(node.get_child_count()):
        yield from labels(node.get_child_at_index(index))


desktop = Atspi.get_desktop(0)
for index in range(desktop.get_child_count()):
    application = desktop.get_child_at_index(index)
    if application.get_process_id() != int(sys.argv[1]):
        continue
    for window in range(application.get_child_count()):
        window = application.get_child_at_index(window)
        if window.get_role_name() == "alert":
            print("\n".join(labels(window)))
"""


class SessionBus:
    """A session bus of the picture's own, over which GTK makes its windows'
    texts readable as it does for a screen reader (the accessibility bus that
    it starts ends with it)."""

    def __init__(self, env):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as address:
            self.address = address.readline().strip()
        if not self.address:
            self.process.kill()
            raise harness.HarnessError("dbus-daemon gave no address")

    def env(self, env):
        """`env` for a program that talks to this bus, with GTK's
        accessibility on."""
        env = dict(env, DBUS_SESSION_BUS_ADDRESS=self.address)
        env.pop("NO_AT_BRIDGE", None)
        return env

    def alert_texts(self, env, pid):
        """The texts of the messages that the program `pid` shows."""
        found = subprocess.run(["/usr/bin/python3", "-c", ALERT_TEXTS, str(pid)], env=env,
                               capture_output=True, text=True, timeout=harness.STEP_TIMEOUT)
        if found.returncode != 0:
            raise harness.HarnessError(f"the accessibility tree could not be read: {found.stderr}")
        return found.stdout.splitlines()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=harness.STEP_TIMEOUT)
        return False


class WindowManager:
    """The window manager on the session's X display, for as long as the block
    runs."""

    def __init__(self, session, env):
        self.display = session.display
        self.process = subprocess.Popen(WINDOW_MANAGER, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def __enter__(self):
        wait_for("the window manager to start", self._running)
        return self

    def _running(self):
        if self.process.poll() is not None:
            raise harness.HarnessError(f"{WINDOW_MANAGER[0]} ended at once")
        found = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                               env=self.display.env(), capture_output=True, text=True)
        return "window id" in found.stdout

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=harness.STEP_TIMEOUT)
        return False


def client_geometry(display, window):
    """(x, y, width, height) of a window on the screen, as xwininfo gives it:
    xdotool adds the window's offset in its frame once more."""
    found = subprocess.run(["xwininfo", "-id", str(window)], env=display.env(),
                           capture_output=True, text=True, check=True).stdout
    fields = dict(line.strip().split(":", 1) for line in found.splitlines() if ":" in line)
    return tuple(int(fields[name]) for name in
                 ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def frame(display, window):
    """(x, y, width, height) of a window with the frame that the window
    manager puts around it."""
    x, y, width, height = client_geometry(display, window)
    found = subprocess.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"],
                           env=display.env(), capture_output=True, text=True, check=True)
    if "=" not in found.stdout:
        return x, y, width, height
    left, right, top, bottom = (int(n) for n in found.stdout.split("=")[1].split(","))
    return x - left, y - top, width + left + right, height + top + bottom


def framed_image(display, windows):
    """The part of the still screen that holds `windows` and their frames."""
    boxes = [frame(display, window) for window in windows]
    left = min(box[0] for box in boxes)
    top = min(box[1] for box in boxes)
    right = max(box[0] + box[2] for box in boxes)
    bottom = max(box[1] + box[3] for box in boxes)
    display.screen.wait_still()
    return display.screen.image().crop(left, top, right - left, bottom - top)


def pointer_away(display):
    """The pointer to the screen's corner, out of the pictures."""
    display.xdotool("mousemove", str(harness.SCREEN[0] - 1), str(harness.SCREEN[1] - 1))


def wait_for(what, condition, timeout=harness.STEP_TIMEOUT):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= end:
            raise harness.HarnessError(f"{what} did not happen within {timeout} s")
        time.sleep(0.1)


def dialog_picture(sample, out):
    with harness.Session() as session:
        display = session.display
        env = picture_env(session)
        folder = sample_in_home(session, sample)
        if display.kind != "x11":
            run = session.start(env=env, cwd=folder)
            dialog = run.dialog(texts.SELECT_OLD)
            save(out, dialog.image().png(), "the first dialog", display=display.kind,
                 title=dialog.title())
            return
        with WindowManager(session, env):
            run = session.start(env=env, cwd=folder)
            dialog = run.dialog(texts.SELECT_OLD)
            open_file_types(run, dialog)
            save(out, framed_image(display, [dialog.id]).png(), "the first dialog",
                 display=display.kind, title=dialog.title())


def refusal_picture(sample, out):
    with harness.Session() as session:
        display = session.display
        if display.kind != "x11":
            raise harness.HarnessError("the refusal's picture is taken on X11")
        folder = sample_in_home(session, sample, backup=True)
        env = picture_env(session)
        with SessionBus(env) as bus:
            env = bus.env(env)
            with WindowManager(session, env):
                run = session.start(env=env, cwd=folder)
                run.dialog(texts.SELECT_OLD).choose(str(folder / "old.db"))
                dialog = run.dialog(texts.SELECT_NEW)
                # The dialog lists backup.db first and has it selected: Return picks it.
                dialog.press("Return")
                message = run.message()
                pointer_away(display)
                image = framed_image(display, [dialog.id, message.id])
                shown = bus.alert_texts(env, run.pid)
                if len(shown) != 1:
                    raise harness.HarnessError(f"the message shows {shown}, not one sentence")
                save(out, image.png(), "a refusal over the second dialog", display=display.kind,
                     title=dialog.title(), message=shown[0])


def open_file_types(run, dialog):
    """Clicks the dialog's file-type list open, and moves the pointer off the
    window."""
    display = dialog.display
    dialog.screen.wait_still()
    x, y, width, height = client_geometry(display, dialog.id)
    # The list's button is the last widget above Cancel and Open.
    display.xdotool("mousemove", str(x + width - 55), str(y + height - 70), "click", "1")
    pointer_away(display)
    wait_for("the file-type list to open",
             lambda: any(display.geometry(w)[2] > 50 for w in run.windows() if w != dialog.id))


class PaneRun:
    """The program started in a tmux pane, as in a terminal: what harness.Window
    needs of a run (its session and its windows)."""

    def __init__(self, session, env, cwd):
        self.session = session
        self.tmux = ["tmux", "-S", str(session.folder / "tmux"), "-f", "/dev/null"]
        columns, rows = CONSOLE_SIZE
        self._tmux("new-session", "-d", "-x", str(columns), "-y", str(rows), "-c", str(cwd),
                   f"exec {harness.binary()}", env=env)
        self._tmux("set-option", "-g", "status", "off")
        self.pid = int(self._tmux("display-message", "-p", "#{pane_pid}"))
        self.seen = set()

    def _tmux(self, *args, env=None):
        result = subprocess.run(self.tmux + list(args), env=env or self.session.test_env(),
                                capture_output=True, text=True, timeout=harness.STEP_TIMEOUT)
        if result.returncode != 0:
            raise harness.HarnessError(f"tmux {' '.join(args)} failed: {result.stderr}")
        return result.stdout

    def windows(self):
        return self.session.display.windows(self.pid)

    def dialog(self):
        def new_window():
            new = [w for w in self.windows() if w not in self.seen]
            return new[-1] if new else None

        window = wait_for("a dialog of the program", new_window)
        self.seen.add(window)
        return harness.Window(self, window)

    def screen_text(self):
        return self._tmux("capture-pane", "-p")

    def cursor(self):
        return tuple(int(n) for n in
                     self._tmux("display-message", "-p", "#{cursor_x} #{cursor_y}").split())

    def stop(self):
        subprocess.run(self.tmux + ["kill-server"], env=self.session.test_env(),
                       capture_output=True, timeout=harness.STEP_TIMEOUT)


def console_picture(sample, out):
    with harness.Session() as session:
        env = picture_env(session)
        folder = sample_in_home(session, sample)
        pane = PaneRun(session, env, folder)
        try:
            pane.dialog().choose(str(folder / "old.db"))
            pane.dialog().choose(str(folder / "new.db"))
            wait_for("the final prompt",
                     lambda: pane.screen_text().rstrip("\n").endswith(texts.PRESS_RETURN.strip()))
            screen = pane.screen_text()
            columns, rows = CONSOLE_SIZE
            save(out, render_console(screen, pane.cursor()), "the console at the end of a run",
                 columns=columns, rows=rows,
                 screen=[row.rstrip() for row in screen.split("\n")[:rows]])
        finally:
            pane.stop()


def render_console(text, cursor):
    """Draws the terminal's rows (light on dark, with a block cursor) with
    ImageMagick, without a time or any other metadata in the file; yields the
    PNG."""
    columns, rows = CONSOLE_SIZE
    lines = (text.split("\n") + [""] * rows)[:rows]
    column, row = cursor
    lines[row] = lines[row][:column].ljust(column) + "\u2588" + lines[row][column + 1:]
    size, pitch, margin = 13, 16, 12
    # DejaVu Sans Mono's letters are 0.602 of the font size wide.
    width = round(columns * 0.602 * size) + 2 * margin
    height = rows * pitch + 2 * margin
    background = "#1d1f21"
    command = ["convert", "-size", f"{width}x{height}", f"xc:{background}", "-fill", "#d8dad8",
               "-font", CONSOLE_FONT, "-pointsize", str(size)]
    for number, line in enumerate(lines):
        if line.strip():
            # ImageMagick reads escapes in the text that it draws.
            drawn = line.replace("\\", "\\\\").replace("%", "%%")
            command += ["-annotate", f"+{margin}+{margin + number * pitch + size}", drawn]
    command += ["-depth", "8", "-colors", "32", "-strip", "-define",
                "png:exclude-chunks=date,time", "png:-"]
    return subprocess.run(command, check=True, capture_output=True).stdout


def windows_dialog_picture(sample, out):
    """`sample` is not used: Windows' dialog opens in the desktop folder."""
    exe = os.environ["SCOREBRIDGE_EXE"]
    with harness.Session() as session:
        display = session.display
        # An empty home: Wine shows it as the desktop folder.
        home = session.folder / "wine-home"
        home.mkdir()
        env = dict(session.test_env(), HOME=str(home), WINEPREFIX=os.environ["WINEPREFIX"],
                   WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree=;mshtml=", TZ="UTC")
        subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=300)
        # A caret that blinks would be in the picture or not, by chance.
        subprocess.run(["wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v",
                        "CursorBlinkRate", "/t", "REG_SZ", "/d", "-1", "/f"], env=env,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=120, check=True)
        # Wine's own desktop, where Wine draws the windows' frames as Windows does.
        width, height = 800, 600
        program = subprocess.Popen(["wine", "explorer", f"/desktop=pictures,{width}x{height}",
                                    exe], env=env, cwd=home, stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            desktop = wait_for("Wine's desktop", lambda: display.xdotool(
                "search", "--onlyvisible", "--name", "^pictures", check=False).split(),
                timeout=120)[0]
            display.xdotool("mousemove", str(harness.SCREEN[0] - 1), str(harness.SCREEN[1] - 1))
            shown = wait_for("Windows' file dialog",
                             lambda: drawn_window(display, desktop), timeout=120)
            titles = window_titles(session, env, home, f"/desktop=pictures,{width}x{height}")
            if len(titles) != 1:
                raise harness.HarnessError(f"Wine's desktop shows these windows: {titles}")
            save(out, shown.png(), "the first dialog", display="wine", title=titles[0])
        finally:
            program.kill()
            program.wait()
            subprocess.run(["wineserver", "-k"], env=env, capture_output=True)


# Writes the titles of the visible top-level windows of its desktop into the
# file that it is given, one a line, in UTF-8, and a last line "." once all are
# there.
WINDOW_TITLES_C = r"""
#include <windows.h>
#include <stdio.h>

static FILE* out;

static BOOL CALLBACK put_title(HWND window, LPARAM unused) {
  wchar_t title[1024];
  char utf8[4096];
  (void)unused;
  if (!IsWindowVisible(window) || GetWindowTextW(window, title, 1024) <= 0) return TRUE;
  if (WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof utf8, NULL, NULL) > 0) {
    fprintf(out, "%s\n", utf8);
  }
  return TRUE;
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 || (out = _wfopen(argv[1], L"w")) == NULL) return 2;
  EnumWindows(put_title, 0);
  fprintf(out, ".\n");
  return fclose(out) == 0 ? 0 : 1;
}
"""


def window_titles(session, env, home, desktop):
    """The titles of the windows on Wine's desktop, as Windows reports them:
    the title bar is drawn inside Wine's desktop, where X does not see it."""
    source = session.folder / "window_titles.c"
    source.write_text(WINDOW_TITLES_C)
    program = session.folder / "window_titles.exe"
    subprocess.run(["x86_64-w64-mingw32-gcc", "-municode", "-O1", "-o", str(program), str(source)],
                   check=True, timeout=harness.STEP_TIMEOUT * 3)
    listed = session.folder / "titles.txt"
    # Started in the same desktop, so that it sees the dialog's window.
    subprocess.run(["wine", "explorer", desktop, str(program), "Z:" + str(listed).replace("/", "\\")],
                   env=env, cwd=home, stdin=subprocess.DEVNULL, capture_output=True,
                   timeout=120)
    def whole_list():
        lines = listed.read_text(encoding="utf-8").splitlines() if listed.exists() else []
        # In a tuple, so that an empty list counts as found.
        return (lines[:-1],) if lines[-1:] == ["."] else None

    return wait_for("the list of Wine's windows", whole_list, timeout=60)[0]


def drawn_window(display, desktop):
    """The part of Wine's desktop that is not its background, once the screen
    is still; None while there is none. The dialog opens at the top left, so
    the desktop's bottom right shows the background."""
    # Wine paints a new dialog in steps, with pauses longer than wait_still's.
    image = last = None
    for _ in range(60):
        last, image = image, display.screen.image().crop(*display.geometry(desktop))
        if image == last:
            break
        time.sleep(1)
    else:
        raise harness.HarnessError("Wine's desktop did not stay still for a second")
    background = image.rgb[-3:]
    line = image.width * 3
    rows = [y for y in range(image.height)
            if image.rgb[y * line:(y + 1) * line] != background * image.width]
    if not rows:
        return None
    columns = [x for x in range(image.width)
               if any(image.rgb[y * line + x * 3:y * line + x * 3 + 3] != background
                      for y in range(rows[0], rows[-1] + 1))]
    return image.crop(columns[0], rows[0], columns[-1] - columns[0] + 1, rows[-1] - rows[0] + 1)


def gather(target, records):
    """Writes the records OUT.json of the pictures into one file, each under
    the picture's path in the README (docs/OUT.png), with the digest of the
    scripts that took them."""
    pictures = {f"docs/{record.with_suffix('.png').name}": json.loads(record.read_text())
                for record in records}
    target.write_text(json.dumps({"scripts": scripts_digest(),
                                  "pictures": dict(sorted(pictures.items()))},
                                 indent=2, ensure_ascii=False) + "\n")


def main():
    kind, source, out = sys.argv[1], sys.argv[2], Path(sys.argv[3])
    if kind == "gather":
        gather(Path(source), [Path(name) for name in sys.argv[3:]])
        return
    pictures = {"dialog": dialog_picture, "refusal": refusal_picture, "console": console_picture,
                "windows-dialog": windows_dialog_picture}
    pictures[kind](source, out)


if __name__ == "__main__":
    main()
