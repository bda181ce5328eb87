"""The emulator's view of the forms for the variables of an OVMF run.

SetupOpen.efi prints every store's variable (SETUP-OPEN VAR lines) before
it opens the form sets; they are handed to setupsim (--vars), which then
says for each form what a user sees (--show FORMSET FORM --json) and how
the forms link (--dump-forms: each ref and its target form).
"""
import json
import re
import subprocess

FORM_LINE = re.compile(r'^\s*form (0x[0-9A-F]{4}) #\d+ "(.*)"$')
REF_LINE = re.compile(r'^\s*ref (0x[0-9A-F]{4}) #\d+ ".*" -> form (0x[0-9A-F]{4})')
QUESTION_LINE = re.compile(r'^\s*(oneof|checkbox|numeric) (0x[0-9A-F]{4}) #\d+ "(.*)" (\S+?)\[(\d+)(?:\.\.\d+)?\] '
                           r'width (\d+)(.*)$')
OPTION_LINE = re.compile(r'^\s*option (\d+) #\d+ "(.*)"')
INFO_LINE = re.compile(r'^0x[0-9A-F]+\s+(.+?) #\d+\s+"(.*)"$')
VAR_LINE = re.compile(r"SETUP-OPEN VAR (\S+ [0-9A-F-]{36} 0x[0-9A-F]+ \d+ [0-9A-F]*)\r?$", re.M)
# Kinds whose prompt stands in the prompt column beside a value column.
WITH_VALUE = {"text", "oneof", "checkbox", "numeric", "date", "time", "string", "password"}


def write_variables(console_text, path):
    """The VAR lines of the console as a setupsim --vars file; their count."""
    lines = VAR_LINE.findall(console_text)
    with open(path, "w") as file:
        for line in lines:
            name, guid, attributes, size, data = line.split(" ")
            file.write(f"{name} {guid} 0x{int(attributes, 16):08X} {size} {data}\n")
    return len(lines)


class EmulatorForms:
    def __init__(self, setupsim, variables):
        self.setupsim, self.variables = setupsim, variables
        self.forms = {}    # form set -> [(form id, title)] in the package's order
        self.targets = {}  # (form set, ref question id) -> target form id
        self.shown = {}    # (form set, form id) -> the --show object
        self.informations = {}  # form set -> the texts of its information lines
        self.questions = {}  # (form set, question id) -> store, offset, width, flags, option values

    def _run(self, *arguments):
        result = subprocess.run([self.setupsim, "--no-nvram", "--vars", self.variables, *arguments],
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise RuntimeError(f"setupsim {' '.join(arguments)} failed: {result.stderr.strip()[-500:]}")
        return result.stdout

    def load(self, form_set):
        forms = []
        question = None
        for line in self._run("--dump-forms", form_set).splitlines():
            found = QUESTION_LINE.match(line)
            if found:
                question = {"kind": found.group(1), "store": found.group(4), "offset": int(found.group(5)),
                            "width": int(found.group(6)), "flags": found.group(7).split(), "options": []}
                self.questions[(form_set, int(found.group(2), 16))] = question
                continue
            option = OPTION_LINE.match(line)
            if option and question is not None:
                question["options"].append(int(option.group(1)))
                continue
            form = FORM_LINE.match(line)
            if form:
                forms.append((int(form.group(1), 16), form.group(2)))
                continue
            ref = REF_LINE.match(line)
            if ref:
                self.targets[(form_set, int(ref.group(1), 16))] = int(ref.group(2), 16)
        self.forms[form_set] = forms
        for form_id, _ in forms:
            self.shown[(form_set, form_id)] = json.loads(self._run("--show", form_set, f"0x{form_id:04X}", "--json"))

    def information(self, form_set):
        """The texts that the driver filled into the form set's strings
        from the machine (--dump-strings info): they differ between QEMU
        and the emulated notebook."""
        if not self.informations:
            for line in self._run("--dump-strings", "info").splitlines():
                found = INFO_LINE.match(line)
                if found:
                    self.informations.setdefault(found.group(1), set()).add(found.group(2))
        return self.informations.get(form_set, set())

    def title(self, form_set, form_id):
        return self.shown[(form_set, form_id)]["form"]["title"]

    def visible(self, form_set, form_id):
        """The items shown or grayed, with a prompt."""
        return [item for item in self.shown[(form_set, form_id)]["items"]
                if item["state"] != "hidden" and item["prompt"].strip()]

    def links(self, form_set, form_id):
        """The refs of the form that a user can follow: (item, target form)."""
        found = []
        for item in self.visible(form_set, form_id):
            if item["kind"] == "ref" and item["state"] == "shown":
                target = self.targets.get((form_set, item["id"]))
                if target is not None:
                    found.append((item, target))
        return found

    def path(self, form_set, root, target):
        """The refs to follow from root to target, [(item, form)], or None."""
        paths, queue = {root: []}, [root]
        while queue:
            form = queue.pop(0)
            if form == target:
                return paths[form]
            for item, next_form in self.links(form_set, form):
                if next_form not in paths and (form_set, next_form) in self.shown:
                    paths[next_form] = paths[form] + [(item, next_form)]
                    queue.append(next_form)
        return None

    def reachable(self, form_set, root):
        """Every form that the refs a user can follow lead to from root."""
        seen, stack = {root}, [root]
        while stack:
            for _, target in self.links(form_set, stack.pop()):
                if target not in seen and (form_set, target) in self.shown:
                    seen.add(target)
                    stack.append(target)
        return seen

