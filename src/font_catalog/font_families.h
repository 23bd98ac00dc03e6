// The family names of the fonts installed on this machine, read with
// fontconfig for the editor's font picker.
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::font_catalog {

inline constexpr const char* kNoFontList = "Fontconfig did not return an installed font list.";

// The longest family name offered, in UTF-16 units (the page's own measure).
inline constexpr std::size_t kMaxFamilyNameUnits = 100;

// True for valid UTF-8 of 1 to 100 UTF-16 units.
bool is_offered_family_name(std::string_view name);

// One name per entry of the list, in the list's order, neither sorted nor
// de-duplicated: the family name whose language is English ("en"), else the
// entry's first family name. Entries without family names, and names that
// fail `is_offered_family_name`, are passed over. A missing list throws
// std::runtime_error with kNoFontList.
std::vector<std::string> family_names(const FcFontSet* fonts);

// Loads the font configuration afresh on every call, so fonts installed while
// the program runs are included, and lists its families. Blocks on the font
// folders: call it off the main thread. Throws std::runtime_error.
std::vector<std::string> enumerate_font_families();

}  // namespace tavrin::font_catalog
