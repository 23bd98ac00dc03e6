/*
 * Checks how font family names are chosen, first from Fontconfig sets built in memory and then
 * from real font files. The first group passes its sets straight to family_names. The second
 * points FONTCONFIG_FILE at a temporary configuration, copies fonts into its folders and calls
 * enumerate_font_families, once also through a Host command. That variable belongs to the whole
 * process, so a FontFolders must last as long as its test and two must not overlap.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "font_catalog/font_families.h"
#include "project_fixture.h"

namespace tavrin::testing {
namespace {

using font_catalog::enumerate_font_families;
using font_catalog::family_names;

// The lists run in parallel: langs[i] is the language of families[i]. An empty langs gives names
// without a language.
struct Entry {
  std::vector<std::string> families;
  std::vector<std::string> langs;
};

// Turns entries into a Fontconfig set. The set takes over each pattern added to it, so destroying
// the set frees the patterns too.
struct FontSet {
  explicit FontSet(const std::vector<Entry>& entries) : set(FcFontSetCreate()) {
    for (const auto& entry : entries) {
      FcPattern* pattern = FcPatternCreate();
      for (const auto& family : entry.families) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
      }
      for (const auto& lang : entry.langs) {
        FcPatternAddString(pattern, FC_FAMILYLANG, reinterpret_cast<const FcChar8*>(lang.c_str()));
      }
      FcFontSetAdd(set, pattern);
    }
  }
  ~FontSet() { FcFontSetDestroy(set); }
  FcFontSet* set;
};

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(FontFamilyNames, ChooseTheEnglishNameAndPassOverUnusableOnes) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  struct Case {
    const char* what;
    Entry entry;
    std::optional<std::string> expected;
  };
  // The limit counts UTF-16 units, not bytes: 100 two-byte letters pass at 200 bytes, while 51
  // emoji fail at 102 units. The English name is chosen first and judged afterwards, so in the
  // last case the usable German name does not step in.
  const std::vector<Case> cases = {
      {"English name over the first", {{"Schrift", "Type", "Police"}, {"de", "en", "fr"}}, "Type"},
      {"first name without English", {{"Police", "Schrift"}, {"fr", "de"}}, "Police"},
      {"first name without languages", {{"Only"}, {}}, "Only"},
      {"no family name", {{}, {"en"}}, std::nullopt},
      {"empty name", {{""}, {"en"}}, std::nullopt},
      {"100 units", {{repeat("a", 100)}, {"en"}}, repeat("a", 100)},
      {"101 units", {{repeat("a", 101)}, {"en"}}, std::nullopt},
      {"100 units in 200 bytes", {{repeat("\xC3\xA9", 100)}, {"en"}}, repeat("\xC3\xA9", 100)},
      {"50 astral characters are 100 units", {{repeat(emoji, 50)}, {"en"}}, repeat(emoji, 50)},
      {"51 astral characters are 102 units", {{repeat(emoji, 51)}, {"en"}}, std::nullopt},
      {"invalid byte", {{"Bad\xFF"}, {"en"}}, std::nullopt},
      {"encoded surrogate", {{"Bad\xED\xA0\x80"}, {"en"}}, std::nullopt},
      {"overlong form", {{"Bad\xC0\xAF"}, {"en"}}, std::nullopt},
      {"cut-off sequence", {{"Bad\xE2\x82"}, {"en"}}, std::nullopt},
      {"an unusable English name is not replaced", {{"Good", repeat("a", 101)}, {"de", "en"}}, std::nullopt},
  };
  // The same entries run again as one list, where an unusable one must drop out without affecting
  // its neighbours.
  std::vector<Entry> all;
  std::vector<std::string> all_expected;
  for (const auto& c : cases) {
    FontSet one({c.entry});
    std::vector<std::string> expected;
    if (c.expected) expected.push_back(*c.expected);
    EXPECT_EQ(family_names(one.set), expected) << c.what;
    all.push_back(c.entry);
    if (c.expected) all_expected.push_back(*c.expected);
  }
  // Together, in the list's order, with repeated names kept.
  all.push_back({{"Only"}, {"en"}});
  all_expected.push_back("Only");
  FontSet together(all);
  EXPECT_EQ(family_names(together.set), all_expected);
}

TEST(FontFamilyNames, NoListIsAnErrorNotAnEmptyList) {
  try {
    family_names(nullptr);
    FAIL() << "expected an error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Fontconfig did not return an installed font list.");
  }
}

// A font configuration of the test's own: only the font folders it names,
// with copies of fonts from Debian's packages, and a cache of its own.
class FontFolders {
 public:
  // When several tests run in one process, each sets the variable to its own file and expects its
  // own fonts. Only the folder fonts exists at first; later is named in the configuration but
  // absent until add creates it.
  FontFolders() {
    const char* old = getenv("FONTCONFIG_FILE");
    if (old) old_ = old;
    write_text(temp_ / "fonts.conf",
               "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
               "  <dir>" + (temp_ / "fonts") + "</dir>\n  <dir>" + (temp_ / "later") + "</dir>\n"
               "  <cachedir>" + (temp_ / "cache") + "</cachedir>\n</fontconfig>\n");
    fs::create_directories(temp_ / "fonts");
    setenv("FONTCONFIG_FILE", (temp_ / "fonts.conf").c_str(), 1);
  }
  // Puts the variable back before temp_ is destroyed, since a destructor's body runs ahead of its
  // members' destructors.
  ~FontFolders() {
    if (old_) {
      setenv("FONTCONFIG_FILE", old_->c_str(), 1);
    } else {
      unsetenv("FONTCONFIG_FILE");
    }
  }
  // The assertion leaves only this function, so a missing package fails the test but lets it run
  // on. The copy throws if the folder already has a file of that name.
  void add(const std::string& folder, const std::string& installed) {
    ASSERT_TRUE(fs::exists(installed)) << installed << " comes with a Debian package scripts/lib/prepare.sh installs";
    fs::create_directories(temp_ / folder);
    fs::copy_file(installed, temp_ / folder + "/" + fs::path(installed).filename().string());
  }

 private:
  TempFolder temp_;
  std::optional<std::string> old_;
};

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/";

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(InstalledFontFamilies, ListsOneNamePerFamilyOfTheConfiguredFonts) {
  FontFolders folders;
  EXPECT_EQ(enumerate_font_families(), std::vector<std::string>{});
  // Styles of one family share an entry; the condensed face names itself
  // "DejaVu Sans" in English as well, and that repeat is kept.
  for (const auto& file : {kDejaVu + "DejaVuSans.ttf", kDejaVu + "DejaVuSans-Bold.ttf",
                           kDejaVu + "DejaVuSansCondensed.ttf", kLiberation + "LiberationSans-Regular.ttf",
                           kLiberation + "LiberationMono-Bold.ttf"}) {
    folders.add("fonts", file);
  }
  // Five files give four names: regular and bold share one, the condensed face adds the repeat,
  // and each Liberation file adds its own.
  const std::vector<std::string> expected = {"DejaVu Sans", "DejaVu Sans", "Liberation Mono", "Liberation Sans"};
  EXPECT_EQ(sorted(enumerate_font_families()), expected);

  // The command answers the same list to the local main editor.
  Host host;
  Json answer = host.call("installed_font_families", Json::object(), "main", kMainPage);
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(sorted(answer["ok"].get<std::vector<std::string>>()), expected);
}

TEST(InstalledFontFamilies, FontsInstalledWhileRunningAreIncluded) {
  FontFolders folders;
  folders.add("fonts", kDejaVu + "DejaVuSerif.ttf");
  EXPECT_EQ(enumerate_font_families(), std::vector<std::string>{"DejaVu Serif"});
  // The first listing ran before this folder existed, so finding its font shows that the next call
  // looks at the folders again.
  folders.add("later", kLiberation + "LiberationSerif-Regular.ttf");
  EXPECT_EQ(sorted(enumerate_font_families()), (std::vector<std::string>{"DejaVu Serif", "Liberation Serif"}));
}

}  // namespace
}  // namespace tavrin::testing
