// Configuration strings built from a form set's questions.
#include "emulator/hii/ConfigStringForms.h"

#include <algorithm>

namespace emu::config {
namespace {

Range RangeOf(const ifr::Question &Entry) { return Range{Entry.Offset, Entry.Width}; }

bool Contains(const Range &Outer, const Range &Inner) {
  return Inner.Offset >= Outer.Offset && Inner.Width <= Outer.Width &&
         Inner.Offset - Outer.Offset <= Outer.Width - Inner.Width;
}

// Width bytes of Value, least significant first.
std::vector<UINT8> LittleEndian(UINT64 Value, UINT64 Width) {
  std::vector<UINT8> Bytes;
  for (UINT64 Index = 0; Index < Width; Index++) {
    Bytes.push_back(Index < sizeof(UINT64) ? (UINT8)(Value >> (8 * Index)) : 0);
  }
  return Bytes;
}

}  // namespace

std::vector<Range> QuestionRanges(const ifr::FormSet &Set, UINT16 StoreId) {
  std::vector<Range> Ranges;
  for (const ifr::Question *Entry : Set.QuestionsOf(StoreId)) {
    Ranges.push_back(RangeOf(*Entry));
  }
  std::sort(Ranges.begin(), Ranges.end(), [](const Range &A, const Range &B) {
    return A.Offset != B.Offset ? A.Offset < B.Offset : A.Width < B.Width;
  });
  Ranges.erase(std::unique(Ranges.begin(), Ranges.end()), Ranges.end());
  return Ranges;
}

std::vector<Range> MergedQuestionRanges(const ifr::FormSet &Set, UINT16 StoreId) {
  std::vector<Range> Merged;
  for (const Range &Next : QuestionRanges(Set, StoreId)) {
    if (!Merged.empty() && Next.Offset <= Merged.back().Offset + Merged.back().Width) {
      UINT64 End = std::max(Merged.back().Offset + Merged.back().Width, Next.Offset + Next.Width);
      Merged.back().Width = End - Merged.back().Offset;
    } else {
      Merged.push_back(Next);
    }
  }
  return Merged;
}

std::u16string StandardDefaultsResponse(Text Header, const ifr::FormSet &Set, UINT16 StoreId,
                                        const std::vector<Range> &Requested) {
  std::vector<const ifr::Question *> Defaults;
  for (const ifr::Question *Entry : Set.QuestionsOf(StoreId)) {
    bool Asked = std::any_of(Requested.begin(), Requested.end(),
                             [&](const Range &Item) { return Contains(Item, RangeOf(*Entry)); });
    if (Entry->StandardDefault && Asked) {
      Defaults.push_back(Entry);
    }
  }
  if (Defaults.empty()) {
    return {};
  }
  std::stable_sort(Defaults.begin(), Defaults.end(),
                   [](const ifr::Question *A, const ifr::Question *B) { return A->Offset < B->Offset; });
  std::u16string Out = u"&" + std::u16string(Header) + u"&ALTCFG=0000";
  for (const ifr::Question *Entry : Defaults) {
    const Range Item = RangeOf(*Entry);
    Out += RangesToRequest(std::span(&Item, 1)) + u"&VALUE=" +
           ValueToHex(LittleEndian(*Entry->StandardDefault, Entry->Width));
  }
  return Out;
}

std::optional<std::vector<Range>> RequestRanges(Text Request) {
  std::vector<Range> Ranges;
  for (std::size_t Position = HeaderEnd(Request); Position < Request.size();) {
    std::optional<Block> Item = ParseBlock(Request, Position, false);
    if (!Item) {
      return std::nullopt;
    }
    Ranges.push_back(Range{Item->Offset, Item->Width});
    Position = Item->End;
  }
  return Ranges;
}

}  // namespace emu::config
