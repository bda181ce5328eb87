"""OVMF's form browser as it stands on the screen model: the form's title,
its item rows and their look, a dialog box over the form.

The layout of EDK2's display engine on an 80-column console: the title in
a frame at the top (row 1), the items from row 3 down to the key help
frame at the bottom, a ref marked by '>' in column 1, prompts from column
3, the value of a question or text from column 29, the help text from
column 57. An item without a value may write its prompt up to the help
column; a long prompt or value wraps onto further rows. The colours say
what an item is: blue on gray a subtitle, bright black on gray an item
grayed out by its condition, white on black the highlighted item (its
prompt, or its value when it has one), black on gray the rest. A 'v' (or '^') at the right end of the items area says
that the form goes on below (above) the screen.
"""
import re
from dataclasses import dataclass

PROMPT_COLUMN = 3
VALUE_COLUMN = 29
HELP_COLUMN = 57
FIRST_ITEM_ROW = 3
BLUE, WHITE, BLACK = 34, 37, 30
BLACK_BACKGROUND = 40


@dataclass
class Row:
    number: int
    marker: str       # '>' for a ref
    wide: str         # the text from the prompt column to the help column
    prompt: str       # the text of the prompt column alone
    grayed: bool
    subtitle: bool
    highlighted: bool


@dataclass
class FormScreen:
    title: str
    rows: list        # the item rows that hold any text
    dialog: list      # the text lines of a box drawn over the form, if any
    key_help: str
    more_above: bool  # the browser's marks that the form goes on beyond the screen
    more_below: bool

    def highlighted(self):
        """The rows of the highlighted item, top first."""
        return [row for row in self.rows if row.highlighted]


def _text(cells, row, start, end):
    return "".join(cell[0] for cell in cells[row][start:end])


def _look(cells, row, start, end):
    """(grayed, subtitle, highlighted): the first written cell in the range
    tells the first two; the highlight lies on the prompt of a ref, an
    action or a text and on the value of a question."""
    written = [cell for cell in cells[row][start:end] if cell[0] != " "]
    if not written:
        return False, False, False
    first = written[0]
    highlighted = any(cell[2] == BLACK_BACKGROUND and cell[1] == WHITE for cell in written)
    return first[3] and first[1] == BLACK, first[1] == BLUE, highlighted


def _key_help_row(cells):
    for number in range(FIRST_ITEM_ROW, len(cells)):
        if cells[number][0][0] == "┌":
            return number
    return len(cells)


def _dialog(cells, bottom):
    """The lines inside a box whose top corner stands in the items area."""
    for number in range(FIRST_ITEM_ROW, bottom):
        line = _text(cells, number, 1, len(cells[number]))
        corner = line.find("┌")
        if corner >= 0:
            start = corner + 1
            lines = []
            for inner in range(number + 1, len(cells)):
                text = _text(cells, inner, start + 1, len(cells[inner]))
                if text.lstrip().startswith("└") or "└" in text[:2]:
                    break
                lines.append(text.split("│")[0].strip())
            return [line for line in lines if line]
    return []


def read(cells):
    """The form on the screen (cells as browser_session.Session.snapshot
    gives them)."""
    title = _text(cells, 1, 1, len(cells[1]) - 1).replace("│", " ").strip()
    bottom = _key_help_row(cells)
    rows = []
    more = {"^": False, "v": False}
    for number in range(FIRST_ITEM_ROW, bottom):
        wide = _text(cells, number, PROMPT_COLUMN, HELP_COLUMN).rstrip()
        marker = _text(cells, number, 1, 2)
        if wide.strip() in more and len(wide) > HELP_COLUMN - PROMPT_COLUMN - 4:
            more[wide.strip()] = True
            continue
        if not wide.strip() and marker != ">":
            continue
        grayed, subtitle, highlighted = _look(cells, number, PROMPT_COLUMN, HELP_COLUMN)
        rows.append(Row(number, marker, wide, _text(cells, number, PROMPT_COLUMN, VALUE_COLUMN).rstrip(),
                        grayed, subtitle, highlighted))
    key_help = " ".join(_text(cells, number, 1, len(cells[number]) - 1).replace("│", " ").strip()
                        for number in range(bottom, len(cells)))
    return FormScreen(title, rows, _dialog(cells, bottom), re.sub(r"\s+", " ", key_help).strip(), more["^"],
                      more["v"])


def squeeze(text):
    """A prompt without its white space: the browser wraps long prompts
    at spaces and inside long words alike."""
    return re.sub(r"\s+", "", text)


def as_drawn(text):
    """The text as the PC-ANSI terminal draws it: a character that code
    page 437 lacks becomes '?'."""
    return "".join(char if char.encode("cp437", "replace") != b"?" or char == "?" else "?" for char in text)


def merge(collected, rows):
    """Adds to collected (the rows of a form seen so far, top first) the
    rows of a screen further down the same form: the screen's first rows
    that continue collected's last ones are not added twice."""
    keys = [(row.wide, row.grayed, row.subtitle) for row in collected]
    new = [(row.wide, row.grayed, row.subtitle) for row in rows]
    for start in range(len(keys)):
        overlap = keys[start:]
        if len(overlap) <= len(new) and new[:len(overlap)] == overlap:
            return collected + rows[len(overlap):]
        if len(overlap) > len(new) and overlap[:len(new)] == new:
            return collected
    return collected + rows
