// Checking and lowering of the statements and questions within a form.
#include <set>

#include "content/compiler/FormSetChecker.h"
#include "platform/HiiPackage.h"

namespace setupcc {

namespace {

// Turns the statements inside a form into model records. For a question bound to storage, varid is
// resolved first, because the width found there decides the size code in the flags and the limits
// of the numbers; Question then fills the header that the question kinds share. LowerDefaults and
// LowerDefault handle the nested default statements and choose how a value is read by its type
// code. Problems go to reporter_, and lowering mostly goes on with a usable value so that later
// mistakes are found as well. Default stores must be in defaultStores_ before a default that names
// one is lowered.
constexpr uint8_t kDisplayUintDec = EFI_IFR_DISPLAY_UINT_DEC;
constexpr uint8_t kTypeBoolean = EFI_IFR_TYPE_BOOLEAN;
constexpr uint8_t kTypeTime = EFI_IFR_TYPE_TIME;
constexpr uint8_t kTypeDate = EFI_IFR_TYPE_DATE;
constexpr uint8_t kOptionDefault = EFI_IFR_OPTION_DEFAULT;

// EFI_IFR_TYPE_NUM_SIZE_8.._64 and the size bits of the numeric flags
// both count 1, 2, 4, 8 bytes as 0, 1, 2, 3.
uint8_t SizeCode(uint8_t width) {
  switch (width) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return 0;
  }
}

// The largest number that fits width bytes, 65535 for 2. Width 8 is handled apart because shifting
// a 64-bit value by 64 is undefined.
uint64_t MaxOf(uint8_t width) { return width >= 8 ? UINT64_MAX : (uint64_t{1} << (8 * width)) - 1; }

}  // namespace

// storage is null for a question that is not bound to a variable store; the store id and offset
// then keep their initial values.
model::QuestionHeader FormSetChecker::Question(const Attributes &attributes, uint8_t flags,
                                               const BoundStorage *storage) {
  model::QuestionHeader question;
  question.prompt = StringId(attributes.Get("prompt"));
  question.help = StringId(attributes.Get("help"));
  if (const syntax::Value *id = attributes.Get("questionid")) {
    question.questionId = static_cast<uint16_t>(Number(id, 2));
    // Question id 0 is invalid in UEFI. The number is tested as written, before the cut to 16
    // bits, so 0x10000 is not taken for 0.
    if (id->number == 0) reporter_.Report(Diag::QuestionIdZero, id->location);
  }
  if (storage != nullptr) {
    question.varStoreId = storage->storeId;
    question.varOffset = storage->offset;
  }
  question.flags = flags;
  return question;
}

model::Subtitle FormSetChecker::LowerSubtitle(const syntax::Statement &statement, const Attributes &attributes) {
  return model::Subtitle{StringId(attributes.Get("text")), StringId(attributes.Get("help")),
                         Flags(attributes, statement.kind).op};
}

model::Text FormSetChecker::LowerText(const Attributes &attributes) {
  return model::Text{StringId(attributes.Get("prompt")), StringId(attributes.Get("help")),
                     StringId(attributes.Get("text"))};
}

model::Ref FormSetChecker::LowerGoto(const syntax::Statement &statement, const Attributes &attributes) {
  model::Ref ref;
  if (!statement.head || statement.head->kind != syntax::ValueKind::Number) {
    reporter_.Report(Diag::HeadValueMissing, statement.keyword.location, {"goto", "the target form id"});
  } else {
    ref.formId = static_cast<uint16_t>(Number(&*statement.head, 2));
    // Only noted here with its place in the source; whether a form with this id exists is not
    // decided in this function.
    gotoTargets_.emplace_back(statement.head->number, statement.head->location);
  }
  ref.question = Question(attributes, Flags(attributes, statement.kind).question, nullptr);
  return ref;
}

model::Action FormSetChecker::LowerAction(const syntax::Statement &statement, const Attributes &attributes) {
  for (const syntax::Statement &inner : statement.body) NotAllowed(inner, "inside an action");
  model::Action action;
  action.question = Question(attributes, Flags(attributes, statement.kind).question, nullptr);
  action.config = StringId(attributes.Get("config"));
  return action;
}

// The storage of a question that must have one of the given widths; null
// after a diagnostic.
static std::optional<BoundStorage> Allowed(std::optional<BoundStorage> bound, const syntax::Value *varid,
                                           const char *keyword, std::initializer_list<uint8_t> widths,
                                           const char *widthText, Reporter &reporter) {
  // Nothing to test when the storage was not resolved. Past this point varid is not null, as the
  // callers pass a storage only when there is a varid.
  if (!bound) return std::nullopt;
  for (uint8_t width : widths) {
    if (bound->width == width) return bound;
  }
  reporter.Report(Diag::BadStorageWidth, varid->location, {keyword, std::to_string(bound->width), widthText});
  return std::nullopt;
}

model::OneOf FormSetChecker::LowerOneOf(const syntax::Statement &statement, const Attributes &attributes) {
  const syntax::Value *varid = attributes.Get("varid");
  std::optional<BoundStorage> bound = varid ? Storage(varid->storage, true) : std::nullopt;
  bound = Allowed(bound, varid, "oneof", {1, 2, 4, 8}, "1, 2, 4 or 8", reporter_);
  // Without usable storage the question is treated as one byte wide, so that its options and
  // defaults are still looked at.
  uint8_t width = bound ? bound->width : 1;
  FlagBits flags = Flags(attributes, statement.kind);
  model::OneOf oneOf;
  oneOf.range.question = Question(attributes, flags.question, bound ? &*bound : nullptr);
  // The low bits hold the size code and the others the display format, unsigned decimal unless the
  // flags give one: 4 bytes without a display flag give 2 | 0x10 = 0x12.
  oneOf.range.flags = static_cast<uint8_t>(SizeCode(width) | (flags.displayGiven ? flags.op : kDisplayUintDec));

  std::set<uint64_t> values;
  int defaults = 0;
  for (const syntax::Statement &inner : statement.body) {
    if (inner.kind == Keyword::Default) {
      // The range is null because minimum and maximum are only worked out after the loop, so the
      // default is checked against the width alone.
      if (auto value = LowerDefault(inner, SizeCode(width), width, nullptr)) oneOf.defaults.push_back(*value);
      continue;
    }
    if (inner.kind != Keyword::Option) {
      NotAllowed(inner, "inside a one-of");
      continue;
    }
    std::optional<model::Option> option = LowerOption(inner, width);
    if (!option) continue;
    // insert leaves second false when the value is already there. The repeated option is reported
    // and still added to the list.
    if (!values.insert(option->value.number).second) {
      reporter_.Report(Diag::DuplicateOptionValue, inner.keyword.location, {std::to_string(option->value.number)});
    }
    // The count goes up only for options with the default flag, and the report comes at the second
    // one alone: a third adds no further message.
    if ((option->flags & kOptionDefault) != 0 && ++defaults == 2) {
      reporter_.Report(Diag::SeveralDefaultOptions, inner.keyword.location);
    }
    oneOf.options.push_back(*option);
  }
  if (oneOf.options.empty()) reporter_.Report(Diag::NoOptions, statement.keyword.location);
  // The set is ordered, so its ends are the extremes: options 1, 4 and 2 without minimum and
  // maximum give the range 1 to 4. With no options both are 0.
  uint64_t lowest = values.empty() ? 0 : *values.begin();
  uint64_t highest = values.empty() ? 0 : *values.rbegin();
  oneOf.range.minimum = Number(attributes.Get("minimum"), width, lowest);
  oneOf.range.maximum = Number(attributes.Get("maximum"), width, highest);
  oneOf.range.step = Number(attributes.Get("step"), width, 0);
  CheckRange(statement, oneOf.range);
  return oneOf;
}

// An option carries the size code of its question's storage, hence the width from the caller. An
// option with a rejected or missing attribute is left out.
std::optional<model::Option> FormSetChecker::LowerOption(const syntax::Statement &statement, uint8_t width) {
  Attributes attributes(statement, reporter_);
  if (!attributes.ok()) return std::nullopt;
  model::Option option;
  option.text = StringId(attributes.Get("text"));
  option.flags = Flags(attributes, statement.kind).op;
  option.value.type = SizeCode(width);
  option.value.number = Number(attributes.Get("value"), width);
  return option;
}

void FormSetChecker::CheckRange(const syntax::Statement &statement, const model::Ranged &range) {
  if (range.minimum > range.maximum) {
    reporter_.Report(Diag::RangeInverted, statement.keyword.location,
                     {std::to_string(range.minimum), std::to_string(range.maximum)});
  }
}

model::Numeric FormSetChecker::LowerNumeric(const syntax::Statement &statement, const Attributes &attributes) {
  const syntax::Value *varid = attributes.Get("varid");
  std::optional<BoundStorage> bound = varid ? Storage(varid->storage, true) : std::nullopt;
  bound = Allowed(bound, varid, "numeric", {1, 2, 4, 8}, "1, 2, 4 or 8", reporter_);
  uint8_t width = bound ? bound->width : 1;
  FlagBits flags = Flags(attributes, statement.kind);
  model::Numeric numeric;
  numeric.range.question = Question(attributes, flags.question, bound ? &*bound : nullptr);
  numeric.range.flags = static_cast<uint8_t>(SizeCode(width) | (flags.displayGiven ? flags.op : kDisplayUintDec));
  numeric.range.minimum = Number(attributes.Get("minimum"), width);
  numeric.range.maximum = Number(attributes.Get("maximum"), width);
  numeric.range.step = Number(attributes.Get("step"), width);
  CheckRange(statement, numeric.range);
  // The range must be complete before this call, since each default is checked against it: with
  // minimum 10 and maximum 20, a default of 25 is reported.
  numeric.defaults = LowerDefaults(statement, SizeCode(width), width, &numeric.range);
  return numeric;
}

// A hidden numeric that only lets conditions read a byte (or word) that
// no visible question shows.
model::Numeric FormSetChecker::LowerMirror(const syntax::Statement &statement, const Attributes &attributes,
                                           bool inDisableTrue) {
  if (!inDisableTrue) reporter_.Report(Diag::MirrorOutsideDisableIf, statement.keyword.location);
  const syntax::Value *varid = attributes.Get("varid");
  std::optional<BoundStorage> bound = varid ? Storage(varid->storage, true) : std::nullopt;
  bound = Allowed(bound, varid, "mirror", {1, 2}, "1 or 2", reporter_);
  uint8_t width = bound ? bound->width : 1;
  model::Numeric numeric;
  numeric.range.question = Question(attributes, 0, bound ? &*bound : nullptr);
  numeric.range.flags = static_cast<uint8_t>(SizeCode(width) | kDisplayUintDec);
  // The whole range of the width, so that any stored value is valid: 255 for a byte.
  numeric.range.maximum = MaxOf(width);
  return numeric;
}

model::CheckBox FormSetChecker::LowerCheckBox(const syntax::Statement &statement, const Attributes &attributes) {
  const syntax::Value *varid = attributes.Get("varid");
  std::optional<BoundStorage> bound = varid ? Storage(varid->storage, true) : std::nullopt;
  bound = Allowed(bound, varid, "checkbox", {1}, "1", reporter_);
  FlagBits flags = Flags(attributes, statement.kind);
  model::CheckBox checkBox;
  checkBox.question = Question(attributes, flags.question, bound ? &*bound : nullptr);
  checkBox.flags = flags.op;
  // The boolean type limits a default to 0 or 1, whatever the one-byte storage could hold.
  checkBox.defaults = LowerDefaults(statement, kTypeBoolean, 1, nullptr);
  return checkBox;
}

model::DateTime FormSetChecker::LowerDateTime(const syntax::Statement &statement, const Attributes &attributes) {
  model::DateTime question;
  question.isTime = statement.kind == Keyword::Time;
  FlagBits flags = Flags(attributes, statement.kind);
  question.question = Question(attributes, flags.question, nullptr);
  question.flags = flags.op;
  // The type code makes LowerDefault read the value as a time or a date; neither uses the width,
  // hence 0.
  question.defaults = LowerDefaults(statement, question.isTime ? kTypeTime : kTypeDate, 0, nullptr);
  return question;
}

model::Label FormSetChecker::LowerLabel(const syntax::Statement &statement) {
  if (!statement.head || statement.head->kind != syntax::ValueKind::Number) {
    reporter_.Report(Diag::HeadValueMissing, statement.keyword.location, {"label", "the label number"});
    return {};
  }
  return model::Label{static_cast<uint16_t>(Number(&*statement.head, 2))};
}

// Serves the questions whose body may hold nothing but defaults; LowerOneOf has a loop of its own
// because its body also holds options.
std::vector<model::Default> FormSetChecker::LowerDefaults(const syntax::Statement &parent, uint8_t type,
                                                          uint8_t width, const model::Ranged *range) {
  std::vector<model::Default> defaults;
  for (const syntax::Statement &inner : parent.body) {
    if (inner.kind != Keyword::Default) {
      std::string where = "inside a " + parent.keyword.text;
      NotAllowed(inner, where.c_str());
      continue;
    }
    if (auto value = LowerDefault(inner, type, width, range)) defaults.push_back(*value);
  }
  return defaults;
}

// default = <value> [, defaultstore = <name>];  The value's kind follows
// the question: a number of the question's width, 0 or 1 for a checkbox,
// year/month/day for a date, hour:minute:second for a time.
std::optional<model::Default> FormSetChecker::LowerDefault(const syntax::Statement &statement, uint8_t type,
                                                           uint8_t width, const model::Ranged *range) {
  Attributes attributes(statement, reporter_);
  if (!statement.head) {
    reporter_.Report(Diag::HeadValueMissing, statement.keyword.location, {"default", "'=' and a value"});
    return std::nullopt;
  }
  model::Default result;
  result.value.type = type;
  if (const syntax::Value *store = attributes.Get("defaultstore")) {
    auto found = defaultStores_.find(store->text);
    if (found == defaultStores_.end()) {
      reporter_.Report(Diag::UnknownDefaultStore, store->location, {store->text});
      return std::nullopt;
    }
    result.defaultId = found->second.id;
  }
  // The type code picks the reader; with every other type the value has to be a number.
  std::optional<uint64_t> value = type == kTypeDate   ? DateValue(*statement.head)
                                  : type == kTypeTime ? TimeValue(*statement.head)
                                                      : NumberValue(*statement.head, type, width, range);
  if (!value) return std::nullopt;
  result.value.number = *value;
  return result;
}

// A date as year << 16 | month << 8 | day.
std::optional<uint64_t> FormSetChecker::DateValue(const syntax::Value &value) {
  const syntax::DateValue &d = value.date;
  bool ok = value.kind == syntax::ValueKind::Date && d.year <= 0xFFFF && d.month >= 1 && d.month <= 12 &&
            d.day >= 1 && d.day <= 31;
  if (!ok) {
    reporter_.Report(Diag::BadDate, value.location, {"this"});
    return std::nullopt;
  }
  // The checks above keep each part within its own bits, so the parts can't overlap: 2024/3/15
  // gives 0x07E8030F.
  return d.year << 16 | d.month << 8 | d.day;
}

// A time as hour << 16 | minute << 8 | second.
std::optional<uint64_t> FormSetChecker::TimeValue(const syntax::Value &value) {
  const syntax::TimeValue &t = value.time;
  bool ok = value.kind == syntax::ValueKind::Time && t.hour < 24 && t.minute < 60 && t.second < 60;
  if (!ok) {
    reporter_.Report(Diag::BadTime, value.location, {"this"});
    return std::nullopt;
  }
  // Each part fits in one byte after the checks above: 13:45:30 gives 0x0D2D1E.
  return t.hour << 16 | t.minute << 8 | t.second;
}

std::optional<uint64_t> FormSetChecker::NumberValue(const syntax::Value &value, uint8_t type, uint8_t width,
                                                    const model::Ranged *range) {
  if (value.kind != syntax::ValueKind::Number) {
    reporter_.Report(Diag::AttributeKind, value.location, {"default", "a number"});
    return std::nullopt;
  }
  bool boolean = type == kTypeBoolean;
  uint64_t number = Number(&value, boolean ? 1 : width);
  // A checkbox takes 0 or 1, a numeric its own minimum to maximum, and a one-of, which passes no
  // range, anything that fits its width.
  uint64_t lowest = boolean ? 0 : range != nullptr ? range->minimum : 0;
  uint64_t highest = boolean ? 1 : range != nullptr ? range->maximum : MaxOf(width);
  // The number as written is compared, not the one returned: 256 for a one-byte question is above
  // 255 and is reported. The default is kept either way, so lowering goes on.
  if (value.number < lowest || value.number > highest) {
    reporter_.Report(Diag::DefaultOutsideRange, value.location,
                     {std::to_string(value.number), std::to_string(lowest), std::to_string(highest)});
  }
  return number;
}

}  // namespace setupcc
