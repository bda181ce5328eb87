// The probe's malformed and misdirected routing calls.
#include "firmware/apps/ProbeRoutingRefusals.h"

#include "firmware/apps/Console.h"

#define CASE_TEXT_MAX 2048
#define PART_LENGTH 64

// A string under construction, cut short (and marked so) when too long.
struct CASE_TEXT {
  CHAR16 Units[CASE_TEXT_MAX + 1];
  UINTN Length;
  BOOLEAN Overflow;
};

static UINTN TextLength(const CHAR16 *Text) {
  UINTN Length = 0;
  while (Text[Length] != 0) {
    Length++;
  }
  return Length;
}

static void AppendUnits(CASE_TEXT *Out, const CHAR16 *From, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Out->Length == CASE_TEXT_MAX) {
      Out->Overflow = TRUE;
      break;
    }
    Out->Units[Out->Length++] = From[Index];
  }
  Out->Units[Out->Length] = 0;
}

static void Append(CASE_TEXT *Out, const CHAR16 *From) { AppendUnits(Out, From, TextLength(From)); }

// Where Key first occurs in Text, or the length of Text.
static UINTN Find(const CHAR16 *Text, const CHAR16 *Key) {
  for (UINTN At = 0; Text[At] != 0; At++) {
    UINTN Matched = 0;
    while (Key[Matched] != 0 && Text[At + Matched] == Key[Matched]) {
      Matched++;
    }
    if (Key[Matched] == 0) {
      return At;
    }
  }
  return TextLength(Text);
}

// Text with the first digit of its PATH's vendor GUID changed: a path no
// Config Access instance has ("&PATH=" and the node's type, subtype and
// length come first: 6 + 8 characters).
static void WithOtherPath(CASE_TEXT *Out, const CHAR16 *Text) {
  const UINTN Start = Out->Length;
  Append(Out, Text);
  const UINTN Digit = Start + Find(Out->Units + Start, u"&PATH=") + 14;
  if (Digit < Out->Length) {
    Out->Units[Digit] = Out->Units[Digit] == u'0' ? u'1' : u'0';
  }
}

// Text without its "&PATH=..." element.
static void WithoutPath(CASE_TEXT *Out, const CHAR16 *Text) {
  const UINTN Start = Find(Text, u"&PATH=");
  AppendUnits(Out, Text, Start);
  if (Text[Start] != 0) {
    const UINTN Rest = Start + 1 + Find(Text + Start + 1, u"&");
    Append(Out, Text + Rest);
  }
}

// Text from its first "&" on, without the "&": a string that doesn't start
// with GUID=.
static void WithoutGuid(CASE_TEXT *Out, const CHAR16 *Text) {
  const UINTN Start = Find(Text, u"&");
  Append(Out, Text[Start] == 0 ? Text + Start : Text + Start + 1);
}

// Text with its last character made a non-hex digit: a VALUE that doesn't
// convert.
static void WithBadLastDigit(CASE_TEXT *Out, const CHAR16 *Text) {
  Append(Out, Text);
  if (Out->Length > 0) {
    Out->Units[Out->Length - 1] = u'z';
  }
}

enum REFUSAL_KIND { RefusalEmpty, RefusalNoGuid, RefusalOtherPath, RefusalSecondOtherPath, RefusalNoPath,
                    RefusalBadValue };

struct REFUSAL_CASE {
  BOOLEAN Route;     // RouteConfig of the values, else ExtractConfig of the request
  REFUSAL_KIND Kind;
};

static const REFUSAL_CASE RefusalCases[] = {
    {FALSE, RefusalEmpty}, {FALSE, RefusalNoGuid}, {FALSE, RefusalOtherPath}, {FALSE, RefusalSecondOtherPath},
    {FALSE, RefusalNoPath}, {TRUE, RefusalEmpty},  {TRUE, RefusalOtherPath},  {TRUE, RefusalSecondOtherPath},
    {TRUE, RefusalNoPath},  {TRUE, RefusalBadValue},
};

static void BuildCase(CASE_TEXT *Out, REFUSAL_KIND Kind, const CHAR16 *Base) {
  Out->Length = 0;
  Out->Overflow = FALSE;
  Out->Units[0] = 0;
  switch (Kind) {
    case RefusalEmpty: break;
    case RefusalNoGuid: WithoutGuid(Out, Base); break;
    case RefusalOtherPath: WithOtherPath(Out, Base); break;
    case RefusalSecondOtherPath:
      Append(Out, Base);
      Append(Out, u"&");
      WithOtherPath(Out, Base);
      break;
    case RefusalNoPath: WithoutPath(Out, Base); break;
    case RefusalBadValue: WithBadLastDigit(Out, Base); break;
  }
}

static void PrintCaseText(UINTN Index, const CASE_TEXT *Text) {
  for (UINTN Start = 0; Start < Text->Length; Start += PART_LENGTH) {
    CHAR16 Part[PART_LENGTH + 1];
    UINTN Count = 0;
    for (; Count < PART_LENGTH && Start + Count < Text->Length; Count++) {
      Part[Count] = Text->Units[Start + Count];
    }
    Part[Count] = 0;
    ConsolePrint(u"REFUSAL-REQ ");
    ConsolePrintDecimal(Index);
    ConsolePrint(u" ");
    ConsolePrint(Part);
    ConsoleNewLine();
  }
}

void ProbeRoutingRefusals(EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing, EFI_BOOT_SERVICES *BootServices,
                          const CHAR16 *Request, const CHAR16 *Values) {
  CASE_TEXT Text;
  for (UINTN Index = 0; Index < sizeof(RefusalCases) / sizeof(RefusalCases[0]); Index++) {
    const REFUSAL_CASE &Case = RefusalCases[Index];
    BuildCase(&Text, Case.Kind, Case.Route ? Values : Request);
    if (Text.Overflow) {
      ConsolePrint(u"PROBE FAIL REFUSAL-TOO-LONG");
      ConsoleNewLine();
      continue;
    }
    PrintCaseText(Index, &Text);
    EFI_STRING Progress = Text.Units;
    EFI_STRING Results = NULL;
    const EFI_STATUS Status = Case.Route ? Routing->RouteConfig(Routing, Text.Units, &Progress)
                                         : Routing->ExtractConfig(Routing, Text.Units, &Progress, &Results);
    ConsolePrint(u"REFUSAL ");
    ConsolePrintDecimal(Index);
    ConsolePrint(Case.Route ? u" ROUTE " : u" EXTRACT ");
    ConsolePrintHex(Status);
    ConsolePrint(u" ");
    ConsolePrintDecimal(Progress == NULL ? 0 : (UINTN)(Progress - Text.Units));
    ConsoleNewLine();
    if (Results != NULL) {
      BootServices->FreePool(Results);
    }
  }
  // A firmware that takes the bad VALUE has saved it: the store gets its
  // values back, so that the stores probed after it see what they saw.
  CASE_TEXT Restore;
  Restore.Length = 0;
  Restore.Overflow = FALSE;
  Append(&Restore, Values);
  EFI_STRING Progress = Restore.Units;
  ConsolePrint(u"REFUSAL-RESTORE ");
  ConsolePrintHex(Routing->RouteConfig(Routing, Restore.Units, &Progress));
  ConsoleNewLine();
}
