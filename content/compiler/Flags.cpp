#include "content/compiler/Flags.h"

#include <vector>

namespace setupcc {

namespace {

enum class Target { Question, Op, Display };

struct FlagRule {
  const char *name;
  Target target;
  uint8_t bits;
};

const std::vector<FlagRule> kQuestionFlags = {
    {"READ_ONLY", Target::Question, 0x01},
    {"INTERACTIVE", Target::Question, 0x04},
    {"RESET_REQUIRED", Target::Question, 0x10},
    {"RECONNECT_REQUIRED", Target::Question, 0x40},
};

const std::vector<FlagRule> kDisplayFlags = {
    {"DISPLAY_INT_DEC", Target::Display, 0x00},
    {"DISPLAY_UINT_DEC", Target::Display, 0x10},
    {"DISPLAY_UINT_HEX", Target::Display, 0x20},
};

const std::vector<FlagRule> kStorageFlags = {
    {"STORAGE_NORMAL", Target::Op, 0x00},
    {"STORAGE_TIME", Target::Op, 0x10},
    {"STORAGE_WAKEUP", Target::Op, 0x20},
};

struct KeywordFlags {
  const char *keyword;
  std::vector<const std::vector<FlagRule> *> shared;
  std::vector<FlagRule> own;
};

const std::vector<KeywordFlags> kKeywordFlags = {
    {"subtitle", {}, {{"HORIZONTAL", Target::Op, 0x01}}},
    {"goto", {&kQuestionFlags}, {}},
    {"action", {&kQuestionFlags}, {}},
    {"checkbox",
     {&kQuestionFlags},
     {{"CHECKBOX_DEFAULT", Target::Op, 0x01}, {"CHECKBOX_DEFAULT_MFG", Target::Op, 0x02}}},
    {"oneof", {&kQuestionFlags, &kDisplayFlags}, {}},
    {"numeric", {&kQuestionFlags, &kDisplayFlags}, {}},
    {"option", {}, {{"DEFAULT", Target::Op, 0x10}, {"MANUFACTURING", Target::Op, 0x20}}},
    {"date",
     {&kQuestionFlags, &kStorageFlags},
     {{"YEAR_SUPPRESS", Target::Op, 0x01}, {"MONTH_SUPPRESS", Target::Op, 0x02}, {"DAY_SUPPRESS", Target::Op, 0x04}}},
    {"time",
     {&kQuestionFlags, &kStorageFlags},
     {{"HOUR_SUPPRESS", Target::Op, 0x01},
      {"MINUTE_SUPPRESS", Target::Op, 0x02},
      {"SECOND_SUPPRESS", Target::Op, 0x04}}},
};

const FlagRule *FindFlag(const std::string &keyword, const std::string &name) {
  for (const KeywordFlags &entry : kKeywordFlags) {
    if (keyword != entry.keyword) continue;
    for (const FlagRule &rule : entry.own) {
      if (name == rule.name) return &rule;
    }
    for (const std::vector<FlagRule> *list : entry.shared) {
      for (const FlagRule &rule : *list) {
        if (name == rule.name) return &rule;
      }
    }
  }
  return nullptr;
}

bool Apply(const syntax::Value &flag, const std::string &keyword, Reporter &reporter, FlagBits &bits) {
  if (flag.kind == syntax::ValueKind::Number) {
    if (flag.number == 0) return true;  // "flags = 0": none
    reporter.Report(Diag::UnknownFlag, flag.location, {std::to_string(flag.number), keyword});
    return false;
  }
  const FlagRule *rule = FindFlag(keyword, flag.text);
  if (rule == nullptr) {
    reporter.Report(Diag::UnknownFlag, flag.location, {flag.text, keyword});
    return false;
  }
  switch (rule->target) {
    case Target::Question: bits.question |= rule->bits; break;
    case Target::Op: bits.op |= rule->bits; break;
    case Target::Display:
      bits.op |= rule->bits;
      bits.displayGiven = true;
      break;
  }
  return true;
}

}  // namespace

bool EvaluateFlags(const syntax::Value *flags, const std::string &keyword, Reporter &reporter, FlagBits &bits) {
  if (flags == nullptr) return true;
  if (flags->kind != syntax::ValueKind::Flags) return Apply(*flags, keyword, reporter, bits);
  bool ok = true;
  for (const syntax::Value &flag : flags->flags) ok = Apply(flag, keyword, reporter, bits) && ok;
  return ok;
}

}  // namespace setupcc
