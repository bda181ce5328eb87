"""A screen model of the terminal that OVMF's serial console draws on.

EDK2's terminal driver (PC-ANSI) draws with a few escape sequences only:
cursor positioning (ESC [ row ; col H), colours and intensity (ESC [ n m),
clearing the screen (ESC [ 2 J) and showing or hiding the cursor; its box
lines are single code page 437 bytes. The model keeps one cell per
column and row with its character and attributes. A character written
into the last column leaves the cursor there until the next character
(the wrap is deferred, as on a VT100), so that a full last row does not
scroll the screen.
"""
import re

ESCAPE = re.compile(rb"\x1b\[([0-9;?=]*)([A-Za-z])")


class Cell:
    __slots__ = ("char", "fg", "bg", "bold")

    def __init__(self, char=" ", fg=37, bg=40, bold=False):
        self.char, self.fg, self.bg, self.bold = char, fg, bg, bold


class Screen:
    def __init__(self, columns=100, rows=31):
        self.columns, self.rows = columns, rows
        self.fg, self.bg, self.bold = 37, 40, False
        self.row = self.column = 0
        self.pending_wrap = False
        self.rest = b""
        self.clear()

    def clear(self):
        self.cells = [[Cell() for _ in range(self.columns)] for _ in range(self.rows)]

    def feed(self, data):
        """Draws the bytes; an escape sequence cut at the end waits for
        the next call."""
        data = self.rest + data
        self.rest = b""
        at = 0
        while at < len(data):
            byte = data[at]
            if byte == 0x1B:
                match = ESCAPE.match(data, at)
                if match is None:
                    if len(data) - at < 16 and re.fullmatch(rb"\x1b(\[[0-9;?=]*)?", data[at:]):
                        self.rest = data[at:]
                        return
                    at += 1
                    continue
                self._control(match.group(1).decode(), match.group(2).decode())
                at = match.end()
                continue
            self._byte(byte)
            at += 1

    def _control(self, parameters, final):
        numbers = [int(part) if part.isdigit() else 0 for part in parameters.split(";")] if parameters else []
        if final == "H" or final == "f":
            row = numbers[0] if numbers else 1
            column = numbers[1] if len(numbers) > 1 else 1
            self.row = min(max(row, 1), self.rows) - 1
            self.column = min(max(column, 1), self.columns) - 1
            self.pending_wrap = False
        elif final == "m":
            for number in numbers or [0]:
                if number == 0:
                    self.fg, self.bg, self.bold = 37, 40, False
                elif number == 1:
                    self.bold = True
                elif 30 <= number <= 37:
                    self.fg = number
                elif 40 <= number <= 47:
                    self.bg = number
        elif final == "J" and (numbers or [0])[0] == 2:
            self.clear()

    def _byte(self, byte):
        if byte == 0x0D:
            self.column, self.pending_wrap = 0, False
        elif byte == 0x0A:
            self._line_feed()
        elif byte == 0x08:
            self.column, self.pending_wrap = max(self.column - 1, 0), False
        elif byte >= 0x20:
            if self.pending_wrap:
                self.column, self.pending_wrap = 0, False
                self._line_feed()
            self.cells[self.row][self.column] = Cell(bytes([byte]).decode("cp437"), self.fg, self.bg, self.bold)
            if self.column == self.columns - 1:
                self.pending_wrap = True
            else:
                self.column += 1

    def _line_feed(self):
        if self.row == self.rows - 1:
            self.cells.pop(0)
            self.cells.append([Cell() for _ in range(self.columns)])
        else:
            self.row += 1

    def text(self, row, start=0, end=None):
        return "".join(cell.char for cell in self.cells[row][start:end])

    def lines(self):
        return [self.text(row).rstrip() for row in range(self.rows)]
