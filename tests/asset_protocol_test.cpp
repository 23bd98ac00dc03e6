/*
 * Checks the way from a request path to a response: the path is resolved to a key of the asset
 * table, the table decompresses that entry, and the response gets its type and headers. The tests
 * work on small tables built in memory, so their paths, bodies and digests do not depend on a
 * built front end.
 */
#include <gtest/gtest.h>

#include "host_harness.h"
#include "shell/asset_protocol.h"

namespace tavrin::testing {
namespace {

TestAssets sample() {
  // Half a Brotli stream makes an entry whose key is in the table but whose content cannot be
  // read.
  auto corrupt = brotli("console.log('x')");
  corrupt.resize(corrupt.size() / 2);
  // The two digests are given in descending order, so the tests can tell whether the table sorts
  // them.
  return TestAssets({{"/index.html", brotli("<!doctype html><p>editor</p>")},
                     {"/docs/index.html", brotli("<!doctype html><p>docs</p>")},
                     {"/docs/scripting.html", brotli("<!doctype html><p>scripting</p>")},
                     {"/assets/index-0a1b2c3d.js", brotli("export {}")},
                     {"/assets/logo-11aa22bb.png", brotli("\x89PNG")},
                     {"/assets/broken-99ff00aa.js", corrupt}},
                    {"'sha256-zzz'", "'sha256-aaa'"});
}

TEST(AssetProtocol, ResolvesPathsWithTheFallbackOrder) {
  auto assets = sample();
  // A path may lack its leading slash, its ".html" or its "index.html", and "%2F" is decoded
  // before the lookup. What still matches nothing ends at "/index.html", even a missing
  // stylesheet.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"index.html", "/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/scripting", "/docs/scripting.html"},
      {"/docs%2Fscripting.html", "/docs/scripting.html"},
      {"/assets/index-0a1b2c3d.js", "/assets/index-0a1b2c3d.js"},
      {"/not/there.css", "/index.html"},
      {"/assets/broken-99ff00aa.js", "/index.html"},  // a stream that does not decompress counts as absent
      {"/../index.html", "/index.html"},
  };
  for (const auto& [path, key] : cases) {
    EXPECT_EQ(shell::resolve_asset_key(assets.table(), path), key) << path;
  }
}

TEST(AssetProtocol, PagesCarryThePolicyWithScriptDigests) {
  auto assets = sample();
  auto page = shell::serve_asset(assets.table(), config::security_policy(), "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  std::string policy;
  bool has_type_header = false;
  for (const auto& [name, value] : page.headers) {
    if (name == "Content-Security-Policy") policy = value;
    // True only when the header repeats the content_type field, so the two cannot drift apart
    // unnoticed.
    if (name == "Content-Type") has_type_header = value == page.content_type;
  }
  EXPECT_TRUE(has_type_header);
  // The digests are expected in sorted order, and the semicolon shows that no further script
  // source follows them.
  EXPECT_NE(policy.find("script-src 'self' 'sha256-aaa' 'sha256-zzz';"), std::string::npos) << policy;
  EXPECT_EQ(std::string(page.body.begin(), page.body.end()), "<!doctype html><p>editor</p>");

  auto script = shell::serve_asset(assets.table(), config::security_policy(), "/assets/index-0a1b2c3d.js");
  EXPECT_EQ(script.content_type, "text/javascript; charset=utf-8");
  // The policy goes out with pages only; a script response must not carry it.
  for (const auto& header : script.headers) EXPECT_NE(header.first, "Content-Security-Policy");
}

TEST(AssetProtocol, AnEmptyTableAnswersNotFound) {
  TestAssets empty({});
  // With no "/index.html" in the table the fallback has nothing to serve either.
  auto response = shell::serve_asset(empty.table(), config::security_policy(), "/");
  EXPECT_EQ(response.status, 404);
}

TEST(AssetTable, LooksUpByExactKeyAndDecompressesEachTime) {
  auto assets = sample();
  // The table itself neither adds a slash nor folds case; resolve_asset_key accepts "index.html"
  // because it completes the path first.
  EXPECT_FALSE(assets.table().get("index.html"));
  EXPECT_FALSE(assets.table().get("/INDEX.HTML"));
  auto first = assets.table().get("/docs/index.html");
  auto second = assets.table().get("/docs/index.html");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(assets.table().script_digests(), (std::vector<std::string>{"'sha256-aaa'", "'sha256-zzz'"}));
  EXPECT_TRUE(assets.table().inline_script_digests("/index.html").empty());
}

}  // namespace
}  // namespace tavrin::testing
