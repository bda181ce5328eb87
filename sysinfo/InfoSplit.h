// Long information texts spread over several lines of the Main form, and
// the SetupMemFlags bytes that tell the forms how many lines are in use.
#pragma once

#include "platform/UefiBaseType.h"

#define INFO_SPLIT_LINE_CHARACTERS 50
#define INFO_SPLIT_LINE_COUNT 5

// Over 50 characters: the first half (rounded up) on FirstId, the rest on
// SecondId, and SetupMemFlags[0] = 1; otherwise SetupMemFlags[0] = 0 and
// no line is written. Text is cut in place.
VOID SplitInfoTextInTwo(CHAR16 *Text, UINT32 FirstId, UINT32 SecondId);

// Over 50 characters: as many lines of Ids as 50-character lines are
// needed, of near-equal length (the first ones one longer), and their
// count in SetupMemFlags[1]; otherwise SetupMemFlags[1] = 1 and no line is
// written. Text is cut in place.
VOID SplitInfoTextInLines(CHAR16 *Text, const UINT32 Ids[INFO_SPLIT_LINE_COUNT]);
