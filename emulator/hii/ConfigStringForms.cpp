// Configuration strings built from a form set's questions.
#include "emulator/hii/ConfigStringForms.h"

#include <algorithm>

namespace emu::config {
namespace {

// Turns a form set's questions into byte ranges and default sections, and reads the ranges back
// out of a request. RangeOf reduces a question to its offset and width, on which the sorting,
// merging and matching work. DefaultsResponse picks the questions that lie within the requested
// ranges once, then prints that same choice for each entry of kDefaultSections, with the entry's
// function supplying the values.
Range RangeOf(const ifr::Question &Entry) { return Range{Entry.Offset, Entry.Width}; }

bool Contains(const Range &Outer, const Range &Inner) {
  // Comparing differences avoids overflowing sums. In an outer range 4/4, the range 6/2 lies
  // inside (2 <= 2) and 7/2 does not (3 > 2).
  return Inner.Offset >= Outer.Offset && Inner.Width <= Outer.Width &&
         Inner.Offset - Outer.Offset <= Outer.Width - Inner.Width;
}

// Width bytes of Value, least significant first.
std::vector<UINT8> LittleEndian(UINT64 Value, UINT64 Width) {
  std::vector<UINT8> Bytes;
  for (UINT64 Index = 0; Index < Width; Index++) {
    // Shifting a UINT64 by 64 or more is undefined, so bytes past the eighth are set to 0
    // directly. 0x1234 with width 4 gives 34 12 00 00.
    Bytes.push_back(Index < sizeof(UINT64) ? (UINT8)(Value >> (8 * Index)) : 0);
  }
  return Bytes;
}

// The default of a question that its IFR does not give one, as EDK2's
// routing fills it in: a one-of's first option, a numeric's minimum.
std::optional<UINT64> ImpliedDefault(const ifr::Question &Entry) {
  if (Entry.Kind == ifr::QuestionKind::OneOf && !Entry.Options.empty()) {
    return Entry.Options.front().Value;
  }
  if (Entry.Kind == ifr::QuestionKind::Numeric) {
    return Entry.Minimum;
  }
  return std::nullopt;
}

std::optional<UINT64> StandardDefault(const ifr::Question &Entry) {
  return Entry.StandardDefault ? Entry.StandardDefault : ImpliedDefault(Entry);
}

std::optional<UINT64> ManufacturingDefault(const ifr::Question &Entry) {
  // The fallback ends in StandardDefault, so a question with a standard default has a
  // manufacturing one too. DefaultsResponse depends on this when it dereferences both.
  return Entry.ManufacturingDefault ? Entry.ManufacturingDefault : StandardDefault(Entry);
}

// The sections appended, in their order.
struct DefaultSection {
  const char16_t *AltCfg;
  std::optional<UINT64> (*ValueOf)(const ifr::Question &);
};
constexpr DefaultSection kDefaultSections[] = {{u"0000", StandardDefault}, {u"0001", ManufacturingDefault}};

}  // namespace

std::vector<Range> QuestionRanges(const ifr::FormSet &Set, UINT16 StoreId) {
  std::vector<Range> Ranges;
  for (const ifr::Question *Entry : Set.QuestionsOf(StoreId)) {
    Ranges.push_back(RangeOf(*Entry));
  }
  // The order must cover offset and width, because unique below drops only equal neighbours.
  std::sort(Ranges.begin(), Ranges.end(), [](const Range &A, const Range &B) {
    return A.Offset != B.Offset ? A.Offset < B.Offset : A.Width < B.Width;
  });
  Ranges.erase(std::unique(Ranges.begin(), Ranges.end()), Ranges.end());
  return Ranges;
}

std::vector<Range> MergedQuestionRanges(const ifr::FormSet &Set, UINT16 StoreId) {
  std::vector<Range> Merged;
  for (const Range &Next : QuestionRanges(Set, StoreId)) {
    // The sorted input makes comparing with the last range enough. Ranges 0/2 and 2/2 touch and
    // become 0/4; after 0/8, a 2/2 leaves the width at 8 thanks to the max.
    if (!Merged.empty() && Next.Offset <= Merged.back().Offset + Merged.back().Width) {
      UINT64 End = std::max(Merged.back().Offset + Merged.back().Width, Next.Offset + Next.Width);
      Merged.back().Width = End - Merged.back().Offset;
    } else {
      Merged.push_back(Next);
    }
  }
  return Merged;
}

std::u16string DefaultsResponse(Text Header, const ifr::FormSet &Set, UINT16 StoreId,
                                const std::vector<Range> &Requested) {
  std::vector<const ifr::Question *> Chosen;
  for (const ifr::Question *Entry : Set.QuestionsOf(StoreId)) {
    // One requested range must hold the whole question; a question spread over two adjacent ranges
    // is not chosen.
    bool Asked = std::any_of(Requested.begin(), Requested.end(),
                             [&](const Range &Item) { return Contains(Item, RangeOf(*Entry)); });
    bool Taken = std::any_of(Chosen.begin(), Chosen.end(),
                             [&](const ifr::Question *Other) { return RangeOf(*Other) == RangeOf(*Entry); });
    // A question without a default is not chosen, so it does not keep a later one with the same
    // range from supplying the value.
    if (Asked && !Taken && StandardDefault(*Entry)) {
      Chosen.push_back(Entry);
    }
  }
  // Sorting waits until the choice is made, because the choice depends on package order.
  std::stable_sort(Chosen.begin(), Chosen.end(), [](const ifr::Question *A, const ifr::Question *B) {
    return A->Offset != B->Offset ? A->Offset < B->Offset : A->Width < B->Width;
  });
  if (Chosen.empty()) {
    return {};
  }
  std::u16string Out;
  for (const DefaultSection &Section : kDefaultSections) {
    Out += u"&" + std::u16string(Header) + u"&ALTCFG=" + Section.AltCfg;
    for (const ifr::Question *Entry : Chosen) {
      const Range Item = RangeOf(*Entry);
      // Offset 2, width 1 and value 5 give "&OFFSET=0002&WIDTH=0001&VALUE=05".
      Out += RangesToRequest(std::span(&Item, 1), 4) + u"&VALUE=" +
             ValueToHex(LittleEndian(*Section.ValueOf(*Entry), Entry->Width));
    }
  }
  return Out;
}

std::optional<std::vector<Range>> RequestRanges(Text Request) {
  std::vector<Range> Ranges;
  // A request without blocks gives an empty list, which is distinct from the empty optional of a
  // malformed one.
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
