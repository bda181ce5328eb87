/*
 * Prints one form as a user would see it, as aligned text or as JSON. PrintFormShow finds the
 * package list by its table name, opens the form in the machine's browser engine, collects the
 * lines and the title, and passes them to one of two printers that share a signature. The engine
 * is closed after printing, since the lines carry pointers to their questions. Both printers
 * explain a line's state through its conditions and the index of the one that decided it.
 */
#include "emulator/program/FormShow.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "emulator/browser/FormBrowser.h"
#include "emulator/program/FormSetNames.h"
#include "emulator/program/Options.h"
#include "emulator/screen/Canvas.h"
#include "emulator/screen/FormLines.h"
#include "emulator/support/Hex.h"
#include "emulator/support/Status.h"

namespace setupsim {
namespace {

using setupscreen::FormLine;

std::string Utf8(const std::u16string &Text) { return setupscreen::ToUtf8(setupscreen::FromUcs2(Text)); }

std::string Hex(unsigned Value) { return emu::HexNumber(Value, 4); }

std::string ConditionText(const setupscreen::ConditionState &Each) {
  return std::string(setupscreen::ConditionName(Each.Kind)) + " " + Each.Expression;
}

// "by grayoutif X == 0", or the conditions that do not hold, or nothing.
std::string Reason(const FormLine &Line) {
  // DecidedBy is an index into Conditions, negative when no condition decided the state. In that
  // case the loop below writes ": false" without looking at Holds, so it relies on FormLines
  // setting DecidedBy whenever a condition holds.
  if (Line.DecidedBy >= 0) {
    return "by " + ConditionText(Line.Conditions[Line.DecidedBy]);
  }
  std::string Text;
  for (const setupscreen::ConditionState &Each : Line.Conditions) {
    // Two conditions give "(grayoutif A == 0: false; suppressif B == 1: false)". The parenthesis
    // opens with the first entry, so a line without conditions stays empty.
    Text += (Text.empty() ? "(" : "; ") + ConditionText(Each) + ": false";
  }
  return Text.empty() ? Text : Text + ")";
}

void PrintText(const std::string &Name, UINT16 FormId, const std::string &Title, const std::string &Language,
               const std::vector<FormLine> &Lines, std::ostream &Out) {
  Out << "# " << Name << ", form " << Hex(FormId) << " \"" << Title << "\", language " << Language << '\n';
  for (const FormLine &Line : Lines) {
    char Kind[16];
    // Padding to eight columns lines up the ids; snprintf cuts a name that would not fit the
    // buffer.
    std::snprintf(Kind, sizeof(Kind), "%-8s", setupscreen::ItemKindName(Line));
    // The six blanks are as wide as an id such as 0x0012, which keeps the prompts in one column.
    Out << Kind << ' ' << (Line.Question != nullptr ? Hex(Line.Question->Id) : std::string("      ")) << " \""
        << Utf8(Line.Prompt) << '"';
    if (!Line.Value.empty()) {
      Out << " = \"" << Utf8(Line.Value) << '"';
    }
    Out << "  " << setupscreen::StateName(Line.State);
    const std::string Why = Reason(Line);
    Out << (Why.empty() ? "" : "  ") << Why << '\n';
  }
}

void PrintJson(const std::string &Name, UINT16 FormId, const std::string &Title, const std::string &Language,
               const std::vector<FormLine> &Lines, std::ostream &Out) {
  nlohmann::ordered_json Items = nlohmann::ordered_json::array();
  for (const FormLine &Line : Lines) {
    nlohmann::ordered_json Conditions = nlohmann::ordered_json::array();
    for (const setupscreen::ConditionState &Each : Line.Conditions) {
      Conditions.push_back({{"kind", setupscreen::ConditionName(Each.Kind)},
                            {"expression", Each.Expression},
                            {"holds", Each.Holds}});
    }
    nlohmann::ordered_json Item = {{"kind", setupscreen::ItemKindName(Line)}};
    // A default-constructed ordered_json is null, so an item without a question keeps its "id"
    // key. The same goes for "decidedBy" below.
    Item["id"] = Line.Question != nullptr ? nlohmann::ordered_json(Line.Question->Id) : nlohmann::ordered_json();
    Item["prompt"] = Utf8(Line.Prompt);
    Item["value"] = Utf8(Line.Value);
    Item["state"] = setupscreen::StateName(Line.State);
    Item["selectable"] = Line.Selectable;
    Item["conditions"] = Conditions;
    Item["decidedBy"] = Line.DecidedBy >= 0 ? Conditions[Line.DecidedBy] : nlohmann::ordered_json();
    Items.push_back(std::move(Item));
  }
  nlohmann::ordered_json Whole = {{"formset", Name},
                                  {"form", {{"id", FormId}, {"title", Title}}},
                                  {"language", Language},
                                  {"items", Items}};
  Out << Whole.dump(2) << '\n';
}

}  // namespace

int PrintFormShow(emu::Machine &Machine, const std::string &FormSet, unsigned FormId, bool Json, std::ostream &Out,
                  std::string &Error) {
  const PackageListName *Name = FindPackageListName(FormSet, true);
  const emu::HiiPackageList *List = Name != nullptr ? FindPackageList(Machine.Hii(), *Name->Guid) : nullptr;
  // A name missing from the table and a list that was not registered both arrive here as null and
  // share this message.
  if (List == nullptr) {
    Error = "the driver published no " + FormSet + " form set";
    return kExitFailure;
  }
  emu::BrowserEngine &Engine = Machine.Browser().Engine();
  EFI_STATUS Status = Engine.Open(List->Handle, nullptr, static_cast<UINT16>(FormId));
  // A missing form is the user's mistake only when a form was asked for and the package decoded
  // without faults. Otherwise the failure is reported below as the form set's, with the faults
  // appended.
  if (Status == EFI_NOT_FOUND && FormId != 0 && Engine.Faults().empty()) {
    Error = std::string(Name->Name) + " has no form " + Hex(FormId);
    return kExitUsage;
  }
  if (EFI_ERROR(Status)) {
    Error = std::string("the ") + Name->Name + " form set did not open: " + emu::StatusName(Status);
    for (const emu::ifr::PackageFault &Fault : Engine.Faults()) {
      Error += "; " + Fault.Text();
    }
    return kExitFailure;
  }
  const setupscreen::TextSource Texts{Machine, List->Handle, setupscreen::CurrentLanguage(Machine)};
  const std::vector<FormLine> Lines = setupscreen::FormLines(Engine, Texts);
  // CurrentForm is used instead of FormId because FormId may be 0, which leaves the choice of form
  // to the engine.
  const emu::ifr::Form *Shown = Engine.FormSet().FindForm(Engine.CurrentForm());
  const std::string Title = Utf8(Texts.Text(Shown->Title));
  (Json ? PrintJson : PrintText)(Name->Name, Engine.CurrentForm(), Title, Texts.Language, Lines, Out);
  Engine.Close();
  return kExitSuccess;
}

}  // namespace setupsim
