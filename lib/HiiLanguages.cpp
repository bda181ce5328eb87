// The languages of a package list, and the choice of one of them for a
// list of wanted languages.
#include "lib/DriverBindings.h"
#include "lib/HiiStrings.h"
#include "lib/Memory.h"
#include "lib/Pool.h"

CHAR8 *ListHiiLanguages(EFI_HII_HANDLE HiiHandle) {
  CHAR8 Scratch[1] = {0};
  UINTN Size = 0;
  EFI_STATUS Status = gHiiString->GetLanguages(gHiiString, HiiHandle, Scratch, &Size);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return NULL;
  }
  // One byte more than the protocol asks for stays zero, so the list is
  // terminated even when the answer fills the whole reported size.
  CHAR8 *Languages = (CHAR8 *)PoolAllocZeroed(Size + 1);
  if (Languages == NULL) {
    return NULL;
  }
  Status = gHiiString->GetLanguages(gHiiString, HiiHandle, Languages, &Size);
  if (EFI_ERROR(Status)) {
    PoolFreeAndClear(&Languages);
  }
  return Languages;
}

// The characters of Code up to its first ";" or its end.
static UINTN FirstCodeLength(const CHAR8 *Code) {
  UINTN Length = 0;
  while (Code[Length] != '\0' && Code[Length] != ';') {
    Length++;
  }
  return Length;
}

// The first entry of Supported that begins with the Length characters of
// Code; an entry may be longer than the code and need not break after it.
static const CHAR8 *FindPrefixEntry(const CHAR8 *Supported, const CHAR8 *Code, UINTN Length,
                                    UINTN *EntryLength) {
  const CHAR8 *Entry = Supported;
  for (;;) {
    while (*Entry == ';') {
      Entry++;
    }
    if (*Entry == '\0') {
      return NULL;
    }
    UINTN Span = FirstCodeLength(Entry);
    if (Length <= Span && MemCompare(Entry, Code, Length) == 0) {
      *EntryLength = Span;
      return Entry;
    }
    Entry += Span;
  }
}

// The position of the last "-" of Code before Length, or 0 when there is
// none: the next shorter form of the code to try.
static UINTN CutAtLastDash(const CHAR8 *Code, UINTN Length) {
  while (Length > 0) {
    Length--;
    if (Code[Length] == '-') {
      return Length;
    }
  }
  return 0;
}

static const CHAR8 *MatchCandidate(const CHAR8 *Supported, const CHAR8 *Candidate, UINTN *EntryLength) {
  for (UINTN Length = FirstCodeLength(Candidate); Length > 0; Length = CutAtLastDash(Candidate, Length)) {
    const CHAR8 *Entry = FindPrefixEntry(Supported, Candidate, Length, EntryLength);
    if (Entry != NULL) {
      return Entry;
    }
  }
  return NULL;
}

CHAR8 *PickLanguage(const CHAR8 *Supported, ...) {
  if (Supported == NULL) {
    return NULL;
  }
  const CHAR8 *Entry = NULL;
  UINTN EntryLength = 0;
  VA_LIST Candidates;
  VA_START(Candidates, Supported);
  for (const CHAR8 *Candidate = VA_ARG(Candidates, const CHAR8 *); Candidate != NULL && Entry == NULL;
       Candidate = VA_ARG(Candidates, const CHAR8 *)) {
    Entry = MatchCandidate(Supported, Candidate, &EntryLength);
  }
  VA_END(Candidates);
  if (Entry == NULL) {
    return NULL;
  }
  CHAR8 *Chosen = (CHAR8 *)PoolAllocZeroed(EntryLength + 1);
  if (Chosen != NULL) {
    MemMove(Chosen, Entry, EntryLength);
  }
  return Chosen;
}
