"""What the program writes, in one place, so that every end-to-end case builds
its expected output from the same texts.

The recovery phases' lines are built by ScorePhase and CollectionPhase; the
outcomes at the bottom depend on how far the phases read the databases.
"""

from dataclasses import dataclass, field
from typing import List

SELECT_OLD = "select your old db\n"
OLD_TITLE = "Select your old database (for example a backup)"
NEW_TITLE = "Select the game's new database"
SELECT_NEW = "select your new db\n"
FOREIGN_KEYS_OFF = "0\n"
SCORES_HEADING = "Recovering Scores\n"
COLLECTIONS_HEADING = "Recovering Collections\n"
DONE = "Done!\n"
DASHES = "-" * 26 + "\n"
SUMMARY = "Summary:\n"
PRESS_RETURN = "press return to close...\n"

NO_FILE = "No File\n"
NO_DISPLAY = ("Could not show the file dialog: no graphical display could be opened. "
              "Start scorebridge from your desktop, not over SSH.\n")


# The dialogs' refusals of a pair that would carry nothing over.
OLD_HOLDS_NOTHING = ("This database holds no scores and no collection entries, so there is "
                     "nothing to carry over; pick your old database (for example a backup) that "
                     "holds them.")
NEW_UNSCANNED = ("This database holds no charts and no song folders: the game has not scanned "
                 "your songs into it yet; start the game once on it with your songs in place, "
                 "close the game, then pick this file again.")
NO_SONG_IN_COMMON = ("None of the songs of your old database is in this one; pick the new "
                     "database of the same game installation.")


# How many characters of a name a message shows at most: its start and its
# end, an ellipsis between.
LONGEST_NAME = 120


def shown_name(name):
    """A name of letters alone as a message shows it."""
    if len(name) <= LONGEST_NAME:
        return name
    head = LONGEST_NAME // 2
    return name[:head] + "\u2026" + name[len(name) - (LONGEST_NAME - 1 - head):]


def songs_folder_moved(old, new):
    """The refusal of a new database whose songs lie in `new` while the old
    database has them in `old`."""
    return (f"Your old database has its songs in {old} and this one has them in {new}, and "
            f"this tool finds a song by where it lies; put the songs folder back in {old} or "
            "point the game at that place, let the game scan the songs, run this tool, and "
            "move the folder afterwards if you want; or pick the new database that belongs "
            "to this backup.")


def output_error(reason):
    """The fatal stop for a standard output that cannot be written."""
    return f"Could not write to standard output: {reason}\n"


def database_error(description):
    return f"Error: {description}\n"


@dataclass
class ScorePhase:
    """What score recovery prints and counts."""
    lines: List[str] = field(default_factory=list)
    added: int = 0
    seen: int = 0

    def output(self):
        return SCORES_HEADING + "".join(self.lines)


def added_score(chart_hash):
    return f"Added score for chart with hash: {chart_hash}\n"


def duplicate_score(chart_hash, timestamp):
    return f"Skipping duplicate with (hash, timestamp): ({chart_hash}, {timestamp})\n"


LOST_IN_OLD_DB = "Lost score with missing chart in old db\n"


def lost_in_new_db(path):
    return f'Lost score for chart "{path}" not found in new db.\n'


def lost_valid_score(form_lines, reason):
    """The loss of a score that the new database refused; `form_lines` are the
    eight field lines of its printed form, without indent, comma or line break,
    and `reason` what its closing line says after the brace and a comma."""
    return ("Lost valid score: Score {\n" + "".join(f"    {line},\n" for line in form_lines)
            + "}, " + reason + "\n")


@dataclass
class CollectionPhase:
    """What collection recovery prints, and its summary lines (without line
    breaks). The second pass visits the collections in no fixed order, so its
    lines and the summary lines may come in any order from run to run."""
    first_pass: List[str] = field(default_factory=list)
    second_pass: List[str] = field(default_factory=list)
    summary: List[str] = field(default_factory=list)

    def output(self):
        return COLLECTIONS_HEADING + "".join(self.first_pass) + "".join(self.second_pass)


def up_to_phases():
    return SELECT_OLD + SELECT_NEW + FOREIGN_KEYS_OFF


def summary(scores, collections):
    return (DONE + DASHES + SUMMARY + f"Recovered {scores.added}/{scores.seen} scores\n"
            + "".join(line + "\n" for line in collections.summary) + DASHES)


def completed_run(scores=None, collections=None):
    """Standard output of a run that reaches the final prompt."""
    scores = scores or ScorePhase()
    collections = collections or CollectionPhase()
    return (up_to_phases() + scores.output() + collections.output() + summary(scores, collections)
            + PRESS_RETURN)


# What a run over Session.library_files() prints in its score phase.
LIBRARY_SCORES = ScorePhase(lines=[added_score("hash-a")], added=1, seen=1)
