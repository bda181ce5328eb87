// Configuration strings built from a form set: the byte ranges its
// questions cover in a store, and the default sections (<AltResp>) of
// those questions.
#pragma once

#include <string>
#include <vector>

#include "emulator/browser/BrowserEngineIfr.h"
#include "emulator/hii/ConfigString.h"

namespace emu::config {

// One range per distinct (offset, width) of the questions bound to the
// store, by offset and then width: what the routing asks a driver for when
// a request names a store and nothing more.
std::vector<Range> QuestionRanges(const ifr::FormSet &Set, UINT16 StoreId);

// The same ranges with overlapping and adjacent ones joined: what the
// browser asks for when it loads a store.
std::vector<Range> MergedQuestionRanges(const ifr::FormSet &Set, UINT16 StoreId);

// The default sections that the routing appends to an answer, as EDK2's
// Config Routing gives them: "&<Header>&ALTCFG=0000" with the standard
// defaults, then "&<Header>&ALTCFG=0001" with the manufacturing ones, each
// followed by one "&OFFSET=<4 digits>&WIDTH=<4 digits>&VALUE=.." block per
// distinct range of the store's questions that lies within one of the
// Requested ranges, by offset and then width. Where several questions share
// a range, the first in package order gives the value. Empty when no
// question of the store has a default. Header is "GUID=..&NAME=..&PATH=..",
// without a leading "&".
//
// A question's standard default is the one its IFR gives (see
// BrowserEngineIfr.h); without one, a one-of takes its first option's value
// and a numeric its minimum (the observed runs of EDK2 show these, and 0
// for hidden numerics whose minimum is 0). Its manufacturing default is the
// IFR's own, else the standard one. A date or time without a default gets
// no block.
std::u16string DefaultsResponse(Text Header, const ifr::FormSet &Set, UINT16 StoreId,
                                const std::vector<Range> &Requested);

// The ranges of a request's blocks; none when one is malformed.
std::optional<std::vector<Range>> RequestRanges(Text Request);

}  // namespace emu::config
