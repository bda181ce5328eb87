/*
 * Flattens the browser engine's open form into display lines, resolving string ids to text,
 * questions to their current values and conditions to a readable expression with its result.
 * FormLines drives this: for each item it reads the texts through TextSource, formats the value,
 * then walks the enclosing conditions to settle whether the line is shown, grayed or hidden. Dates
 * and times come from the emulated clock instead of the engine. The lines are a snapshot, so they
 * have to be built again after a value changes.
 */
#include "emulator/screen/FormLines.h"

#include <cstdio>

#include "emulator/support/Hex.h"

#include "platform/SetupProtocols.h"

namespace setupscreen {
namespace {

using emu::ifr::Expr;
using emu::ifr::Question;
using emu::ifr::QuestionKind;

// Widens byte by byte, which is right only for ASCII text such as numbers and clock strings.
std::u16string Ascii(const std::string &Text) { return std::u16string(Text.begin(), Text.end()); }

// A test of a question as the bytes it is bound to.
std::string TestText(const emu::ifr::FormSet &Set, const Expr &Test) {
  char Text[160];
  const Question *Entry = Set.FindQuestion(Test.QuestionId);
  const emu::ifr::Store *Store = Entry != nullptr && Entry->HasStorage() ? Set.FindStore(Entry->StoreId) : nullptr;
  if (Store == nullptr) {
    return "question " + emu::HexNumber(Test.QuestionId, 4) + " == " + std::to_string(Test.Value);
  }
  std::string Name(Store->Name.begin(), Store->Name.end());
  // A one-byte question prints a single index; a wider one prints its first and last byte, so
  // offset 4 with width 2 becomes Name[4..5].
  if (Entry->Width == 1) {
    std::snprintf(Text, sizeof(Text), "%s[%u] == %u", Name.c_str(), Entry->Offset, Test.Value);
  } else {
    std::snprintf(Text, sizeof(Text), "%s[%u..%u] == %u", Name.c_str(), Entry->Offset,
                  Entry->Offset + Entry->Width - 1, Test.Value);
  }
  return Text;
}

std::string ExprText(const emu::ifr::FormSet &Set, const Expr &Test, bool Nested = false) {
  // An operand the expression lacks prints as "?" instead of being read past the end of the list.
  auto Operand = [&](std::size_t Index) {
    return Index < Test.Operands.size() ? ExprText(Set, Test.Operands[Index], true) : std::string("?");
  };
  switch (Test.Op) {
    case Expr::Kind::EqIdVal: return TestText(Set, Test);
    case Expr::Kind::Not: return "NOT " + Operand(0);
    case Expr::Kind::True: return "TRUE";
    case Expr::Kind::False: return "FALSE";
    case Expr::Kind::And:
    case Expr::Kind::Or: break;
  }
  const std::string Joined = Operand(0) + (Test.Op == Expr::Kind::And ? " AND " : " OR ") + Operand(1);
  // Only inner AND and OR terms get parentheses: a negated pair reads NOT (a AND b), while the
  // outermost pair stays bare.
  return Nested ? "(" + Joined + ")" : Joined;
}

std::u16string NumberText(const Question &Entry, UINT64 Value) {
  if ((Entry.OpFlags & EFI_IFR_DISPLAY) == EFI_IFR_DISPLAY_UINT_HEX) {
    return Ascii(emu::HexNumber(Value));
  }
  return Ascii(std::to_string(Value));
}

std::u16string ValueText(const emu::BrowserEngine &Engine, const TextSource &Texts, const Question &Entry) {
  if (Entry.Kind == QuestionKind::Date || Entry.Kind == QuestionKind::Time) {
    return ClockText(Texts.Machine, Entry);
  }
  // Without a value the text stays empty, and the screen then draws the line as one that has no
  // value column.
  std::optional<UINT64> Value = Engine.Value(Entry.Id);
  if (!Value) {
    return {};
  }
  switch (Entry.Kind) {
    case QuestionKind::CheckBox: return *Value != 0 ? u"[X]" : u"[ ]";
    case QuestionKind::Numeric: return NumberText(Entry, *Value);
    case QuestionKind::OneOf:
      for (const emu::ifr::Option &Choice : Entry.Options) {
        if (Choice.Value == *Value) {
          return Texts.Text(Choice.Text);
        }
      }
      // A stored value that matches no option is shown as its number in parentheses, for example
      // (7), so it can't be taken for an option's text.
      return u"(" + NumberText(Entry, *Value) + u")";
    default: return {};
  }
}

}  // namespace

std::u16string TextSource::Text(EFI_STRING_ID Id) const {
  if (Id == 0) {
    return {};
  }
  // The key is the string id alone, so one cache must not be shared between package lists or
  // languages.
  if (Cache != nullptr) {
    if (auto Known = Cache->find(Id); Known != Cache->end()) {
      return Known->second;
    }
  }
  std::optional<std::u16string> Found = Machine.HiiStrings().Read(Handle, Id, Language);
  if (!Found) {
    Found = Machine.HiiStrings().Read(Handle, Id, "en-US");
  }
  // A text missing in both languages is cached as empty too, which spares two failing reads on the
  // next call.
  if (Cache != nullptr) {
    (*Cache)[Id] = Found.value_or(u"");
  }
  return Found.value_or(u"");
}

std::string CurrentLanguage(emu::Machine &Machine) {
  const emu::Variable *Lang = Machine.Variables().Find(u"PlatformLang", gEfiGlobalVariableGuid);
  if (Lang == nullptr || Lang->Data.empty()) {
    return "en-US";
  }
  std::string Code;
  // The variable's data normally carries its terminating null; copying stops there, or at the end
  // of the data if there is none. Data that begins with a null falls back to en-US below.
  for (UINT8 Byte : Lang->Data) {
    if (Byte == 0) {
      break;
    }
    Code += static_cast<char>(Byte);
  }
  return Code.empty() ? "en-US" : Code;
}

std::u16string ClockText(emu::Machine &Machine, const Question &Entry) {
  EFI_TIME Now{};
  if (EFI_ERROR(Machine.Runtime().GetTime(&Now, nullptr))) {
    return u"??";
  }
  char Text[32];
  if (Entry.Kind == QuestionKind::Date) {
    std::snprintf(Text, sizeof(Text), "%02u/%02u/%04u", Now.Month, Now.Day, Now.Year);
  } else if ((Entry.OpFlags & QF_TIME_SECOND_SUPPRESS) != 0) {
    std::snprintf(Text, sizeof(Text), "%02u:%02u", Now.Hour, Now.Minute);
  } else {
    std::snprintf(Text, sizeof(Text), "%02u:%02u:%02u", Now.Hour, Now.Minute, Now.Second);
  }
  return Ascii(Text);
}

std::vector<FormLine> FormLines(const emu::BrowserEngine &Engine, const TextSource &Texts, UINT16 FormId) {
  std::vector<FormLine> Lines;
  // FormId 0 stands for the engine's current form. With no form set open, or an id it doesn't
  // hold, the list comes back empty.
  const emu::ifr::Form *Shown = Engine.IsOpen() ? Engine.FormSet().FindForm(FormId != 0 ? FormId : Engine.CurrentForm())
                                                : nullptr;
  if (Shown == nullptr) {
    return Lines;
  }
  const emu::ifr::FormSet &Set = Engine.FormSet();
  for (const emu::ifr::Item &Item : Shown->Items) {
    FormLine Line;
    Line.ItemKind = Item.Type;
    Line.Prompt = Texts.Text(Item.Prompt);
    if (Item.Type == emu::ifr::Item::Kind::Text) {
      Line.Value = Texts.Text(Item.TextTwo);
    }
    if (Item.Type == emu::ifr::Item::Kind::Question) {
      // Points into the engine's form set, so the line must not be used after that set is gone.
      Line.Question = &Set.Questions[Item.QuestionIndex];
      Line.Value = ValueText(Engine, Texts, *Line.Question);
      Line.Help = Texts.Text(Line.Question->Help);
    }
    bool Hidden = false, Grayed = false;
    for (const emu::ifr::Condition &Each : Item.Conditions) {
      ConditionState State{Each.Type, ExprText(Set, Each.Test), Engine.Holds(Each.Test)};
      const bool Hides = Each.Type != emu::ifr::Condition::Kind::GrayOutIf;
      // The outermost holding condition decides, except that a hiding one takes over from graying.
      // With a holding grayoutif at index 0 and a holding suppressif at index 1, DecidedBy goes
      // from 0 to 1, and nothing further in changes it. The index is the list's size because this
      // condition is pushed only afterwards.
      if (State.Holds && !Hidden && (Hides || !Grayed)) {
        Line.DecidedBy = static_cast<int>(Line.Conditions.size());
      }
      Hidden = Hidden || (State.Holds && Hides);
      Grayed = Grayed || (State.Holds && !Hides);
      Line.Conditions.push_back(std::move(State));
    }
    // Hidden wins when both hiding and graying conditions hold.
    Line.State = Hidden ? LineState::Hidden : Grayed ? LineState::Grayed : LineState::Shown;
    Line.Selectable = Line.State == LineState::Shown && Line.Question != nullptr &&
                      (Line.Question->Flags & EFI_IFR_FLAG_READ_ONLY) == 0;
    Lines.push_back(std::move(Line));
  }
  return Lines;
}

const char *StateName(LineState State) {
  switch (State) {
    case LineState::Shown: return "shown";
    case LineState::Grayed: return "grayed";
    case LineState::Hidden: break;
  }
  return "hidden";
}

const char *ConditionName(emu::ifr::Condition::Kind Kind) {
  switch (Kind) {
    case emu::ifr::Condition::Kind::SuppressIf: return "suppressif";
    case emu::ifr::Condition::Kind::GrayOutIf: return "grayoutif";
    case emu::ifr::Condition::Kind::DisableIf: break;
  }
  return "disableif";
}

const char *ItemKindName(const FormLine &Line) {
  // Statements have no question to take a kind from, so the item's own kind names them.
  if (Line.Question == nullptr) {
    return Line.ItemKind == emu::ifr::Item::Kind::Subtitle ? "subtitle" : "text";
  }
  switch (Line.Question->Kind) {
    case QuestionKind::OneOf: return "oneof";
    case QuestionKind::Numeric: return "numeric";
    case QuestionKind::CheckBox: return "checkbox";
    case QuestionKind::Action: return "action";
    case QuestionKind::Ref: return "ref";
    case QuestionKind::Date: return "date";
    case QuestionKind::Time: break;
  }
  return "time";
}

}  // namespace setupscreen
