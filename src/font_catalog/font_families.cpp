/*
 * Lists the font families fontconfig knows. A freshly loaded configuration is asked for family
 * names and their languages, and from each resulting entry one name is picked, then dropped if it
 * is not valid UTF-8 or its length is out of range. Failures of the listing as a whole throw
 * kNoFontList, while a single unusable entry is skipped.
 */
#include "font_catalog/font_families.h"

#include <memory>
#include <optional>
#include <stdexcept>

namespace tavrin::font_catalog {
namespace {

struct ConfigRelease {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternRelease {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetRelease {
  void operator()(FcObjectSet* objects) const { FcObjectSetDestroy(objects); }
};
struct FontSetRelease {
  void operator()(FcFontSet* fonts) const { FcFontSetDestroy(fonts); }
};

// The UTF-16 length of valid UTF-8 (shortest forms, no surrogates, nothing
// past U+10FFFF); nothing for anything else.
std::optional<std::size_t> utf16_units(std::string_view text) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra;
    char32_t code;
    // The smallest code that needs this many bytes. A lower result is an overlong form, such as C0
    // 80, which decodes to 0, and is refused.
    char32_t least;
    if (lead < 0x80) {
      extra = 0, code = lead, least = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07, least = 0x10000;
    } else {
      return std::nullopt;
    }
    // Stops before reading past the end: with 2 bytes left, a lead byte that needs 2 more is
    // refused.
    if (text.size() - i <= extra) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      // Each following byte adds six bits: E2 82 AC builds 0x2, then 0x82, then 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    // Codes from U+10000 up take a surrogate pair, so U+1F600 counts as 2 units.
    units += code >= 0x10000 ? 2 : 1;
    i += extra + 1;
  }
  return units;
}

std::optional<std::string> string_at(const FcPattern* pattern, const char* object, int index) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, index, &value) != FcResultMatch || !value) return std::nullopt;
  // Copied because the pattern owns the string, and the name has to outlive it.
  return std::string(reinterpret_cast<const char*>(value));
}

std::optional<std::string> chosen_family(const FcPattern* pattern) {
  std::optional<std::string> first = string_at(pattern, FC_FAMILY, 0);
  if (!first) return std::nullopt;
  for (int index = 0;; ++index) {
    std::optional<std::string> name = string_at(pattern, FC_FAMILY, index);
    if (!name) break;
    // Names and languages are parallel lists, so one index pairs them. Without an exact "en" entry
    // the first name is used.
    if (string_at(pattern, FC_FAMILYLANG, index) == "en") return name;
  }
  return first;
}

}  // namespace

bool is_offered_family_name(std::string_view name) {
  std::optional<std::size_t> units = utf16_units(name);
  return units && *units > 0 && *units <= kMaxFamilyNameUnits;
}

std::vector<std::string> family_names(const FcFontSet* fonts) {
  if (!fonts) throw std::runtime_error(kNoFontList);
  std::vector<std::string> names;
  for (int index = 0; index < fonts->nfont; ++index) {
    std::optional<std::string> name = chosen_family(fonts->fonts[index]);
    // Order and repeats stay as fontconfig gives them.
    if (name && is_offered_family_name(*name)) names.push_back(std::move(*name));
  }
  return names;
}

std::vector<std::string> enumerate_font_families() {
  std::unique_ptr<FcConfig, ConfigRelease> config(FcInitLoadConfigAndFonts());
  if (!config) throw std::runtime_error(kNoFontList);
  // An empty pattern sets no conditions, so it matches every font.
  std::unique_ptr<FcPattern, PatternRelease> any(FcPatternCreate());
  // Without FC_FAMILYLANG in the request, chosen_family would find no languages and fall back to
  // the first name.
  std::unique_ptr<FcObjectSet, ObjectSetRelease> objects(FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr));
  if (!any || !objects) throw std::runtime_error(kNoFontList);
  // A null result needs no test here, because family_names throws for it.
  std::unique_ptr<FcFontSet, FontSetRelease> fonts(FcFontList(config.get(), any.get(), objects.get()));
  return family_names(fonts.get());
}

}  // namespace tavrin::font_catalog
