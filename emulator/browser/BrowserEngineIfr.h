// The form sets of the HII Database as the emulated platform's browser and
// routing see them: stores, forms, questions with their storage, defaults
// and enclosing conditions. Decoded from the form packages with the content
// library's IFR decoder, then flattened.
//
// A question is bound to a store when it has a store id other than 0 and a
// width: one-of and numeric take theirs from the size bits of their flags,
// a checkbox one byte, a date (4) or time (3) kept in normal storage. Its
// standard default (default store 0) is an EFI_IFR_DEFAULT for store 0, else
// the option flagged EFI_IFR_OPTION_DEFAULT, else, for a checkbox, its
// EFI_IFR_CHECKBOX_DEFAULT flag (set: 1, clear: 0). Its manufacturing
// default (default store 1) is kept only where the IFR gives one: an
// EFI_IFR_DEFAULT for store 1, else the option flagged
// EFI_IFR_OPTION_DEFAULT_MFG, else a checkbox's EFI_IFR_CHECKBOX_DEFAULT_MFG
// flag (set: 1).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/hii/HiiDatabase.h"
#include "platform/HiiPackage.h"

namespace emu::ifr {

struct Expr {
  enum class Kind { EqIdVal, And, Or, Not, True, False };
  Kind Op = Kind::True;
  UINT16 QuestionId = 0;  // EqIdVal
  UINT16 Value = 0;       // EqIdVal
  std::vector<Expr> Operands;
};

struct Condition {
  enum class Kind { SuppressIf, GrayOutIf, DisableIf };
  Kind Type = Kind::SuppressIf;
  Expr Test;
};

struct Store {
  EFI_GUID Guid{};
  UINT16 Id = 0;
  UINT16 Size = 0;
  std::u16string Name;
};

enum class QuestionKind { OneOf, Numeric, CheckBox, Action, Ref, Date, Time };

struct Option {
  UINT16 Text = 0;
  UINT8 Flags = 0;
  UINT64 Value = 0;
};

struct Question {
  QuestionKind Kind = QuestionKind::Action;
  UINT16 Id = 0;
  UINT16 Prompt = 0;
  UINT16 Help = 0;
  UINT8 Flags = 0;  // EFI_IFR_FLAG_*
  UINT16 StoreId = 0;
  UINT16 Offset = 0;
  UINT8 Width = 0;       // 0: no storage
  UINT8 OpFlags = 0;     // the opcode's own flags (size, checkbox defaults, ...)
  UINT64 Minimum = 0;    // one-of and numeric
  UINT64 Maximum = 0;
  UINT64 Step = 0;
  std::vector<Option> Options;
  std::optional<UINT64> StandardDefault;
  std::optional<UINT64> ManufacturingDefault;
  UINT16 TargetForm = 0;  // ref
  UINT16 Config = 0;      // action
  UINT16 FormId = 0;
  std::vector<Condition> Conditions;  // the enclosing ones, outermost first

  bool HasStorage() const { return StoreId != 0 && Width != 0; }
  bool IsCallback() const { return (Flags & EFI_IFR_FLAG_CALLBACK) != 0; }
};

// One line of a form: a subtitle, a text or a question (an index into
// FormSet::Questions).
struct Item {
  enum class Kind { Subtitle, Text, Question };
  Kind Type = Kind::Subtitle;
  UINT16 Prompt = 0;
  UINT16 TextTwo = 0;  // text statements
  std::size_t QuestionIndex = 0;
  std::vector<Condition> Conditions;
};

struct Form {
  UINT16 Id = 0;
  UINT16 Title = 0;
  std::vector<Item> Items;
};

struct FormSet {
  EFI_GUID Guid{};
  UINT16 Title = 0;
  std::vector<Store> Stores;  // in declaration order
  std::vector<Form> Forms;
  std::vector<Question> Questions;  // in package order

  const Store *FindStore(UINT16 Id) const;
  const Store *FindStore(const EFI_GUID &Guid, std::u16string_view Name) const;
  const Question *FindQuestion(UINT16 Id) const;
  const Form *FindForm(UINT16 Id) const;
  // The questions bound to store Id, in package order.
  std::vector<const Question *> QuestionsOf(UINT16 StoreId) const;
};

// A form package the decoder refused: which package of the list (counting
// every package from 0), where in it, and the decoder's reason.
struct PackageFault {
  std::size_t PackageIndex = 0;
  std::size_t Offset = 0;
  std::string Reason;

  // "form package 2 of the list, offset 0x001C: REASON"
  std::string Text() const;
};

// One form package, header included; none (with the decoder's reason and
// offset in *Fault) when the decoder refuses it.
std::optional<FormSet> DecodeFormSet(std::span<const UINT8> Package, PackageFault *Fault = nullptr);

// The form sets of a package list, in package order. A package that does
// not decode is left out of them, and *Faults (when given) receives why.
std::vector<FormSet> FormSetsOf(const HiiPackageList &List, std::vector<PackageFault> *Faults = nullptr);

// The form sets of every package list registered with DriverHandle.
std::vector<FormSet> FormSetsOfDriver(const HiiDatabase &Database, EFI_HANDLE DriverHandle);

}  // namespace emu::ifr
