#!/usr/bin/env python3
"""A setting changed by keys in OVMF's own browser and saved on every form
that has one a user can change, still there after a restart.

Two boots with SetupOpen.efi on one variable store file. In the first, for
each form set in SetupOpen's order, the walk goes by the arrow keys and
Enter to each form that a user can reach and that has a setting a user can
change (shown, not grayed, in a non-volatile store, not one that asks for
a restart), changes the first such setting (a checkbox by Enter, a one-of
by Enter, Down, Enter in its list of options), saves with F10 (answering
'y' to a confirmation) and goes back by Esc. The second boot prints the
stores' variables again: each changed setting must hold its new value,
and no other byte of any non-volatile store may have changed.

The forms, their settings and where each is stored come from setupsim
(--dump-forms, --show) for the variables that SetupOpen printed.

Usage: check_browser_save.py --loader BOOTX64.EFI --volume SetupVolume.fv
           --opener SetupOpen.efi --setupsim setupsim [--serial-log FILE]
"""
import os
import sys
import tempfile
import time

import browser_session
import check_browser_walk
import emulator_forms
import run_ovmf

EFI_VARIABLE_NON_VOLATILE = 0x1


def read_variables(session, path, timeout=90):
    """{name: (attributes, bytes)} from SetupOpen's VAR lines, or None."""
    if session.wait_for_text(r"SETUP-OPEN VARS \d+ \d+", timeout=timeout) is None:
        return None
    emulator_forms.write_variables(session.text(), path)
    variables = {}
    with open(path) as file:
        for line in file:
            name, _, attributes, _, data = line.split()
            variables[name] = (int(attributes, 16), bytes.fromhex(data))
    return variables


def first_setting(emulator, variables, form_set, form_id):
    """The first setting of the form a user can change and that is kept
    across a restart: (item, question), or None."""
    for item in emulator.visible(form_set, form_id):
        question = emulator.questions.get((form_set, item["id"])) if item["id"] is not None else None
        if (item["state"] != "shown" or question is None or question["kind"] not in ("checkbox", "oneof")
                or "reset-required" in question["flags"]):
            continue
        stored = variables.get(question["store"])
        if stored and stored[0] & EFI_VARIABLE_NON_VOLATILE and question["width"] == 1:
            if question["kind"] == "checkbox" or len(question["options"]) > 1:
                return item, question
    return None


def new_value(question, old):
    """What the keys make of the setting: a checkbox flips; a one-of takes
    the option below the current one in its list (Down)."""
    if question["kind"] == "checkbox":
        return 0 if old else 1
    options = question["options"]
    at = options.index(old) if old in options else 0
    return options[min(at + 1, len(options) - 1)]


class Saver(check_browser_walk.Walk):
    def __init__(self, session, emulator, checks, variables):
        super().__init__(session, emulator, checks)
        self.variables = variables
        self.changed = []  # (form set, form, prompt, store, offset, expected value)

    def go(self, form_set, root, target):
        """Follows the refs from root to target; the titles passed, or None."""
        titles = [self.emulator.title(form_set, root)]
        for item, form in self.emulator.path(form_set, root, target):
            if not self.select(item) or not self.press("enter"):
                return None
            if self.wait_for_title(self.emulator.title(form_set, form), timeout=20) is None:
                return None
            titles.append(self.emulator.title(form_set, form))
        return titles

    def back(self, titles):
        for title in reversed(titles[:-1]):
            if not self.press("esc") or self.wait_for_title(title, timeout=20) is None:
                return False
        return True

    def change(self, form_set, form_id, item, question):
        old = self.variables[question["store"]][1][question["offset"]]
        expected = new_value(question, old)
        if not self.select(item):
            return f"could not move to {item['prompt']!r}"
        keys = ["enter"] if question["kind"] == "checkbox" else ["enter", "down" if expected != old else "up", "enter"]
        for key in keys:
            if not self.press(key):
                return f"the browser did not answer {key}"
        if self.screen().dialog:
            return f"a box after the change: {' / '.join(self.screen().dialog)}"
        if not self.press("f10"):
            return "the browser did not answer F10"
        for _ in range(3):
            dialog = self.screen().dialog
            if not dialog:
                break
            if not self.press("y"):
                return f"the box after F10 stayed: {' / '.join(dialog)}"
        title = self.emulator.title(form_set, form_id)
        if self.wait_for_title(title, timeout=20) is None:
            return f"after F10 the screen shows {self.screen().title!r}, not {title!r}"
        self.changed.append((form_set, form_id, item["prompt"], question["store"], question["offset"], expected))
        return None

    def run(self, form_set, root):
        forms = sorted(self.emulator.reachable(form_set, root))
        for form_id in forms:
            setting = first_setting(self.emulator, self.variables, form_set, form_id)
            if setting is None:
                continue
            what = f"{form_set} form 0x{form_id:04X}: {setting[0]['prompt']!r} changed and saved by keys"
            titles = self.go(form_set, root, form_id)
            if titles is None:
                self.checks.expect(False, what, f"the way to the form was lost on {self.screen().title!r}")
                return False
            fault = self.change(form_set, form_id, *setting)
            self.checks.expect(fault is None, what, fault or "")
            if not self.back(titles):
                self.checks.expect(False, f"{form_set}: back to the first form by Esc")
                return False
        return True


def first_boot(arguments, variables_file, work, checks):
    session = browser_session.Session(arguments.loader, arguments.volume, arguments.opener,
                                      variables=variables_file, work=work)
    changed = []
    try:
        variables = read_variables(session, os.path.join(work, "before.txt"))
        if not checks.expect(variables is not None, "first boot: SetupOpen printed the stores' variables"):
            return None, None, session
        emulator = emulator_forms.EmulatorForms(arguments.setupsim, os.path.join(work, "before.txt"))
        saver = Saver(session, emulator, checks, variables)
        at = 0
        for name, guid, root in check_browser_walk.FORM_SETS:
            emulator.load(name)
            if saver.wait_for_title(emulator.title(name, root), timeout=90) is None:
                checks.expect(False, f"{name}: its first form is drawn", f"the screen shows {saver.screen().title!r}")
                break
            if not saver.run(name, root):
                break
            saver.press("esc")
            line = session.wait_for_text(rf"SETUP-OPEN SENDFORM {guid} (\S+) ", at, timeout=30)
            if not checks.expect(line is not None, f"{name}: SendForm returned after Esc"):
                break
            at = line.end()
        changed = saver.changed
        checks.expect(session.close(timeout=30), "first boot: the machine powered off after the last form set")
        return variables, changed, session
    finally:
        if session.process.poll() is None:
            session.process.kill()


def main(argv):
    parser = run_ovmf.check_arguments(__doc__, ("--loader", "--volume", "--opener", "--setupsim"))
    arguments = parser.parse_args(argv)
    if run_ovmf.skipped():
        return run_ovmf.SKIP_CODE
    checks = run_ovmf.Checks()
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="setup-ovmf-save-") as work:
        variables_file = os.path.join(work, "OVMF_VARS_4M.fd")
        before, changed, first = first_boot(arguments, variables_file, work, checks)
        log = first.text()
        if before is not None:
            checks.expect(len(changed) > 0, f"{len(changed)} settings changed and saved")
            second = browser_session.Session(arguments.loader, arguments.volume, arguments.opener,
                                             variables=variables_file, work=work)
            after = read_variables(second, os.path.join(work, "after.txt"))
            second.process.kill()
            second.close(timeout=5)
            log += second.text()
            if checks.expect(after is not None, "second boot: SetupOpen printed the stores' variables"):
                compare(before, after, changed, checks)
    run_ovmf.save_serial(arguments.serial_log, log)
    checks.expect(run_ovmf.EXCEPTION_MARK not in log, "no processor exception")
    print(f"{checks.passed} checks passed, {checks.failed} failed, {time.monotonic() - started:.0f} s")
    return 1 if checks.failed else 0


def compare(before, after, changed, checks):
    expected = {name: bytearray(data) for name, (attributes, data) in before.items()
                if attributes & EFI_VARIABLE_NON_VOLATILE}
    for form_set, form_id, prompt, store, offset, value in changed:
        got = after.get(store, (0, b""))[1]
        checks.expect(offset < len(got) and got[offset] == value,
                      f"after the restart {store}[{offset}] holds {value} ({form_set} form 0x{form_id:04X} {prompt!r})",
                      f"it holds {got[offset] if offset < len(got) else 'nothing'}")
        expected[store][offset] = value
    others = [name for name, data in expected.items() if after.get(name, (0, b""))[1] != bytes(data)]
    checks.expect(not others, "no other byte of a non-volatile store changed",
                  "; ".join(f"{name}: {before[name][1].hex()} -> {after.get(name, (0, b''))[1].hex()}"
                            for name in others))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
