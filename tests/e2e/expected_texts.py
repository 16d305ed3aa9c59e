"""What the program writes, in one place, so that every end-to-end case builds
its expected output from the same texts.

The recovery phases' lines are built by ScorePhase and CollectionPhase; the
outcomes at the bottom depend on how far the phases read the databases.
"""

import os
import re
from dataclasses import dataclass, field
from typing import List

NO_DISPLAY = ("Could not show the file dialog: no graphical display could be opened. "
              "Start scorebridge from your desktop, not over SSH.\n")


# The program's sentences are kept once, in tests/support/sentences.txt, which
# the C++ tests compare with the program's own.
_SENTENCES_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support",
                               "sentences.txt")


def _kept_sentences():
    kept = {}
    with open(_SENTENCES_FILE, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line or line.startswith("#"):
                continue
            name, text = line.split(": ", 1)
            assert name not in kept, f"{name} is kept twice in {_SENTENCES_FILE}"
            kept[name] = text
    return kept


_KEPT = _kept_sentences()


def sentence(name, **fields):
    """The sentence `name`, each {field} filled with its value; a sentence
    nobody keeps, or a field left open, is an error rather than an empty
    expectation."""
    text = _KEPT[name]
    for field_name, value in fields.items():
        mark = "{" + field_name + "}"
        assert mark in text, f"{name} has no field {mark}"
        text = text.replace(mark, value)
    assert not re.search(r"\{[a-z_]+\}", text), f"{name} has a field left unfilled: {text}"
    return text


SELECT_OLD = sentence("select_old") + "\n"
OLD_TITLE = sentence("old_title")
NEW_TITLE = sentence("new_title")
SELECT_NEW = sentence("select_new") + "\n"
FOREIGN_KEYS_OFF = "0\n"
SCORES_HEADING = sentence("scores_heading") + "\n"
COLLECTIONS_HEADING = sentence("collections_heading") + "\n"
DONE = sentence("done") + "\n"
DASHES = sentence("dashes") + "\n"
SUMMARY = sentence("summary_heading") + "\n"
PRESS_RETURN = sentence("press_return") + "\n"

NO_FILE = sentence("no_file") + "\n"

# The dialogs' refusals of a pair that would carry nothing over.
OLD_HOLDS_NOTHING = sentence("old_holds_nothing")
NEW_UNSCANNED = sentence("new_unscanned")
NO_SONG_IN_COMMON = sentence("no_song_in_common")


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
    return sentence("songs_folder_moved", old=old, new=new)


def songs_folder_case(old, new):
    """The refusal of a new database whose song paths differ from the old
    database's, in `old`, in the letters' case alone, in `new`."""
    return sentence("songs_folder_case", old=old, new=new)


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
