"""Takes one of the README's pictures from a real run of the program, through
the end-to-end harness (tests/e2e/harness.py); scripts/screenshots takes them
all.

    readme_pictures.py dialog SAMPLE OUT.png          the first dialog, open in
        the folder of the sample pair; on X11 with its file-type list open
        (SCOREBRIDGE_E2E_DISPLAY chooses the display, as for the tests)
    readme_pictures.py console SAMPLE OUT.png         the console at the end of
        a run on the sample pair, in a terminal (tmux) of fixed size, on X11
    readme_pictures.py windows-dialog SAMPLE OUT.png  Windows' first dialog of
        SCOREBRIDGE_EXE under Wine (WINEPREFIX names the prefix, which must
        have no Wine server running)

SAMPLE is the folder of the sample pair (old.db, new.db). The program is
SCOREBRIDGE_BINARY. Every picture is taken under the same conditions (screen
size, fonts, dialog settings, file times, time zone), so that it changes only
when what the program shows changes.
"""

import os
import shutil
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


def sample_in_home(session, sample):
    """A copy of the sample pair in the home folder, with fixed file times."""
    folder = session.home / "sample"
    folder.mkdir()
    for name in ("old.db", "new.db"):
        shutil.copyfile(Path(sample) / name, folder / name)
        os.utime(folder / name, (FILE_TIME, FILE_TIME))
    return folder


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
        run = session.start(env=env, cwd=sample_in_home(session, sample))
        dialog = run.dialog(texts.SELECT_OLD)
        if display.kind == "x11":
            open_file_types(run, dialog)
        out.write_bytes(dialog.image().png())


def open_file_types(run, dialog):
    """Clicks the dialog's file-type list open, and moves the pointer off the
    window."""
    display = dialog.display
    dialog.screen.wait_still()
    x, y, width, height = display.geometry(dialog.id)
    # The list's button is the last widget above Cancel and Open.
    display.xdotool("mousemove", str(x + width - 55), str(y + height - 70), "click", "1")
    display.xdotool("mousemove", str(harness.SCREEN[0] - 1), str(harness.SCREEN[1] - 1))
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
            render_console(pane.screen_text(), pane.cursor(), out)
        finally:
            pane.stop()


def render_console(text, cursor, out):
    """Draws the terminal's rows (light on dark, with a block cursor) with
    ImageMagick, without a time or any other metadata in the file."""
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
                "png:exclude-chunks=date,time", str(out)]
    subprocess.run(command, check=True)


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
            out.write_bytes(shown.png())
        finally:
            program.kill()
            program.wait()
            subprocess.run(["wineserver", "-k"], env=env, capture_output=True)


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


def main():
    kind, source, out = sys.argv[1], sys.argv[2], Path(sys.argv[3])
    pictures = {"dialog": dialog_picture, "console": console_picture,
                "windows-dialog": windows_dialog_picture}
    pictures[kind](source, out)


if __name__ == "__main__":
    main()
