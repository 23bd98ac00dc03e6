// The themes folder, the theme catalog and the "tavrin-theme" scheme on real
// folders: the seeded Light theme, hostile names and paths, links, and the
// token that binds the served files to the last selected theme.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cerrno>

#include "desktop_themes/theme_protocol.h"
#include "desktop_themes/themes_folder.h"
#include "platform/files.h"
#include "project_fixture.h"

namespace tavrin::testing {
namespace {

const std::string kCss = "text/css; charset=utf-8";

// Holds the body as text, so that tests can compare it with a plain string instead of a byte
// vector.
struct Served {
  int status;
  std::string type;
  std::string body;
};

// Asks the scheme for an address as the page of `window` would.
Served fetch(Host& host, const std::string& address, const std::string& window = "main",
             const std::string& method = "GET") {
  // No web view takes part: the request is filled by hand and passed straight to the registered
  // handler. The window label matters because the scheme decides by it who may read the theme.
  shell::SchemeRequest request;
  request.window_label = window;
  request.uri = address;
  request.method = method;
  // The first registered scheme is taken, so the theme scheme has to stay first in the builder's
  // list. If none were registered, at(0) would throw and the test would fail.
  auto response = host.builder().schemes().at(0).second(host.shell(), host.states(), request);
  // This runs for refusals too, so a 404 must carry the same number of headers as a served file.
  EXPECT_EQ(response.headers.size(), 4u);
  return {response.status, response.content_type, std::string(response.body.begin(), response.body.end())};
}

// Selects a theme through the command and returns the address of its sheet, which contains the
// token. Use it only for selections that should succeed: a missing "ok" is recorded as a failure
// and gives an empty string, and a null "ok", the answer to clearing, would throw in get.
std::string select(Host& host, const std::string& folder, const std::string& name) {
  Json answer = host.call("desktop_theme_select", {{"folder", folder}, {"name", name}}, "main", kMainPage);
  EXPECT_TRUE(answer.contains("ok")) << answer.dump();
  return answer.value("ok", Json("")).get<std::string>();
}


// A themes folder with one theme "Ocean" holding a sheet, a font and a picture.
struct ThemesFixture {
  // The root must be declared before the themes path, because members are initialised in the order
  // of declaration and the path is built from it.
  TempFolder root;
  std::string themes = root / "themes";
  ThemesFixture() {
    write_text(themes + "/Ocean/theme.css", ":root { --brand: #0af; }");
    // The space in the font's name and the capital extension of the picture are deliberate inputs:
    // the scheme test asks for them as "My%20Font.woff2" and "wave.PNG".
    write_text(themes + "/Ocean/fonts/My Font.woff2", "wOF2");
    write_text(themes + "/Ocean/images/wave.PNG", "png");
  }
};

TEST(DesktopThemes, TheFirstDefaultRequestSeedsTheBuiltInLightTheme) {
  TempFolder data;
  // With no folder given, the default is "themes" below the data folder. It does not exist yet, so
  // this call has to create it before there is anything to list.
  Json catalog = themes::list_themes_folder(std::nullopt, data.path());
  EXPECT_EQ(catalog, Json({{"folder", data / "themes"}, {"themes", {"Light"}}}));
  std::string text = read_text(data / "themes/Light/theme.css");
  EXPECT_TRUE(text.starts_with("/* Light theme for the Tavrin Animator interface.\r\n")) << text.substr(0, 80);
  EXPECT_NE(text.find("--timeline-label: #80521e;\r\n"), std::string::npos);
  // The first CRLF must start one character before the first LF, which means that the first line
  // break in the sheet is a CRLF and not a bare LF.
  EXPECT_EQ(text.find("\r\n"), text.find('\n') - 1);
  // An edited copy is the user's: it is never replaced.
  write_text(data / "themes/Light/theme.css", "edited");
  themes::list_themes_folder(std::nullopt, data.path());
  EXPECT_EQ(read_text(data / "themes/Light/theme.css"), "edited");
}

TEST(DesktopThemes, AnUntouchedEarlierBuiltInSheetIsRefreshedInOneMove) {
  TempFolder data;
  const std::string earlier = "/* an earlier Light */\r\n:root { color: #000; }\r\n";
  themes::Digest digest{};
  unsigned int length = 0;
  // The digest is taken over the text with LF line ends while the file on disk has CRLF. A match
  // therefore depends on the line ends being normalised before hashing, and hashing the raw file
  // would make the sheet look edited.
  std::string lf = "/* an earlier Light */\n:root { color: #000; }\n";
  // SHA-256 writes 32 bytes, so the Digest type must have room for that many.
  EVP_Digest(lf.data(), lf.size(), digest.data(), &length, EVP_sha256(), nullptr);
  const std::vector<themes::Digest> known = {digest};
  write_text(data / "themes/Light/theme.css", earlier);
  themes::themes_folder(std::nullopt, data.path(), known);
  EXPECT_TRUE(read_text(data / "themes/Light/theme.css").starts_with("/* Light theme for the Tavrin Animator"));
  // One character more and it is an edited copy.
  write_text(data / "themes/Light/theme.css", earlier + " ");
  // The added space changes the digest, so the sheet no longer matches the known list and has to
  // keep its text.
  themes::themes_folder(std::nullopt, data.path(), known);
  EXPECT_EQ(read_text(data / "themes/Light/theme.css"), earlier + " ");
  // The exact listing also shows that the refresh left no temporary file beside the sheet.
  EXPECT_EQ(tree(data / "themes"), (std::vector<std::string>{"Light/", "Light/theme.css"}));
}

TEST(DesktopThemes, AFailedSeedLeavesNoPartialSheetAndTheNextRequestSeedsAgain) {
  TempFolder data;
  // Each sync to disk now reports a full disk, so the write fails after the theme's folder has
  // been made. The probe stays in force after the failing call, so it has to be cleared before the
  // second seed can succeed.
  platform::set_sync_probe([](int) { return ENOSPC; });
  try {
    themes::list_themes_folder(std::nullopt, data.path());
    // Reached only if no exception came. Without it, a seed that ignored the failed sync would
    // pass this block unnoticed.
    ADD_FAILURE() << "the seed did not fail";
  } catch (const shell::CommandFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), platform::error_text(ENOSPC));
  }
  platform::set_sync_probe(nullptr);
  // The empty folder may stay, but neither a sheet nor a temporary file may. A half-written sheet
  // would look like an edited copy and would then never be replaced.
  EXPECT_EQ(tree(data / "themes"), std::vector<std::string>{"Light/"});
  EXPECT_EQ(themes::list_themes_folder(std::nullopt, data.path())["themes"], Json({"Light"}));
  EXPECT_TRUE(read_text(data / "themes/Light/theme.css").starts_with("/* Light theme"));
}

TEST(DesktopThemes, TheCatalogListsUsableThemesCaseInsensitively) {
  TempFolder root;
  // The themes are created in another order than the expected Alpha, alpha2, beta, so the order of
  // creation cannot pass for sorting.
  for (const char* name : {"beta", "Alpha", "alpha2"}) write_text(root / (std::string(name) + "/theme.css"), "a{}");
  // From here on come the entries that the catalog must leave out: a folder without a sheet, a
  // loose file, a link to a theme folder, and a folder whose sheet is a link. Both links lead to
  // the usable "beta", so being a link is the only reason to drop them.
  fs::create_directories(root / "empty");
  write_text(root / "file.css", "a{}");
  fs::create_directory_symlink(root / "beta", root / "linked");
  fs::create_directories(root / "sheet-link");
  fs::create_symlink(root / "beta/theme.css", root / "sheet-link/theme.css");
  Host host;
  EXPECT_EQ(host.call("desktop_theme_catalog", {{"folder", root.path()}}, "main", kMainPage),
            Json({{"ok", {{"folder", root.path()}, {"themes", {"Alpha", "alpha2", "beta"}}}}}));
}

TEST(DesktopThemes, AFolderOfAtMost512EntriesIsListed) {
  TempFolder root;
  // These 511 plain files and the folder "Last" make exactly 512 entries. The limit counts
  // everything in the folder, not just themes.
  for (int i = 0; i < 511; ++i) write_text(root / ("f" + std::to_string(i)), "");
  write_text(root / "Last/theme.css", "a{}");
  Host host;
  EXPECT_EQ(host.call("desktop_theme_catalog", {{"folder", root.path()}}, "main", kMainPage)["ok"]["themes"],
            Json({"Last"}));
  // The 513th entry turns the whole answer into an error. The list is not cut off at the limit,
  // which would hide themes without a word.
  write_text(root / "one-more", "");
  EXPECT_EQ(host.call("desktop_theme_catalog", {{"folder", root.path()}}, "main", kMainPage),
            error("Choose a themes folder with at most 512 entries."));
}

TEST(DesktopThemes, HostileFoldersAndNamesAreRefused) {
  ThemesFixture fixture;
  fs::create_directory_symlink(fixture.themes, fixture.root / "themes-link");
  write_text(fixture.root / "plain-file", "");
  Host host;
  // Two relative paths, a plain file, a link to a valid themes folder and a missing path. All get
  // the same message, so the answer does not tell which rule was broken.
  for (const std::string folder : {std::string("themes"), std::string("../themes"), fixture.root / "plain-file",
                                   fixture.root / "themes-link", fixture.root / "missing"}) {
    EXPECT_EQ(host.call("desktop_theme_catalog", {{"folder", folder}}, "main", kMainPage),
              error("Choose a regular, absolute themes folder."))
        << folder;
  }
  // A name must be one plain folder name. "Ocean/" and the absolute path lead to a real theme and
  // are still refused, so the text itself is judged and not just what it points to. "Oc\x01" is
  // split from "ean" because the hex escape would otherwise swallow the "ea". The length 7 keeps
  // the NUL and the "x" after it, and C2 85 is a control character in UTF-8.
  for (const std::string name : {std::string(".."), std::string("."), std::string(""), std::string("Ocean/"),
                                 std::string("../themes/Ocean"), std::string("a\\b"), std::string("C:Ocean"),
                                 std::string("Oc\x01" "ean"), std::string("Ocean\0x", 7), fixture.themes + "/Ocean",
                                 std::string("/etc"), std::string("Oc\xc2\x85" "ean")}) {
    EXPECT_EQ(host.call("desktop_theme_select", {{"folder", fixture.themes}, {"name", name}}, "main", kMainPage),
              error("This theme folder needs a readable theme.css file."))
        << name;
  }
}

TEST(DesktopThemes, OnlyTheLastSelectedTokenServesTheThemesFiles) {
  ThemesFixture fixture;
  Host host;
  std::string first = select(host, fixture.themes, "Ocean");
  // The same theme is selected twice on purpose: the token belongs to the selection and not to the
  // theme, so the second call retires the first address although folder and name are unchanged.
  std::string second = select(host, fixture.themes, "Ocean");
  ASSERT_NE(first, second);
  EXPECT_TRUE(second.starts_with("tavrin-theme://localhost/"));
  EXPECT_TRUE(second.ends_with("/theme.css"));
  EXPECT_EQ(fetch(host, first).status, 404);
  Served sheet = fetch(host, second);
  EXPECT_EQ(sheet.status, 200);
  EXPECT_EQ(sheet.type, kCss);
  EXPECT_EQ(sheet.body, ":root { --brand: #0af; }");
  // Clearing needs no valid folder and stops the address at once.
  EXPECT_EQ(host.call("desktop_theme_select", {{"folder", "relative"}, {"name", nullptr}}, "main", kMainPage),
            Json({{"ok", nullptr}}));
  EXPECT_EQ(fetch(host, second).status, 404);
}

TEST(DesktopThemes, TheSchemeServesOnlyPlainFilesOfTheThemeFolder) {
  ThemesFixture fixture;
  write_text(fixture.root / "secret.css", "secret");
  // These four files differ only in their names: an extension that is not served, a name that is
  // nothing but an extension, no extension at all, and a known extension in capitals, the only one
  // of them that is served.
  write_text(fixture.themes + "/Ocean/notes.txt", "text");
  write_text(fixture.themes + "/Ocean/.css", "dot");
  write_text(fixture.themes + "/Ocean/README", "none");
  write_text(fixture.themes + "/Ocean/upper.CSS", "upper");
  // This link stays inside the theme and points at a file that is itself served, so its refusal
  // shows that links are rejected as such and not only when they lead outside.
  fs::create_symlink(fixture.themes + "/Ocean/theme.css", fixture.themes + "/Ocean/inside-link.css");
  fs::create_symlink(fixture.root / "secret.css", fixture.themes + "/Ocean/outside-link.css");
  fs::create_directory_symlink(fixture.themes + "/Ocean/fonts", fixture.themes + "/Ocean/font-link");
  Host host;
  std::string address = select(host, fixture.themes, "Ocean");
  // A UUID in its hyphenated form has 32 hex digits and 4 hyphens, which makes 36 characters after
  // the prefix.
  std::string token = address.substr(std::string("tavrin-theme://localhost/").size(), 36);
  std::string upper = token;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string bare = token;
  std::erase(bare, '-');
  const std::string base = "tavrin-theme://localhost/" + token + "/";
  struct Case {
    std::string address;
    int status;
    std::string type;
  };
  // The first group spells the token in each accepted UUID form, and extra leading slashes and a
  // query do not matter. Escapes are decoded, so "%20" finds the font, but an escaped separator is
  // refused: "fonts%2FMy%20Font.woff2" gives 404 although fonts/My Font.woff2 exists. Doubled
  // slashes, "..", control characters, links and unlisted extensions are refused too.
  const std::vector<Case> cases = {
      {base + "theme.css", 200, kCss},
      {"tavrin-theme://localhost/" + upper + "/theme.css", 200, kCss},
      {"tavrin-theme://localhost/" + bare + "/theme.css", 200, kCss},
      {"tavrin-theme://localhost/{" + token + "}/theme.css", 200, kCss},
      {"tavrin-theme://localhost/URN:UUID:" + token + "/theme.css", 200, kCss},
      {"tavrin-theme://localhost///" + token + "/theme.css?v=2", 200, kCss},
      {base + "fonts/My%20Font.woff2", 200, "font/woff2"},
      {base + "images/wave.PNG", 200, "image/png"},
      {base + "upper.CSS", 200, kCss},
      {base + "../secret.css", 404, "text/plain"},
      {base + "%2e%2e/secret.css", 404, "text/plain"},
      {base + "fonts%2FMy%20Font.woff2", 404, "text/plain"},
      {base + "fonts%5CMy%20Font.woff2", 404, "text/plain"},
      {base + "fonts//My%20Font.woff2", 404, "text/plain"},
      {base + "fonts/", 404, "text/plain"},
      {base + "the%01me.css", 404, "text/plain"},
      {base + "theme.css%00.png", 404, "text/plain"},
      {base + "%2Fetc%2Fpasswd.css", 404, "text/plain"},
      {base + "inside-link.css", 404, "text/plain"},
      {base + "outside-link.css", 404, "text/plain"},
      {base + "font-link/My%20Font.woff2", 404, "text/plain"},
      {base + "notes.txt", 404, "text/plain"},
      {base + ".css", 404, "text/plain"},
      {base + "README", 404, "text/plain"},
      {"tavrin-theme://localhost/" + token, 404, "text/plain"},
      {"tavrin-theme://localhost/not-a-token/theme.css", 404, "text/plain"},
  };
  for (const auto& c : cases) {
    Served served = fetch(host, c.address);
    EXPECT_EQ(served.status, c.status) << c.address;
    EXPECT_EQ(served.type, c.type) << c.address;
    // Refusals have no body, so the page cannot learn why an address failed.
    if (c.status == 404) EXPECT_EQ(served.body, "") << c.address;
  }
  // The address is valid here, so only the window label differs: the documentation window is
  // refused while a script panel may load the theme.
  EXPECT_EQ(fetch(host, base + "theme.css", "documentation").status, 404);
  EXPECT_EQ(fetch(host, base + "theme.css", "script-panel-1").status, 200);
  // HEAD is refused like POST. Only GET is answered, even for a file that exists.
  EXPECT_EQ(fetch(host, base + "theme.css", "main", "HEAD").status, 404);
  EXPECT_EQ(fetch(host, base + "theme.css", "main", "POST").status, 404);
  // A moved theme folder stops being served until it is selected again.
  fs::rename(fixture.themes + "/Ocean", fixture.themes + "/Sea");
  EXPECT_EQ(fetch(host, base + "theme.css").status, 404);
}

TEST(DesktopThemes, AFileOfMoreThan16MiBIsNotServed) {
  ThemesFixture fixture;
  // Exactly 16,777,216 bytes is still served, so the limit is inclusive. The file written below
  // has one byte more and gets a 404.
  write_text(fixture.themes + "/Ocean/big.png", std::string(16 * 1024 * 1024, 'x'));
  Host host;
  std::string base = select(host, fixture.themes, "Ocean");
  // Cuts the 9 characters of "theme.css" off the end and keeps the token with its trailing slash,
  // ready for another file name.
  base.resize(base.size() - std::string("theme.css").size());
  EXPECT_EQ(fetch(host, base + "big.png").status, 200);
  // The file grows after the theme was selected and the token stays the same, so the size has to
  // be checked at each request.
  write_text(fixture.themes + "/Ocean/big.png", std::string(16 * 1024 * 1024 + 1, 'x'));
  EXPECT_EQ(fetch(host, base + "big.png").status, 404);
}

}  // namespace
}  // namespace tavrin::testing
