// Flattens the content library's decoded form set into the view that the
// browser engine and the routing use.
#include "emulator/browser/BrowserEngineIfr.h"

#include <cstdio>
#include <cstring>
#include <variant>

#include "content/compiler/FormDecoder.h"
#include "emulator/support/Hex.h"

namespace emu::ifr {
namespace {

namespace model = setupcc::model;

// Copies sizeof(EFI_GUID) bytes as they stand, so Source.bytes must hold at least that many and no
// field is byte-swapped on the way.
EFI_GUID ToGuid(const setupcc::Guid &Source) {
  EFI_GUID Guid;
  std::memcpy(&Guid, Source.bytes.data(), sizeof(Guid));
  return Guid;
}

// False leaves the switch and shares the final return, so a value outside the enumeration also
// becomes False. There is no default label, which lets a compiler warn when the model gains a kind
// that is not mapped here.
Expr::Kind ToExprKind(model::Expr::Kind Kind) {
  switch (Kind) {
    case model::Expr::Kind::EqIdVal: return Expr::Kind::EqIdVal;
    case model::Expr::Kind::And: return Expr::Kind::And;
    case model::Expr::Kind::Or: return Expr::Kind::Or;
    case model::Expr::Kind::Not: return Expr::Kind::Not;
    case model::Expr::Kind::True: return Expr::Kind::True;
    case model::Expr::Kind::False: break;
  }
  return Expr::Kind::False;
}

// Copies the tree recursively and keeps the operand order, so the recursion goes as deep as the
// expression is nested. Not(EqIdVal 5 = 1) becomes a Not node whose single operand has QuestionId
// 5 and Value 1.
Expr ToExpr(const model::Expr &Source) {
  Expr Out;
  Out.Op = ToExprKind(Source.kind);
  Out.QuestionId = Source.questionId;
  Out.Value = Source.value;
  for (const model::Expr &Operand : Source.operands) {
    Out.Operands.push_back(ToExpr(Operand));
  }
  return Out;
}

Condition::Kind ToConditionKind(model::Condition::Kind Kind) {
  switch (Kind) {
    case model::Condition::Kind::SuppressIf: return Condition::Kind::SuppressIf;
    case model::Condition::Kind::GrayOutIf: return Condition::Kind::GrayOutIf;
    case model::Condition::Kind::DisableIf: break;
  }
  return Condition::Kind::DisableIf;
}

// The first entry for DefaultId wins when there are several. An empty result means that no entry
// exists, which callers must keep apart from a default whose value is 0.
std::optional<UINT64> DefaultOf(const std::vector<model::Default> &Defaults, UINT16 DefaultId) {
  for (const model::Default &Entry : Defaults) {
    if (Entry.defaultId == DefaultId) {
      return Entry.value.number;
    }
  }
  return std::nullopt;
}

// Walks the statement tree depth first: Body dispatches to a Visit overload, and the overloads for
// forms and conditions call Body again for what they enclose. FormIndex_ and Conditions_ describe
// the current position in the tree, and questions and items are stamped from them as they are
// added.
class Flattener {
 public:
  explicit Flattener(FormSet &Out) : Out_(Out) {}

  void Body(const std::vector<model::Statement> &Statements) {
    for (const model::Statement &Statement : Statements) {
      // The overload is chosen by the type the variant holds, so a new statement type needs a
      // Visit that accepts it before this compiles.
      std::visit([this](const auto &Node) { Visit(Node); }, Statement.node);
    }
  }

 private:
  // These statements add nothing to the flat view, but std::visit still needs an overload for
  // them.
  void Visit(const model::DefaultStore &) {}
  void Visit(const model::Label &) {}
  void Visit(const model::Unknown &) {}

  void Visit(const model::VarStore &Source) {
    Store Entry{ToGuid(Source.guid), Source.id, Source.size, {}};
    Entry.Name.assign(Source.name.begin(), Source.name.end());
    Out_.Stores.push_back(std::move(Entry));
  }

  void Visit(const model::Form &Source) {
    Out_.Forms.push_back(Form{Source.formId, Source.title, {}});
    // An index is kept rather than a pointer because push_back on Forms may move the elements.
    FormIndex_ = Out_.Forms.size() - 1;
    Body(Source.body);
    // From here on, a question or item is dropped until the next form begins.
    FormIndex_.reset();
  }

  void Visit(const model::Condition &Source) {
    // Pushed before the body and popped after it, so that Conditions_ holds exactly the enclosing
    // conditions. One that encloses a whole form is still on the stack while the form's body is
    // walked, so it reaches the questions and items inside; the Form entry itself records none.
    Conditions_.push_back(Condition{ToConditionKind(Source.kind), ToExpr(Source.expr)});
    Body(Source.body);
    Conditions_.pop_back();
  }

  void Visit(const model::Subtitle &Source) { AddItem({Item::Kind::Subtitle, Source.prompt, 0, 0, {}}); }
  void Visit(const model::Text &Source) { AddItem({Item::Kind::Text, Source.prompt, Source.text, 0, {}}); }

  void Visit(const model::Ref &Source) {
    Question Entry = Base(QuestionKind::Ref, Source.question);
    Entry.TargetForm = Source.formId;
    AddQuestion(std::move(Entry));
  }

  void Visit(const model::Action &Source) {
    Question Entry = Base(QuestionKind::Action, Source.question);
    Entry.Config = Source.config;
    AddQuestion(std::move(Entry));
  }

  void Visit(const model::OneOf &Source) {
    Question Entry = Ranged(QuestionKind::OneOf, Source.range);
    for (const model::Option &Choice : Source.options) {
      Entry.Options.push_back(Option{Choice.text, Choice.flags, Choice.value.number});
    }
    Entry.StandardDefault = DefaultOf(Source.defaults, EFI_HII_DEFAULT_CLASS_STANDARD);
    Entry.ManufacturingDefault = DefaultOf(Source.defaults, EFI_HII_DEFAULT_CLASS_MANUFACTURING);
    // Runs after the explicit defaults are looked up, so flags only fill what is still empty, and
    // the first flagged option wins. With options 0, 1 and 2, where 1 and 2 carry
    // EFI_IFR_OPTION_DEFAULT and there is no default entry, the standard default is 1.
    for (const Option &Choice : Entry.Options) {
      if (!Entry.StandardDefault && (Choice.Flags & EFI_IFR_OPTION_DEFAULT) != 0) {
        Entry.StandardDefault = Choice.Value;
      }
      if (!Entry.ManufacturingDefault && (Choice.Flags & EFI_IFR_OPTION_DEFAULT_MFG) != 0) {
        Entry.ManufacturingDefault = Choice.Value;
      }
    }
    AddQuestion(std::move(Entry));
  }

  void Visit(const model::Numeric &Source) {
    Question Entry = Ranged(QuestionKind::Numeric, Source.range);
    // There is no flag to fall back on here: without a matching entry the default stays empty.
    Entry.StandardDefault = DefaultOf(Source.defaults, EFI_HII_DEFAULT_CLASS_STANDARD);
    Entry.ManufacturingDefault = DefaultOf(Source.defaults, EFI_HII_DEFAULT_CLASS_MANUFACTURING);
    AddQuestion(std::move(Entry));
  }

  void Visit(const model::CheckBox &Source) {
    Question Entry = Base(QuestionKind::CheckBox, Source.question);
    Entry.OpFlags = Source.flags;
    Entry.Width = 1;
    Entry.Maximum = 1;
    // value_or makes the standard default present for every checkbox. The manufacturing one below
    // stays empty when neither an entry nor the flag gives it.
    Entry.StandardDefault = DefaultOf(Source.defaults, EFI_HII_DEFAULT_CLASS_STANDARD)
                                .value_or((Source.flags & EFI_IFR_CHECKBOX_DEFAULT) != 0 ? 1 : 0);
    Entry.ManufacturingDefault = DefaultOf(Source.defaults, EFI_HII_DEFAULT_CLASS_MANUFACTURING);
    if (!Entry.ManufacturingDefault && (Source.flags & EFI_IFR_CHECKBOX_DEFAULT_MFG) != 0) {
      Entry.ManufacturingDefault = 1;
    }
    AddQuestion(std::move(Entry));
  }

  void Visit(const model::DateTime &Source) {
    Question Entry = Base(Source.isTime ? QuestionKind::Time : QuestionKind::Date, Source.question);
    Entry.OpFlags = Source.flags;
    // One mask and value serve both dates and times. Other storage kinds get width 0, which makes
    // HasStorage false even if the header names a store.
    bool NormalStorage = (Source.flags & EFI_QF_DATE_STORAGE) == QF_DATE_STORAGE_NORMAL;
    Entry.Width = NormalStorage ? (Source.isTime ? sizeof(EFI_HII_TIME) : sizeof(EFI_HII_DATE)) : 0;
    AddQuestion(std::move(Entry));
  }

  // Takes a snapshot of Conditions_, so it has to run while the statement is being visited. FormId
  // is left for AddQuestion to fill in.
  Question Base(QuestionKind Kind, const model::QuestionHeader &Header) const {
    Question Entry;
    Entry.Kind = Kind;
    Entry.Id = Header.questionId;
    Entry.Prompt = Header.prompt;
    Entry.Help = Header.help;
    Entry.Flags = Header.flags;
    Entry.StoreId = Header.varStoreId;
    Entry.Offset = Header.varOffset;
    Entry.Conditions = Conditions_;
    return Entry;
  }

  Question Ranged(QuestionKind Kind, const model::Ranged &Range) const {
    Question Entry = Base(Kind, Range.question);
    Entry.OpFlags = Range.flags;
    // The size bits are the exponent of the width: 0, 1, 2 and 3 give 1, 2, 4 and 8 bytes.
    Entry.Width = (UINT8)(1u << (Range.flags & EFI_IFR_NUMERIC_SIZE));
    Entry.Minimum = Range.minimum;
    Entry.Maximum = Range.maximum;
    Entry.Step = Range.step;
    return Entry;
  }

  // Stores the question first and then adds the form line that refers to it, since the line needs
  // the question's final index. A question outside a form is dropped.
  void AddQuestion(Question Entry) {
    if (!FormIndex_) {
      return;
    }
    Entry.FormId = Out_.Forms[*FormIndex_].Id;
    // Clears the width that the flags gave, so a question without a store does not claim bytes.
    if (Entry.StoreId == 0) {
      Entry.Width = 0;
    }
    Out_.Questions.push_back(std::move(Entry));
    // Entry has been moved from, so the prompt is read back from the stored question. The third
    // question added gets index 2.
    AddItem({Item::Kind::Question, Out_.Questions.back().Prompt, 0, Out_.Questions.size() - 1, {}});
  }

  void AddItem(Item Entry) {
    if (!FormIndex_) {
      return;
    }
    Entry.Conditions = Conditions_;
    Out_.Forms[*FormIndex_].Items.push_back(std::move(Entry));
  }

  FormSet &Out_;
  // Empty while the walk is outside a form.
  std::optional<std::size_t> FormIndex_;
  std::vector<Condition> Conditions_;
};

}  // namespace

// The first store wins if an id repeats. The pointer leads into Stores and holds only until that
// vector changes.
const Store *FormSet::FindStore(UINT16 Id) const {
  for (const Store &Entry : Stores) {
    if (Entry.Id == Id) {
      return &Entry;
    }
  }
  return nullptr;
}

// GUID and name must both match, and the name is compared exactly, case included.
const Store *FormSet::FindStore(const EFI_GUID &StoreGuid, std::u16string_view Name) const {
  for (const Store &Entry : Stores) {
    if (GuidEquals(Entry.Guid, StoreGuid) && Entry.Name == Name) {
      return &Entry;
    }
  }
  return nullptr;
}

const Question *FormSet::FindQuestion(UINT16 Id) const {
  for (const Question &Entry : Questions) {
    if (Entry.Id == Id) {
      return &Entry;
    }
  }
  return nullptr;
}

const Form *FormSet::FindForm(UINT16 Id) const {
  for (const Form &Entry : Forms) {
    if (Entry.Id == Id) {
      return &Entry;
    }
  }
  return nullptr;
}

// The pointers lead into Questions, so they must not be kept across a change to that vector.
std::vector<const Question *> FormSet::QuestionsOf(UINT16 StoreId) const {
  std::vector<const Question *> Bound;
  for (const Question &Entry : Questions) {
    if (Entry.HasStorage() && Entry.StoreId == StoreId) {
      Bound.push_back(&Entry);
    }
  }
  return Bound;
}

std::string PackageFault::Text() const {
  return "form package " + std::to_string(PackageIndex) + " of the list, offset " + HexNumber(Offset, 4) + ": " +
         Reason;
}

// *Fault is written only on failure, and its PackageIndex is left alone because only the caller
// knows the position in the list.
std::optional<FormSet> DecodeFormSet(std::span<const UINT8> Package, PackageFault *Fault) {
  setupcc::FormDecodeResult Decoded = setupcc::DecodeFormPackage(Package);
  if (!Decoded.formSet) {
    if (Fault != nullptr) {
      Fault->Offset = Decoded.errorOffset;
      Fault->Reason = Decoded.error;
    }
    return std::nullopt;
  }
  FormSet Out;
  Out.Guid = ToGuid(Decoded.formSet->guid);
  Out.Title = Decoded.formSet->title;
  Flattener(Out).Body(Decoded.formSet->body);
  return Out;
}

std::vector<FormSet> FormSetsOf(const HiiPackageList &List, std::vector<PackageFault> *Faults) {
  std::vector<FormSet> Sets;
  for (std::size_t Index = 0; Index < List.Packages.size(); Index++) {
    const HiiPackage &Package = List.Packages[Index];
    if (Package.Type != EFI_HII_PACKAGE_FORMS) {
      continue;
    }
    // Index counts packages of other types too. In a list of strings, forms, forms, a failure in
    // the last package is reported as 2.
    PackageFault Fault{Index, 0, {}};
    if (std::optional<FormSet> Decoded = DecodeFormSet(Package.Bytes, &Fault)) {
      Sets.push_back(std::move(*Decoded));
    } else if (Faults != nullptr) {
      Faults->push_back(std::move(Fault));
    }
  }
  return Sets;
}

std::vector<FormSet> FormSetsOfDriver(const HiiDatabase &Database, EFI_HANDLE DriverHandle) {
  std::vector<FormSet> Sets;
  for (const HiiPackageList &List : Database.PackageLists()) {
    if (List.DriverHandle != DriverHandle) {
      continue;
    }
    // No fault list is passed, so packages that fail to decode are left out without a report.
    for (FormSet &Decoded : FormSetsOf(List)) {
      Sets.push_back(std::move(Decoded));
    }
  }
  return Sets;
}

}  // namespace emu::ifr
