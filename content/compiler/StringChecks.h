// The checks of the string sources against one another: which languages
// there are and in what order, the base language complete, and each
// translation held to the base language and to the ids that translations
// define.
#pragma once

#include <vector>

#include "content/compiler/Diagnostics.h"
#include "content/compiler/Languages.h"
#include "content/compiler/StringModel.h"

namespace setupcc {

// Every source is one of the string block's languages, the base language
// first, each once and in the block's order.
void CheckLanguages(const std::vector<StringSource> &languages, Reporter &reporter);

// The base language defines every id from 1 to its last, so that every
// other language can fall back on it.
void CheckBaseLanguage(const StringSource &base, Reporter &reporter);

// Each id of the translation is defined by the base under the same name,
// and its text makes the same print conversions, in the same order, as the
// base text. A translation read without fault defines exactly the ids that
// `translated` gives for its language; only the first id missing or extra
// is reported, as the ones after it mostly follow from the same slip.
void CheckTranslation(const StringSource &base, const StringSource &translation, const TranslatedIds &translated,
                      Reporter &reporter);

}  // namespace setupcc
