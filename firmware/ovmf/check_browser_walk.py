#!/usr/bin/env python3
"""Walks every form of the four form sets in OVMF's own browser by keys,
and compares what the browser shows on each with what the emulator's
browser engine says is shown for the same variables.

One boot with SetupOpen.efi, QEMU's serial console on a pipe drawn on a
screen model (vt_screen). SetupOpen prints every store's variable first;
setupsim gets them (--vars) and answers, per form, which items a user
sees (--show --json) and where each ref leads (--dump-forms). Then, for
each form set in SetupOpen's order, starting on its first form:

- the form on the screen must carry the title of the form expected;
- its items (prompts, grayed or not) must be those that setupsim shows,
  in the same order; a difference fails the test unless KNOWN_DIFFERENCES
  explains it;
- every ref that a user can follow (shown, not grayed) to a form not yet
  reached is selected with the arrow keys and opened with Enter, and the
  walk goes on there; Esc comes back;
- Esc on the first form leaves the form set, and its SendForm must return
  EFI_SUCCESS.

It fails on a form that the content links to and that a user can reach
for these variables but that the walk did not reach, on a box drawn over
a form (an error), on a browser that stops answering, and on a processor
exception. The machine must power off after the last form set.

Usage: check_browser_walk.py --loader BOOTX64.EFI --volume SetupVolume.fv
           --opener SetupOpen.efi --setupsim setupsim [--serial-log FILE] [--observations FILE]
"""
import json
import os
import re
import sys
import tempfile
import time

import browser_form
import browser_session
import emulator_forms
import run_ovmf

# SetupOpen's order: name, GUID, first form.
FORM_SETS = [
    ("Main", "4D2B0B66-3C1E-4115-B810-30EF8669EB08", 0x0001),
    ("Advanced", "61F90F18-922D-4F5A-BA21-5D11ED8DD1D5", 0x0001),
    ("Security", "D6E5D4DD-1537-4680-B804-676FB7E36DB5", 0x0001),
    ("UEFI Drivers", "23D6D0FE-1F6F-4260-8AE2-5E97BF09B0C9", 0x0001),
]

# Where EDK2's browser and the emulator's were seen to differ, and why:
# (form set, form id, pattern of the prompt as the difference names it,
# reason). OVMF 2022.11's browser decides a suppressif or grayoutif by the
# first test of its expression alone (Main's memory line 2 is hidden by
# "KqCpuFlags[2..3] == 0 OR KqCpuFlags[2..3] == 1" here, and EDK2 decides
# by "== 0"); the emulator evaluates the whole expression, as the IFR
# defines it. Taking the first test alone predicts exactly these
# differences and no other on the forms the walk reaches (and, on forms it
# cannot reach with these variables, Advanced 0x9613 and Security 0x0009).
FIRST_TEST_ONLY = "EDK2 decides the condition by its first test alone"
KNOWN_DIFFERENCES = [
    ("Main", 0x0003, r"(DIMM|Slot) \d", "memory lines 2-8: " + FIRST_TEST_ONLY),
    ("Advanced", 0x000B, r"\s*This selection will disable secure boot", FIRST_TEST_ONLY),
    ("Advanced", 0x000B, r"Enable MS UEFI CA key", FIRST_TEST_ONLY),
    ("Advanced", 0x000B, r"\s*Requires BIOS Administrator Password", "suppressif NOT (...): " + FIRST_TEST_ONLY),
    ("Advanced", 0x0007, r"Docking USB Ports", FIRST_TEST_ONLY),
]
# Key presses at most to move over one form.
MOVES_PER_FORM = 80


class Walk:
    def __init__(self, session, emulator, checks):
        self.session, self.emulator, self.checks = session, emulator, checks
        self.reached = set()
        self.differences = []
        self.explained = []
        self.screens = []
        self.observed = []  # (form set, form, prompt, emulator's state, EDK2's)
        self.stopped = None  # why the walk of the current form set gave up

    def screen(self):
        return browser_form.read(self.session.snapshot())

    def press(self, key):
        if not self.session.press(key):
            self.stopped = f"the browser did not answer {key}" + (
                " (processor exception)" if self.session.crashed() else "")
            return False
        return True

    def wait_for_title(self, title, timeout=60.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.session.settle(timeout=max(deadline - time.monotonic(), 0.1)):
                screen = self.screen()
                if screen.title == title and "Esc=Exit" in screen.key_help:
                    return screen
            if self.session.crashed() or self.session.ended():
                break
            time.sleep(0.2)
        return None

    def difference(self, form_set, form_id, prompt, what):
        line = f"{form_set} form 0x{form_id:04X} {prompt!r}: {what}"
        for known_set, known_form, pattern, reason in KNOWN_DIFFERENCES:
            if (known_set, known_form) == (form_set, form_id) and re.match(pattern, prompt):
                self.explained.append(f"{line} (known: {reason})")
                return
        self.differences.append(line)

    def compare(self, form_set, form_id, screen, rows):
        """The form's rows against the emulator's items, in order; the rows
        of a form that differs are kept for the report."""
        before = len(self.differences)
        self._compare(form_set, form_id, rows)
        if len(self.differences) > before:
            self.screens.append((form_set, form_id, screen.title, rows))

    def _compare(self, form_set, form_id, rows):
        rows = [row for row in rows if row.prompt.strip() or row.subtitle]
        information = self.emulator.information(form_set)
        at = 0
        for item in self.emulator.visible(form_set, form_id):
            found = match_item(item, rows, at, item["prompt"] in information)
            self.observed.append((form_set, form_id, item["prompt"], item["state"],
                                  "absent" if found is None else "grayed" if rows[found[0]].grayed else "shown"))
            if found is None:
                self.difference(form_set, form_id, item["prompt"], f"the emulator shows it ({item['state']}), "
                                "EDK2's browser does not")
                continue
            start, end = found
            for extra in rows[at:start]:
                self.difference(form_set, form_id, extra.wide.strip(), "EDK2's browser shows it, the emulator does not")
            grayed = rows[start].grayed
            if grayed != (item["state"] == "grayed"):
                self.difference(form_set, form_id, item["prompt"],
                                f"EDK2's browser shows it {'grayed' if grayed else 'not grayed'}, "
                                f"the emulator {item['state']}")
            at = end
        for extra in rows[at:]:
            self.difference(form_set, form_id, extra.wide.strip(), "EDK2's browser shows it, the emulator does not")

    def select(self, item):
        """Moves the highlight to the item, down first, then up; False when
        it is not met."""
        wanted = browser_form.squeeze(browser_form.as_drawn(item["prompt"]))
        for key in ("down", "up"):
            previous = None
            for _ in range(MOVES_PER_FORM):
                screen = self.screen()
                highlighted = screen.highlighted()
                if highlighted and highlights(screen.rows, highlighted[0], wanted):
                    return True
                now = ([row.wide for row in screen.rows], [row.number for row in highlighted])
                if now == previous or not self.press(key):
                    break
                previous = now
        return False

    def scan(self, screen):
        """The rows of a form longer than the screen: the highlight is
        moved down to the form's end, and the screens are joined."""
        collected = screen.rows
        previous = None
        for _ in range(MOVES_PER_FORM):
            now = ([row.wide for row in screen.rows], [row.number for row in screen.highlighted()])
            if (not screen.more_below and now == previous) or not self.press("down"):
                break
            previous = now
            screen = self.screen()
            collected = browser_form.merge(collected, screen.rows)
        return collected

    def visit(self, form_set, form_id, screen):
        self.reached.add(form_id)
        self.compare(form_set, form_id, screen, self.scan(screen) if screen.more_below else screen.rows)
        title = self.emulator.title(form_set, form_id)
        for item, target in self.emulator.links(form_set, form_id):
            if target in self.reached or self.stopped:
                continue
            if not self.select(item):
                self.checks.expect(False, f"{form_set}: select {item['prompt']!r} on form 0x{form_id:04X}")
                continue
            if not self.press("enter"):
                return
            expected = self.emulator.title(form_set, target)
            opened = self.wait_for_title(expected, timeout=20)
            now = self.screen()
            if now.dialog:
                self.stopped = f"a box over form 0x{form_id:04X} after {item['prompt']!r}: {' / '.join(now.dialog)}"
                return
            if opened is None:
                self.checks.expect(False, f"{form_set}: {item['prompt']!r} opens form 0x{target:04X} {expected!r}",
                                   f"the screen shows {now.title!r}")
                if now.title == title:
                    continue
                self.stopped = "the walk lost its way"
                return
            self.visit(form_set, target, opened)
            if self.stopped:
                return
            if not self.press("esc") or self.wait_for_title(title, timeout=20) is None:
                self.stopped = self.stopped or f"Esc on form 0x{target:04X} did not come back to {title!r}"
                return


def highlights(rows, first, wanted):
    """True when the item whose first row is `first` has the prompt
    `wanted` (without white space): a wrapped prompt goes on in the rows
    below, in the prompt column or across the row."""
    start = rows.index(first)
    for column in ("wide", "prompt"):
        text = ""
        for row in rows[start:]:
            piece = browser_form.squeeze(getattr(row, column))
            if not piece or not wanted.startswith(text + piece):
                break
            text += piece
            if text == wanted:
                return True
    return False


def match_item(item, rows, at, information=False):
    """(first row, row after the last) of the item's prompt in rows from
    at on, or None. A question or text with a value keeps its prompt in
    the prompt column; the others may use the row up to the help column.
    A prompt that is an information line (filled from this machine's
    SMBIOS tables) matches the next row that is no subtitle."""
    if information:
        return (at, at + 1) if at < len(rows) and not rows[at].subtitle else None
    wanted = browser_form.squeeze(browser_form.as_drawn(item["prompt"]))
    columns = ["prompt", "wide"] if item["kind"] in emulator_forms.WITH_VALUE else ["wide"]
    for start in range(at, len(rows)):
        for column in columns:
            text, end = "", start
            while end < len(rows) and len(text) < len(wanted):
                piece = browser_form.squeeze(getattr(rows[end], column))
                if not piece or not wanted.startswith(text + piece):
                    break
                text, end = text + piece, end + 1
            if text == wanted:
                return start, end
    return None


def walk_form_sets(session, emulator, checks):
    walk = Walk(session, emulator, checks)
    at = 0
    for name, guid, root in FORM_SETS:
        walk.reached, walk.stopped = set(), None
        screen = walk.wait_for_title(emulator.title(name, root), timeout=90)
        if not checks.expect(screen is not None, f"{name}: its first form is drawn",
                             f"the screen shows {walk.screen().title!r}"):
            return walk
        walk.visit(name, root, screen)
        checks.expect(walk.stopped is None, f"{name}: the walk ended on its first form", walk.stopped or "")
        expected = emulator.reachable(name, root)
        missing = sorted(expected - walk.reached)
        checks.expect(not missing, f"{name}: all {len(expected)} forms a user can reach were reached",
                      ", ".join(f"0x{form:04X} {emulator.title(name, form)!r}" for form in missing))
        if walk.stopped:
            return walk
        walk.press("esc")
        line = session.wait_for_text(rf"SETUP-OPEN SENDFORM {guid} (\S+) ", at, timeout=30)
        checks.expect(line is not None and line.group(1) == "0x0", f"{name}: SendForm returned EFI_SUCCESS",
                      line.group(1) if line else "no SENDFORM line")
        if line is None:
            return walk
        at = line.end()
    return walk


def main(argv):
    parser = run_ovmf.check_arguments(__doc__, ("--loader", "--volume", "--opener", "--setupsim"))
    parser.add_argument("--observations", help="write what each side showed of each item to this JSON file")
    arguments = parser.parse_args(argv)
    if run_ovmf.skipped():
        return run_ovmf.SKIP_CODE
    checks = run_ovmf.Checks()
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="setup-ovmf-walk-") as work:
        session = browser_session.Session(arguments.loader, arguments.volume, arguments.opener, work=work)
        try:
            walk = None
            if checks.expect(session.wait_for_text(r"SETUP-OPEN VARS \d+ \d+", timeout=90) is not None,
                             "SetupOpen printed the stores' variables"):
                variables = os.path.join(work, "variables.txt")
                count = emulator_forms.write_variables(session.text(), variables)
                checks.expect(count > 0, f"{count} store variables handed to setupsim")
                emulator = emulator_forms.EmulatorForms(arguments.setupsim, variables)
                for name, _, _ in FORM_SETS:
                    emulator.load(name)
                walk = walk_form_sets(session, emulator, checks)
            checks.expect(session.close(timeout=30), "the machine powered off after the last form set")
        finally:
            if session.process.poll() is None:
                session.process.kill()
        text = session.text()
    run_ovmf.save_serial(arguments.serial_log, text)
    checks.expect(run_ovmf.EXCEPTION_MARK not in text, "no processor exception")
    if walk is not None and arguments.observations:
        with open(arguments.observations, "w") as file:
            json.dump(walk.observed, file, indent=0)
    if walk is not None:
        for line in walk.explained:
            print(f"KNOWN DIFFERENCE: {line}")
        for line in walk.differences:
            print(f"DIFFERENCE: {line}")
        for form_set, form_id, title, rows in walk.screens:
            print(f"--- EDK2's browser on {form_set} form 0x{form_id:04X} {title!r}:")
            for row in rows:
                look = "grayed" if row.grayed else "subtitle" if row.subtitle else ""
                print(f"  {row.marker or ' '} {row.wide:<54} {look}")
        checks.expect(not walk.differences, "EDK2's browser shows on every form what the emulator shows",
                      f"{len(walk.differences)} differences")
    print(f"{checks.passed} checks passed, {checks.failed} failed, {time.monotonic() - started:.0f} s")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
