// Configuration strings built from a form set: the byte ranges its
// questions cover in a store, and the standard defaults of those questions
// as an <AltResp>.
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

// "&<Header>&ALTCFG=0000&OFFSET=..&WIDTH=..&VALUE=.." with one block per
// question of the store that has a standard default and lies within one of
// the Requested ranges; empty when there is none. Header is "GUID=..&NAME=..
// &PATH=..", without a leading "&".
std::u16string StandardDefaultsResponse(Text Header, const ifr::FormSet &Set, UINT16 StoreId,
                                        const std::vector<Range> &Requested);

// The ranges of a request's blocks; none when one is malformed.
std::optional<std::vector<Range>> RequestRanges(Text Request);

}  // namespace emu::config
