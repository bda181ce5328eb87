// The text-entry dialog of the identity fields (EditTextPopup) over
// arbitrary field contents, field sizes and answers, on the booted default
// notebook with its popup service answering from a script. The input:
//   byte 0     bit 0 the clear hint; bits 1-2 the answer (typed text,
//              enter, escape, a failure of the service); bit 3 fills the
//              field's characters the input does not give with 'x'
//              (else 0), so that long fields without a terminator are cheap
//   byte 1     1-16: the Nth pool allocation fails; else none does
//   bytes 2-3  the field's size in characters, terminator included, below
//              1024 (the low ten bits): the dialog refuses any full field
//              beyond some 380 characters, and larger sizes only cost time
//   byte 4     the service's failure status (its low byte)
//   bytes 5-6  N, the field characters that follow (UCS-2); then the
//              typed text (UCS-2)
// The field lies in a block of exactly its size, so a read or write past
// it is ASan's finding. Checked against the routine's contract: the lines
// shown (the current setting read only within the field, wrapped into
// even segments of at most 90 characters on at most four lines), the
// status, what the field holds afterwards (unchanged unless something was
// typed and accepted), no pool block left, no emulator fault, and the
// same answer from a second run.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "actions/Popups.h"
#include "emulator/profile/ProfilePlatform.h"
#include "lib/HiiStrings.h"
#include "lib/Pool.h"
#include "startup/Setup.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr size_t kHeader = 7;
constexpr size_t kWrapWidth = 90;
constexpr size_t kMaxContinuations = 4;
const std::u16string kPrompt = u"Prompt";

struct Input {
  bool ShowClearHint = false;
  emu::DialogAnswer Answer;
  uint64_t FailNth = 0;
  uint16_t FieldChars = 0;
  std::vector<CHAR16> Field;
};

std::u16string Units(const uint8_t *Data, size_t Count) {
  std::u16string Text;
  for (size_t Index = 0; Index < Count; Index++) {
    Text.push_back((char16_t)(Data[2 * Index] | (Data[2 * Index + 1] << 8)));
  }
  return Text;
}

bool Decode(const uint8_t *Data, size_t Size, Input &In) {
  if (Size < kHeader) {
    return false;
  }
  In.ShowClearHint = (Data[0] & 1) != 0;
  In.FailNth = Data[1] >= 1 && Data[1] <= 16 ? Data[1] : 0;
  In.FieldChars = (uint16_t)((Data[2] | (Data[3] << 8)) & 0x3FF);
  const size_t Given = std::min<size_t>({(size_t)(Data[5] | (Data[6] << 8)), In.FieldChars, (Size - kHeader) / 2});
  const std::u16string Field = Units(Data + kHeader, Given);
  In.Field.assign(In.FieldChars, (Data[0] & 8) != 0 ? u'x' : 0);
  std::copy(Field.begin(), Field.end(), In.Field.begin());
  const size_t TypedAt = kHeader + 2 * Given;
  const std::u16string Typed = Units(Data + TypedAt, (Size - TypedAt) / 2);
  switch ((Data[0] >> 1) & 3) {
    case 0: In.Answer = emu::DialogAnswer::Typed(Typed); break;
    case 1: In.Answer = emu::DialogAnswer::Enter(); break;
    case 2: In.Answer = emu::DialogAnswer::Esc(); break;
    default: In.Answer = emu::DialogAnswer::Fail(Data[4] == 0 ? EFI_SUCCESS : ENCODE_ERROR(Data[4])); break;
  }
  return true;
}

struct Outcome {
  EFI_STATUS Status = EFI_SUCCESS;
  std::vector<CHAR16> Field;
  std::vector<emu::ShownDialog> Shown;

  bool operator==(const Outcome &Other) const {
    auto SameDialog = [](const emu::ShownDialog &A, const emu::ShownDialog &B) {
      return A.Shown.Kind == B.Shown.Kind && A.Shown.Title == B.Shown.Title && A.Shown.Lines == B.Shown.Lines &&
             A.Shown.MaxChars == B.Shown.MaxChars && A.Answer == B.Answer;
    };
    return Status == Other.Status && Field == Other.Field &&
           std::equal(Shown.begin(), Shown.end(), Other.Shown.begin(), Other.Shown.end(), SameDialog);
  }
};

std::u16string HiiText(EFI_STRING_ID Id) {
  CHAR16 *Text = FetchHiiStringWithFallback(SetupStringsHiiHandle, Id);
  FUZZ_CHECK(Text != nullptr, "the dialog's texts are there");
  std::u16string Copy((const char16_t *)Text);
  PoolFreeAndClear(&Text);
  return Copy;
}

// The value the dialog shows: the field's text within its size, cut to
// FieldChars - 1 characters when it fills the field; nothing for spaces.
std::u16string ShownValue(const std::vector<CHAR16> &Field) {
  const auto Terminator = std::find(Field.begin(), Field.end(), 0);
  std::u16string Value(Field.begin(), Terminator == Field.end() ? Field.end() - 1 : Terminator);
  const bool Blank = Terminator != Field.end() && std::all_of(Value.begin(), Value.end(), [](char16_t C) { return C == u' '; });
  return Blank ? std::u16string() : Value;
}

// The lines of the dialog, or none when the value needs more than the
// continuation lines there are.
bool ExpectedLines(const Input &In, std::vector<emu::DialogLine> &Lines) {
  static const std::u16string Prefix = HiiText(STRING_ID_CURRENT_SETTING) + u" ";
  static const std::u16string Hint = HiiText(STRING_ID_CLEAR_HINT);
  static const std::u16string Empty = HiiText(STRING_ID_EMPTY);
  const std::u16string Value = ShownValue(In.Field);
  Lines = {{kPrompt, 0}, {Empty, 0}};
  if (Prefix.size() + Value.size() <= kWrapWidth) {
    Lines.push_back({Prefix + Value, 0});
  } else {
    const size_t Count = (Value.size() + kWrapWidth - 1) / kWrapWidth;
    if (Count > kMaxContinuations) {
      return false;
    }
    Lines.push_back({Prefix, 0});
    for (size_t Segment = 0, Start = 0; Segment < Count; Segment++) {
      const size_t Length = Value.size() / Count + (Segment < Value.size() % Count ? 1 : 0);
      Lines.push_back({u"    " + Value.substr(Start, Length), 0});
      Start += Length;
    }
  }
  Lines.push_back({Empty, 0});
  Lines.push_back(In.ShowClearHint ? emu::DialogLine{Hint, 1} : emu::DialogLine{Empty, 0});
  return true;
}

// What the field holds after an accepted answer: unchanged for nothing
// typed, cleared by a single space, else the text the service handed back
// (at most FieldChars - 1 characters), up to its first NUL, terminated.
std::vector<CHAR16> ExpectedField(const Input &In) {
  const std::u16string Given = In.Answer.Text.substr(0, In.FieldChars - 1u);
  if (In.Answer.What != emu::DialogAnswer::Kind::Text || Given.empty()) {
    return In.Field;
  }
  std::vector<CHAR16> Field(In.FieldChars, 0);
  if (Given != u" ") {
    std::copy(Given.begin(), std::find(Given.begin(), Given.end(), 0), Field.begin());
  }
  return Field;
}

EFI_STATUS ExpectedStatus(const emu::DialogAnswer &Answer) {
  switch (Answer.What) {
    case emu::DialogAnswer::Kind::Text: return EFI_SUCCESS;
    case emu::DialogAnswer::Kind::Escape: return EFI_ABORTED;
    default: return EFI_ERROR(Answer.Status) ? Answer.Status : EFI_DEVICE_ERROR;
  }
}

Outcome Run(emu::Machine &Machine, const Input &In) {
  emu::DialogService &Dialogs = Machine.Platform()->Dialogs();
  Dialogs.ClearRecord();
  Dialogs.Script({In.Answer});
  Outcome Result;
  Result.Field = In.Field;
  Result.Field.shrink_to_fit();  // the field's own block: nothing after it
  if (In.FailNth != 0) {
    Machine.Pool().FailNthAllocation(In.FailNth);
  }
  Result.Status = EditTextPopup(Result.Field.empty() ? nullptr : Result.Field.data(), In.FieldChars,
                                (const CHAR16 *)kPrompt.c_str(), In.ShowClearHint);
  Machine.Pool().ClearFailures();
  Result.Shown = Dialogs.Shown();
  Dialogs.ClearRecord();
  return Result;
}

void Check(const Input &In, const Outcome &Result) {
  if (In.FieldChars == 0) {
    FUZZ_CHECK(Result.Status == EFI_INVALID_PARAMETER && Result.Shown.empty(), "a field of no characters");
    return;
  }
  const bool Failed = Result.Status == EFI_OUT_OF_RESOURCES || Result.Status == EFI_NOT_FOUND;
  if (In.FailNth != 0 && Failed) {
    FUZZ_CHECK(Result.Field == In.Field, "a failed dialog changed the field");
    return;
  }
  std::vector<emu::DialogLine> Lines;
  if (!ExpectedLines(In, Lines)) {
    FUZZ_CHECK(Result.Status == EFI_INVALID_PARAMETER, "a value too long for the dialog, status " +
                                                           std::to_string(Result.Status));
    FUZZ_CHECK(Result.Shown.empty() && Result.Field == In.Field, "a value too long for the dialog was shown");
    return;
  }
  FUZZ_CHECK(Result.Shown.size() == 1, "dialogs shown: " + std::to_string(Result.Shown.size()));
  const emu::Dialog &Shown = Result.Shown[0].Shown;
  FUZZ_CHECK(Shown.Kind == emu::DialogKind::TextEntry && Shown.MaxChars == In.FieldChars - 1);
  FUZZ_CHECK(Shown.Lines == Lines, "the dialog's lines differ from the field's");
  FUZZ_CHECK(Result.Status == ExpectedStatus(In.Answer), "status " + std::to_string(Result.Status));
  FUZZ_CHECK(Result.Field == (Result.Status == EFI_SUCCESS ? ExpectedField(In) : In.Field),
             "the field after the dialog");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static std::unique_ptr<emu::Machine> Machine = setup_fuzz::BootDefaultNotebook();
  Input In;
  if (!Decode(Data, Size, In)) {
    return 0;
  }
  const UINTN LiveBefore = Machine->Pool().Stats().LiveBlocks;
  const Outcome First = Run(*Machine, In);
  Check(In, First);
  FUZZ_CHECK(Machine->Pool().Stats().LiveBlocks == LiveBefore, Machine->Pool().LeakReport());
  FUZZ_CHECK(Machine->Faults().Empty(), Machine->Faults().Describe());
  if (In.FailNth == 0) {
    FUZZ_CHECK(Run(*Machine, In) == First, "a second run answered differently");
  }
  return 0;
}
