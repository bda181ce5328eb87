/*
 * Turns the flag names written on a statement into the bits of its opcode. EvaluateFlags takes the
 * attribute apart and hands each value to Apply, which looks the name up in the lists of the
 * statement's keyword and sets the bits in the field that the matching rule names. The tables
 * alone decide which names a keyword takes, so a name that is valid elsewhere is still unknown on
 * a keyword whose row lacks its list. Results are ORed into the caller's FlagBits, which should
 * start out zeroed.
 */
#include "content/compiler/Flags.h"

#include <span>

#include "platform/HiiPackage.h"

namespace setupcc {

namespace {

// Where a rule's bits go: into the question header's flags, into the opcode's own flags, or into
// the latter with a note that a display format was chosen.
enum class Target { Question, Op, Display };

struct FlagRule {
  const char *name;
  Target target;
  uint8_t bits;
};

// The bits are those of the IFR opcodes (platform/HiiPackage.h).
constexpr FlagRule kQuestionFlags[] = {
    {"READ_ONLY", Target::Question, EFI_IFR_FLAG_READ_ONLY},
    {"INTERACTIVE", Target::Question, EFI_IFR_FLAG_CALLBACK},
    {"RESET_REQUIRED", Target::Question, EFI_IFR_FLAG_RESET_REQUIRED},
    {"RECONNECT_REQUIRED", Target::Question, EFI_IFR_FLAG_RECONNECT_REQUIRED},
};

constexpr FlagRule kDisplayFlags[] = {
    {"DISPLAY_INT_DEC", Target::Display, EFI_IFR_DISPLAY_INT_DEC},
    {"DISPLAY_UINT_DEC", Target::Display, EFI_IFR_DISPLAY_UINT_DEC},
    {"DISPLAY_UINT_HEX", Target::Display, EFI_IFR_DISPLAY_UINT_HEX},
};

// Date and time share the storage bits.
static_assert(QF_DATE_STORAGE_TIME == QF_TIME_STORAGE_TIME && QF_DATE_STORAGE_WAKEUP == QF_TIME_STORAGE_WAKEUP);
constexpr FlagRule kStorageFlags[] = {
    {"STORAGE_NORMAL", Target::Op, QF_DATE_STORAGE_NORMAL},
    {"STORAGE_TIME", Target::Op, QF_DATE_STORAGE_TIME},
    {"STORAGE_WAKEUP", Target::Op, QF_DATE_STORAGE_WAKEUP},
};

constexpr FlagRule kSubtitleFlags[] = {{"HORIZONTAL", Target::Op, EFI_IFR_FLAGS_HORIZONTAL}};
constexpr FlagRule kCheckBoxFlags[] = {
    {"CHECKBOX_DEFAULT", Target::Op, EFI_IFR_CHECKBOX_DEFAULT},
    {"CHECKBOX_DEFAULT_MFG", Target::Op, EFI_IFR_CHECKBOX_DEFAULT_MFG},
};
constexpr FlagRule kOptionFlags[] = {
    {"DEFAULT", Target::Op, EFI_IFR_OPTION_DEFAULT},
    {"MANUFACTURING", Target::Op, EFI_IFR_OPTION_DEFAULT_MFG},
};
constexpr FlagRule kDateFlags[] = {
    {"YEAR_SUPPRESS", Target::Op, EFI_QF_DATE_YEAR_SUPPRESS},
    {"MONTH_SUPPRESS", Target::Op, EFI_QF_DATE_MONTH_SUPPRESS},
    {"DAY_SUPPRESS", Target::Op, EFI_QF_DATE_DAY_SUPPRESS},
};
constexpr FlagRule kTimeFlags[] = {
    {"HOUR_SUPPRESS", Target::Op, QF_TIME_HOUR_SUPPRESS},
    {"MINUTE_SUPPRESS", Target::Op, QF_TIME_MINUTE_SUPPRESS},
    {"SECOND_SUPPRESS", Target::Op, QF_TIME_SECOND_SUPPRESS},
};

using Flags = std::span<const FlagRule>;

// The flag names of every keyword, one row per keyword: its own names and
// the shared lists it takes.
struct KeywordFlags {
  Keyword keyword;
  // Unused places stay empty spans, which FindFlag passes over; a keyword with a fourth list needs
  // a larger array.
  Flags lists[3];
};

constexpr KeywordFlags kKeywordFlags[] = {
    {Keyword::Guid, {}},
    {Keyword::VarStore, {}},
    {Keyword::DefaultStore, {}},
    {Keyword::FormSet, {}},
    {Keyword::Form, {}},
    {Keyword::Subtitle, {kSubtitleFlags}},
    {Keyword::Text, {}},
    {Keyword::Goto, {kQuestionFlags}},
    {Keyword::Action, {kQuestionFlags}},
    {Keyword::OneOf, {kQuestionFlags, kDisplayFlags}},
    {Keyword::Option, {kOptionFlags}},
    {Keyword::CheckBox, {kCheckBoxFlags, kQuestionFlags}},
    {Keyword::Numeric, {kQuestionFlags, kDisplayFlags}},
    {Keyword::Mirror, {}},
    {Keyword::Date, {kDateFlags, kQuestionFlags, kStorageFlags}},
    {Keyword::Time, {kTimeFlags, kQuestionFlags, kStorageFlags}},
    {Keyword::Default, {}},
    {Keyword::Label, {}},
    {Keyword::SuppressIf, {}},
    {Keyword::GrayOutIf, {}},
    {Keyword::DisableIf, {}},
};
static_assert(RowsInKeywordOrder(kKeywordFlags), "one row of flag names per keyword, in the order of the enum");

const FlagRule *FindFlag(Keyword keyword, const std::string &name) {
  // The keyword's value is the row index, which is why the rows must follow the enum.
  for (Flags list : kKeywordFlags[static_cast<size_t>(keyword)].lists) {
    for (const FlagRule &rule : list) {
      if (name == rule.name) return &rule;
    }
  }
  return nullptr;
}

bool Apply(const syntax::Value &flag, Keyword keyword, Reporter &reporter, FlagBits &bits) {
  if (flag.kind == syntax::ValueKind::Number) {
    if (flag.number == 0) return true;  // "flags = 0": none
    // Numbers other than 0 are refused, so bits can be set by name only.
    reporter.Report(Diag::UnknownFlag, flag.location, {std::to_string(flag.number), KeywordSpelling(keyword)});
    return false;
  }
  const FlagRule *rule = FindFlag(keyword, flag.text);
  if (rule == nullptr) {
    reporter.Report(Diag::UnknownFlag, flag.location, {flag.text, KeywordSpelling(keyword)});
    return false;
  }
  switch (rule->target) {
    case Target::Question: bits.question |= rule->bits; break;
    case Target::Op: bits.op |= rule->bits; break;
    case Target::Display:
      bits.op |= rule->bits;
      // DISPLAY_INT_DEC is zero, so op alone cannot tell it from no display flag at all; this
      // records that one was named.
      bits.displayGiven = true;
      break;
  }
  return true;
}

}  // namespace

bool EvaluateFlags(const syntax::Value *flags, Keyword keyword, Reporter &reporter, FlagBits &bits) {
  if (flags == nullptr) return true;
  if (flags->kind != syntax::ValueKind::Flags) return Apply(*flags, keyword, reporter, bits);
  bool ok = true;
  // Apply stands left of && so that it runs even after a failure, and one pass reports every
  // unknown flag. For CHECKBOX_DEFAULT and INTERACTIVE on a checkbox, op becomes 0x01 and question
  // 0x04.
  for (const syntax::Value &flag : flags->flags) ok = Apply(flag, keyword, reporter, bits) && ok;
  return ok;
}

}  // namespace setupcc
