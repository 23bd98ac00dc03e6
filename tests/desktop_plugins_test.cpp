// Plug-in discovery on real folders: manifests accepted and refused with
// their issue sentences, duplicates, entry and size limits, and folders that
// are links, also when one is swapped for a link while a scan runs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "desktop_plugins/plugins_folder.h"
#include "project_fixture.h"

namespace tavrin::testing {
namespace {

// `extra` is placed just before the closing brace, so it has to begin with a comma. Ids are put in
// unescaped and must not contain quotes.
std::string manifest(const std::string& id, const std::string& extra = "") {
  return R"({"id": ")" + id + R"(", "name": "Tool", "version": "1.0", "apiVersion": 1)" + extra + "}";
}

// Runs the scan through the command, as the page would, with a new host each time. The check is an
// EXPECT because the ASSERT macros return without a value and cannot be used in a function that
// returns Json.
Json discover(const std::string& folder) {
  Host host;
  Json answer = host.call("desktop_plugins_discover", {{"folder", folder}});
  EXPECT_TRUE(answer.contains("ok")) << answer.dump();
  return answer["ok"];
}

TEST(PluginDiscovery, EachFaultyManifestIsLeftOutWithItsSentence) {
  struct Case {
    std::string text;
    std::string issue;  // empty: listed
  };
  // Columns count from 1: manifest("x.y") is 64 characters long, so in the text with " x" added
  // the space is column 65 and the stray x is column 66. In the three-line text, the byte \xff
  // follows twelve others on its line and is reported at column 13. An id needs at least two parts
  // joined by dots, each beginning with a lowercase letter; hyphens and later digits may follow,
  // underscores may not. The number 1.0 is refused where 1 is accepted.
  const std::vector<Case> cases = {
      {manifest("example.my-plugin"), ""},
      {manifest("a.b", R"(, "description": "Draws.")"), ""},
      {manifest("tools.x-1"), ""},
      {manifest("x.y", R"(, "author": "me")"),
       R"(Invalid plugin.json: the key "author" is not one of id, name, version, apiVersion and description.)"},
      {R"({"id": "x.y", "name": "Tool", "apiVersion": 1})", R"(Invalid plugin.json: the key "version" is missing.)"},
      {R"({"id": "x.y", "name": "Tool", "version": "1", "apiVersion": 1.0})",
       R"(Invalid plugin.json: "apiVersion" must be a whole number from 0 to 4,294,967,295, not a number with a fraction or exponent.)"},
      {R"({"id": "x.y", "name": "Tool", "version": "1", "apiVersion": "1"})",
       R"(Invalid plugin.json: "apiVersion" must be a whole number from 0 to 4,294,967,295, not a text.)"},
      {R"({"id": "x.y", "name": null, "version": "1", "apiVersion": 1})", R"(Invalid plugin.json: "name" must be a text, not null.)"},
      {R"({"id": "x.y", "id": "x.z", "name": "Tool", "version": "1", "apiVersion": 1})",
       R"(Invalid plugin.json: the key "id" is given twice.)"},
      {"[1, 2]", "Invalid plugin.json: it must hold one object, not a list."},
      {"\xef\xbb\xbf" + manifest("x.y"), "Invalid plugin.json: a byte-order mark precedes the object."},
      // Syntax faults are placed by line and column, never quoted from the file.
      {"{x", "Invalid plugin.json: the text is not valid JSON (line 1, column 2)."},
      {manifest("x.y") + " x", "Invalid plugin.json: the text is not valid JSON (line 1, column 66)."},
      {"{\n  \"id\": \"x.y\",\n  \"name\": \"T\xff\"\n}", "Invalid plugin.json: the text is not valid JSON (line 3, column 13)."},
      {"", "Invalid plugin.json: the text is not valid JSON (line 1, column 1)."},
      {R"({"id": "x.y", "name": "Tool", "version": "1", "apiVersion": 2})", "Unsupported plugin API version 2."},
      {manifest("plugin"), "Use a lowercase namespaced plugin ID (for example, example.my-plugin)."},
      {manifest("Example.tool"), "Use a lowercase namespaced plugin ID (for example, example.my-plugin)."},
      {manifest("example..tool"), "Use a lowercase namespaced plugin ID (for example, example.my-plugin)."},
      {manifest("example.tool."), "Use a lowercase namespaced plugin ID (for example, example.my-plugin)."},
      {manifest("example.1tool"), "Use a lowercase namespaced plugin ID (for example, example.my-plugin)."},
      {manifest("example.tool_x"), "Use a lowercase namespaced plugin ID (for example, example.my-plugin)."},
      {R"({"id": "x.y", "name": "   ", "version": "1", "apiVersion": 1})", "Invalid plugin name, version, or description."},
      {R"({"id": "x.y", "name": "T", "version": ")" + std::string(65, '1') + R"(", "apiVersion": 1})",
       "Invalid plugin name, version, or description."},
      {manifest("x.y", R"(, "description": "a\tb")"), "Invalid plugin name, version, or description."},
  };
  for (const auto& c : cases) {
    // Each text gets a root folder of its own, so exactly one plug-in or one issue can come back.
    TempFolder root;
    write_text(root / "p/plugin.json", c.text);
    Json answer = discover(root.path());
    if (c.issue.empty()) {
      EXPECT_EQ(answer["plugins"].size(), 1u) << c.text;
      EXPECT_EQ(answer["issues"], Json::array()) << c.text;
    } else {
      EXPECT_EQ(answer["plugins"], Json::array()) << c.text;
      ASSERT_EQ(answer["issues"].size(), 1u) << c.text;
      std::string issue = answer["issues"][0];
      // The issue starts with the plug-in's folder, not with the path of its plugin.json. `/`
      // binds tighter than `+`, so the path ending in "p: " is built first and the sentence is
      // added to it.
      EXPECT_EQ(issue, root / "p: " + c.issue);
    }
  }
}

TEST(PluginDiscovery, PluginsAreListedByIdAndDuplicatesOnlyReported) {
  TempFolder root;
  // The folder "z" holds the id that sorts first, so a list in folder order would fail the test.
  write_text(root / "z/plugin.json", manifest("a.first", R"(, "description": "First")"));
  write_text(root / "m/plugin.json", manifest("c.last"));
  // Three folders claim "a.b". None of them is listed, not even the first one found, and the id is
  // reported once and not once per folder.
  for (const char* folder : {"d1", "d2", "d3"}) write_text(root / (std::string(folder) + "/plugin.json"), manifest("a.b"));
  // A folder without a manifest and a loose file are passed over without an issue. A plugin.json
  // that exists but is a folder or a link is reported.
  fs::create_directories(root / "no-manifest");
  write_text(root / "loose-file", "");
  fs::create_directories(root / "manifest-folder/plugin.json");
  fs::create_directories(root / "manifest-link");
  fs::create_symlink(root / "z/plugin.json", root / "manifest-link/plugin.json");
  // The description alone fills 16 KiB (16,384 bytes), so the rest of the manifest takes the file
  // over the limit.
  write_text(root / "big/plugin.json", manifest("big.one", ", \"description\": \"" + std::string(16384, 'x') + "\""));
  Json answer = discover(root.path());
  EXPECT_EQ(answer["folder"], root.path());
  EXPECT_EQ(answer["plugins"],
            Json::parse(R"([{"id": "a.first", "name": "Tool", "version": "1.0", "apiVersion": 1, "description": "First"},
                             {"id": "c.last", "name": "Tool", "version": "1.0", "apiVersion": 1, "description": ""}])"));
  // Issues come in the order of the folder names: the duplicate stands where d1 to d3 sort, after
  // "big" and before "manifest-folder".
  EXPECT_EQ(answer["issues"], Json({root / "big: plugin.json exceeds 16 KiB.", "Duplicate plugin ID: a.b.",
                                    root / "manifest-folder: plugin.json must be a regular file.",
                                    root / "manifest-link: plugin.json must be a regular file."}));
}

TEST(PluginDiscovery, TheFolderItselfMustBeAnAbsoluteRegularFolderOfAtMost512Entries) {
  TempFolder root;
  // A folder that does not exist is not a fault; it gives two empty lists.
  EXPECT_EQ(discover(root / "missing"), Json({{"folder", root / "missing"}, {"plugins", Json::array()}, {"issues", Json::array()}}));
  write_text(root / "file", "");
  EXPECT_EQ(discover(root / "file")["issues"], Json({root / "file: Plugin folder must be a regular directory."}));
  fs::create_directories(root / "real");
  write_text(root / "real/p/plugin.json", manifest("a.b"));
  fs::create_directory_symlink(root / "real", root / "link");
  // The link is refused although the folder behind it is a regular one with a good plug-in.
  EXPECT_EQ(discover(root / "link")["issues"], Json({root / "link: Plugin folder must be a regular directory."}));
  // With the plug-in folder "p" these make 512 entries, which is still allowed. Loose files count
  // towards the limit too.
  for (int i = 0; i < 511; ++i) write_text(root / ("real/f" + std::to_string(i)), "");
  EXPECT_EQ(discover(root / "real")["plugins"].size(), 1u);
  // The 513th entry. The scan then lists nothing at all, not the part that fits.
  write_text(root / "real/one-more", "");
  EXPECT_EQ(discover(root / "real"), Json({{"folder", root / "real"}, {"plugins", Json::array()},
                                           {"issues", {root / "real: Plugin folder exceeds 512 entries."}}}));
  Host host;
  // A relative path fails the whole command with an error, unlike the faults above, which come
  // back as issues in a normal answer.
  EXPECT_EQ(host.call("desktop_plugins_discover", {{"folder", "real"}}), Json({{"error", "Choose an absolute plugin folder."}}));
}

// A plug-in folder swapped for a link to a folder elsewhere, again and again
// while scans run: the plug-in behind the link is never listed.
TEST(PluginDiscovery, AFolderSwappedForALinkDuringDiscoveryIsNeverFollowed) {
  TempFolder root;
  // This plug-in is never touched by the swaps. It shows that a scan still works while its
  // neighbour changes.
  write_text(root / "plugins/tool/plugin.json", manifest("good.tool"));
  write_text(root / "outside/plugin.json", manifest("evil.outside"));
  fs::create_directory_symlink(root / "outside", root / "swap-link");
  fs::create_directories(root / "swap-folder");
  write_text(root / "swap-folder/plugin.json", manifest("swap.real"));
  fs::rename(root / "swap-folder", root / "plugins/swap");
  // Shared by the two threads, so it must be atomic; a plain bool would be a data race.
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    bool linked = false;
    while (!done) {
      // Exchange the real folder and the link in place, one rename each way.
      if (!linked) {
        // Between the two renames plugins/swap does not exist, so a scan may meet the real folder,
        // the link or nothing there.
        fs::rename(root / "plugins/swap", root / "swap-folder");
        fs::rename(root / "swap-link", root / "plugins/swap");
      } else {
        fs::rename(root / "plugins/swap", root / "swap-link");
        fs::rename(root / "swap-folder", root / "plugins/swap");
      }
      linked = !linked;
    }
  });
  // Many scans, because each one meets the swap at a different moment. The scan function is called
  // directly, without a host for each round.
  for (int i = 0; i < 300; ++i) {
    Json answer = plugins::scan_plugins_folder(root / "plugins");
    // Only the outside plug-in is ruled out. "swap.real" may be listed or missing, depending on
    // the moment, so nothing is expected of it.
    for (const auto& plugin : answer["plugins"]) EXPECT_NE(plugin["id"], "evil.outside");
    // "good.tool" sorts before "swap.real" and so comes first in either case. An ASSERT here would
    // leave the test with the thread still running, and destroying a joinable std::thread ends the
    // process.
    EXPECT_EQ(answer["plugins"][0]["id"], "good.tool");
  }
  // Must come before join(), which would otherwise wait forever on the loop.
  done = true;
  swapper.join();
}

TEST(PluginDiscovery, AChosenFolderMustBeARegularFolder) {
  TempFolder root;
  fs::create_directories(root / "real");
  fs::create_directory_symlink(root / "real", root / "link");
  Host host;
  // Stands in for the user's choice in the folder dialog; each call below gets the answer queued
  // just before it.
  host.shell().queue_dialog_answer(root / "real");
  EXPECT_EQ(host.call("desktop_plugins_choose_folder"), Json({{"ok", root / "real"}}));
  EXPECT_EQ(host.shell().take_dialogs().at(0).title, "Choose the plugin folder");
  host.shell().queue_dialog_answer(root / "link");
  EXPECT_EQ(host.call("desktop_plugins_choose_folder"), Json({{"error", "Choose a regular directory for the plugin folder."}}));
  // No value means that the dialog was dismissed. The command then answers null, which is not an
  // error.
  host.shell().queue_dialog_answer(std::nullopt);
  EXPECT_EQ(host.call("desktop_plugins_choose_folder"), Json({{"ok", nullptr}}));
  // The byte \xff cannot occur in UTF-8, so the path cannot go into a JSON answer. The folder does
  // not exist either, but the sentence about the text is the one expected.
  host.shell().queue_dialog_answer(root.path() + "/bad\xff");
  EXPECT_EQ(host.call("desktop_plugins_choose_folder"), Json({{"error", "The folder path cannot be represented as text."}}));
}

TEST(PluginDiscovery, WithoutAFolderTheUsersPluginFolderUnderTheDataHomeIsScanned) {
  TempFolder data;
  const char* before = std::getenv("XDG_DATA_HOME");
  // Copied before setenv(), which may invalidate the pointer that getenv() returned.
  std::string saved = before ? before : "";
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  // Has to run after the variable is set, so that the folder is made under the temporary data home
  // and not under the user's own.
  plugins::ensure_plugins_folder();
  std::string folder = data / "app.tavrin.animator/plugins";
  write_text(folder + "/stars/plugin.json", manifest("example.stars"));
  Host host;
  Json answer = host.call("desktop_plugins_discover", {{"folder", nullptr}});
  // Restored right after the call and before the first ASSERT, which could leave the test early
  // and let later tests run with the temporary folder. A variable that was unset before is removed
  // again, not set to an empty text.
  if (before) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(answer["ok"]["folder"], folder);
  ASSERT_EQ(answer["ok"]["plugins"].size(), 1u);
  EXPECT_EQ(answer["ok"]["plugins"][0]["id"], "example.stars");
}

}  // namespace
}  // namespace tavrin::testing
