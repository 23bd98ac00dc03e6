// Update check, download and install against a release feed served by the
// test itself over HTTPS on 127.0.0.1, with a certificate and a signing key
// made by the test: a good update, and hostile feeds refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <regex>

#include "desktop_update/prerelease_listing.h"
#include "desktop_update/update_commands.h"
#include "https_test_server.h"
#include "project_fixture.h"
#include "update_signing.h"

namespace tavrin::testing {
namespace {

using Route = std::function<void(HttpsConnection&)>;
const std::string kEndpointPath = "/tavrin/animator/releases/latest/download/latest.json";
// Ends just before the page number, which the tests append. The query is part of the route's key,
// so each page of the listing can have its own answer.
const std::string kListingPath = "/repos/tavrin/animator/releases?per_page=100&page=";
const std::string kDownloadFailed = "Could not download or verify the update. Try again.";

// Captures by value because the route is stored and runs later, when the arguments are gone.
Route answer(const std::string& body, int status = 200) {
  return [=](HttpsConnection& connection) { connection.respond(status, body); };
}

class RecordingChannel : public shell::Channel {
 public:
  void send(const Json& message) override {
    // Guards the list against sends from another thread. The tests read the messages without the
    // lock, which works because they do so only after the download command has returned.
    std::lock_guard lock(mutex);
    messages.push_back(message);
  }
  std::mutex mutex;
  std::vector<Json> messages;
};

// A release feed: the stable manifest, the prerelease listing, packages.
class Feed {
 public:
  // Comes before the server, because the server's certificate path is built from this folder.
  TempFolder root;
  SigningKey key;
  // A real shell script, so that a test can see it being started: it writes "started" to a file
  // named after itself. The 700,000 "#" form one comment line that the shell ignores and bring the
  // package to 700,039 bytes, too much to arrive in one small read.
  std::string package = "#!/bin/sh\necho started > \"$0.started\"\n" + std::string(700000, '#') + "\n";
  HttpsTestServer server{root / "certificate.pem", [this](const std::string& path, HttpsConnection& connection) {
                           Route route;
                           {
                             // The lock covers only the lookup. The handler is copied out and runs
                             // without it, so a slow answer does not block other requests or a
                             // test that sets a route. A path without a route gets 404.
                             std::lock_guard lock(mutex_);
                             auto it = routes_.find(path);
                             if (it != routes_.end()) route = it->second;
                           }
                           if (route) route(connection);
                           else connection.respond(404, "");
                         }};

  Feed() {
    fs::create_directories(root / "home");
    write_text(root / "home/Tavrin-Animator.AppImage", "the installed program");
    // The file gets execute permission because the program installed in its place is started
    // afterwards.
    fs::permissions(root / "home/Tavrin-Animator.AppImage", fs::perms::owner_all);
    route("/package", answer(package));
  }

  // Points each address at the test server and accepts its certificate. The install target lies
  // inside the home folder, which lets the program replace itself; tests that need another case
  // change single fields of the returned copy.
  updates::UpdateSettings settings() const {
    updates::UpdateSettings settings;
    settings.endpoint = server.origin() + kEndpointPath;
    settings.public_key = key.public_key();
    settings.web_host = "127.0.0.1:" + std::to_string(server.port());
    settings.listing_origin = server.origin();
    settings.package_kind = "appimage";
    settings.trusted_certificates = root / "certificate.pem";
    settings.install_target = root / "home/Tavrin-Animator.AppImage";
    settings.home_folder = root / "home";
    settings.staging_folder = root / "staging";
    return settings;
  }

  // Setting a path again replaces its handler, so tests change the feed between two checks by
  // calling this once more.
  void route(const std::string& path, Route handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
  }

  // Signature and size are passed in and not derived from the package, so that a test can state
  // values that do not fit what the server sends.
  std::string manifest(const std::string& version, const std::string& path, const std::string& signature,
                       std::uint64_t size) const {
    return Json({{"version", version},
                 {"platforms", {{"linux-x86_64", {{"url", server.origin() + path}, {"signature", signature}, {"size", size}}}}}})
        .dump();
  }
  // The stable feed announcing `version` with the package, signed for it.
  void announce(const std::string& version) {
    // The signature covers the version as well as the bytes, so a package signed for one version
    // cannot be announced as another.
    route(kEndpointPath, answer(manifest(version, "/package", key.sign(package, version), package.size())));
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
};

// Returns the message of a command failure. Other exceptions pass through and fail the test, and
// "no failure" matches none of the expected messages, so an operation that wrongly succeeds is
// noticed.
std::string failure_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const shell::CommandFailure& failure) {
    return failure.what();
  }
  return "no failure";
}

TEST(DesktopUpdate, AGoodUpdateIsCheckedDownloadedVerifiedAndInstalledOverTheProgram) {
  Feed feed;
  feed.announce("9.0.0");
  // The download goes through an https redirect.
  feed.route("/moved", [&](HttpsConnection& c) { c.redirect(feed.server.origin() + "/package"); });
  // Replaces the manifest that announce has just set. The address now names "/moved", while size
  // and signature are still those of the package behind the redirect, so they must be checked
  // against the bytes that finally arrive.
  feed.route(kEndpointPath, answer(feed.manifest("9.0.0", "/moved", feed.key.sign(feed.package, "9.0.0"), feed.package.size())));
  Host host;
  host.states().get<updates::DesktopUpdates>().settings = feed.settings();
  Json check = host.call("desktop_update_check", {{"includePrereleases", false}});
  // Stops the test here on an error answer, because the lines below read fields that only a
  // successful check has.
  ASSERT_TRUE(check.contains("ok")) << check.dump();
  EXPECT_EQ(check["ok"]["installed"], "0.2.3");
  EXPECT_EQ(check["ok"]["latest"], "9.0.0");
  EXPECT_EQ(check["ok"]["unavailable"], nullptr);
  std::string ticket = check["ok"]["ticket"];
  // The shape of a random UUID: the third group starts with the version digit 4 and the fourth
  // with one of the variant digits 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(ticket, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));

  auto channel = std::make_shared<RecordingChannel>();
  shell::CommandCall download;
  download.name = "desktop_update_download";
  download.window_label = "main";
  // The progress argument names channel 7, and the resolver below hands out the recording channel
  // for that number only.
  download.args = {{"ticket", ticket}, {"progress", {{"__tavrinChannel", 7u}}}};
  download.channel = [&](std::uint64_t id) { return id == 7 ? channel : nullptr; };
  EXPECT_EQ(host.send(download), Json({{"ok", nullptr}}));
  const auto size = feed.package.size();
  // At least two messages, so progress is reported on the way and not just at the end. The first
  // one already carries the full total, and in the last one received equals total.
  ASSERT_GE(channel->messages.size(), 2u);
  EXPECT_EQ(channel->messages.back(), Json({{"received", size}, {"total", size}}));
  EXPECT_EQ(channel->messages.front()["total"], size);
  // A second download of the same ticket answers at once, without messages.
  channel->messages.clear();
  EXPECT_EQ(host.send(download), Json({{"ok", nullptr}}));
  EXPECT_TRUE(channel->messages.empty());

  auto responder = std::make_shared<RecordingResponder>();
  shell::CommandCall install;
  install.name = "desktop_update_install";
  install.window_label = "main";
  install.args = {{"ticket", ticket}};
  // Installing ends the program, so success shows as an exit code and not as an answer. The loop
  // has to be pumped until the code appears, for at most 20 seconds, and the responder must still
  // be unanswered afterwards.
  host.shell().call(std::move(install), responder);
  ASSERT_TRUE(host.shell().pump_until([&] { return host.shell().exit_code().has_value(); }, std::chrono::seconds(20)));
  EXPECT_EQ(host.shell().exit_code(), 0);
  EXPECT_FALSE(responder->done());
  EXPECT_EQ(read_text(feed.root / "home/Tavrin-Animator.AppImage"), feed.package);
  // The new program was started.
  for (int i = 0; i < 400 && !fs::exists(feed.root / "home/Tavrin-Animator.AppImage.started"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(read_text(feed.root / "home/Tavrin-Animator.AppImage.started"), "started\n");
  // The exact listings show that replacing the program left no temporary or backup file beside it,
  // and that the package is gone from the staging folder.
  EXPECT_EQ(tree(feed.root / "home"), (std::vector<std::string>{"Tavrin-Animator.AppImage", "Tavrin-Animator.AppImage.started"}));
  EXPECT_EQ(tree(feed.root / "staging"), std::vector<std::string>{});
}

TEST(DesktopUpdate, HostilePackagesAreRefusedAndLeaveNoStagedFile) {
  Feed feed;
  const std::string& package = feed.package;
  // The defaults describe an honest feed: settings unchanged and the signature made for the
  // announced 9.0.0. Each case then overrides just what it wants to break.
  struct Case {
    std::string name;
    Route route;
    std::function<void(updates::UpdateSettings&)> settings = nullptr;
    std::string signed_version = "9.0.0";
  };
  // Each case breaks one thing and leaves the rest valid, so no other check can be the one that
  // refuses it. The limit case, for example, serves the correct 700,039 bytes with a correct
  // signature and only lowers the allowed size to 700,038.
  const std::vector<Case> cases = {
      {"more bytes than the manifest states", answer(package + "extra")},
      {"fewer bytes than the manifest states", answer(package.substr(1))},
      {"a body cut short of its Content-Length",
       [&](HttpsConnection& c) {
         // Promises the full length but sends only 1,000 bytes before the handler returns, so the
         // client must notice that the body is incomplete.
         c.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(package.size()) + "\r\n\r\n" + package.substr(0, 1000));
       }},
      {"a redirect to http", [&](HttpsConnection& c) { c.redirect("http://127.0.0.1:" + std::to_string(feed.server.port()) + "/package"); }},
      {"a signature for another version", answer(package), nullptr, "9.0.1"},
      {"a server error", answer("", 500)},
      {"a size above the program's limit", answer(package),
       [&](updates::UpdateSettings& s) { s.package_limit = package.size() - 1; }},
      {"a slow drip past the deadline",
       [&](HttpsConnection& c) {
         // The drip would last 200 times 50 ms, or 10 seconds, while the case allows 1.5 seconds.
         // Bytes keep arriving all the time, so a limit on idle time alone would never trigger;
         // the deadline has to cover the whole download. The loop ends early once the client hangs
         // up and the write fails.
         bool open = c.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(package.size()) + "\r\n\r\n");
         for (int i = 0; open && i < 200; ++i) {
           open = c.write(package.substr(static_cast<std::size_t>(i), 1));
           std::this_thread::sleep_for(std::chrono::milliseconds(50));
         }
       },
       [](updates::UpdateSettings& s) { s.download_timeout = std::chrono::milliseconds(1500); }},
  };
  for (const auto& c : cases) {
    feed.route("/bad", c.route);
    feed.route(kEndpointPath, answer(feed.manifest("9.0.0", "/bad", feed.key.sign(package, c.signed_version), package.size())));
    // A new state for each case, so that neither a changed setting nor a kept update reaches the
    // next one.
    updates::DesktopUpdates state;
    state.settings = feed.settings();
    if (c.settings) c.settings(state.settings);
    // The check has to succeed even for these feeds, since the manifest itself is well formed. The
    // fault shows only when the package is fetched.
    Json check = updates::desktop_update_check(state, false, "0.2.3");
    std::string ticket = check["ticket"];
    EXPECT_EQ(failure_of([&] { updates::desktop_update_download(state, ticket, [](const Json&) {}); }), kDownloadFailed)
        << c.name;
    // The ticket is still accepted after the failed download, but there is no package behind it,
    // so the message asks for a download and not for a new check.
    EXPECT_EQ(failure_of([&] { updates::desktop_update_install(state, ticket); }), "Download the update before installing.")
        << c.name;
    // A download may be refused before the staging folder is made, so the folder is inspected only
    // if it exists.
    if (fs::exists(feed.root / "staging")) {
      EXPECT_EQ(tree(feed.root / "staging"), std::vector<std::string>{}) << c.name;
    }
  }
  // A package signed by another key.
  SigningKey stranger;
  feed.route(kEndpointPath, answer(feed.manifest("9.0.0", "/package", stranger.sign(package, "9.0.0"), package.size())));
  updates::DesktopUpdates state;
  state.settings = feed.settings();
  std::string ticket = updates::desktop_update_check(state, false, "0.2.3")["ticket"];
  EXPECT_EQ(failure_of([&] { updates::desktop_update_download(state, ticket, [](const Json&) {}); }), kDownloadFailed);
  EXPECT_EQ(read_text(feed.root / "home/Tavrin-Animator.AppImage"), "the installed program");
}

// A file locked as a running download holds its part: through an open file
// description of its own, as another instance would.
class HeldPart {
 public:
  explicit HeldPart(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    // Zeroing the structure matters: open file description locks require l_pid to be 0, and a
    // length of 0 locks up to the end of the file however long it is.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // This kind of lock belongs to the open file and not to the process, so it conflicts with
    // other opens made by this same test. An ordinary fcntl lock would not, because a process
    // never conflicts with itself.
    EXPECT_EQ(fcntl(fd_, F_OFD_SETLK, &lock), 0);
  }
  // Closing the only descriptor releases the lock, so the object must live for as long as the part
  // should count as in use.
  ~HeldPart() { ::close(fd_); }

 private:
  int fd_;
};

TEST(DesktopUpdate, PartsLeftByInterruptedDownloadsAreRemovedBeforeTheNextCheckOrDownload) {
  Feed feed;
  feed.announce("9.0.0");
  const fs::path staging = feed.root / "staging";
  fs::create_directories(staging);
  write_text(staging / "package-Interrupted1.part", "half of a package");  // its download was killed
  write_text(staging / "package-RunningElse1.part", "a download of another instance");
  HeldPart running(staging / "package-RunningElse1.part");
  // Ends in ".part" but lacks the "package-" prefix, so the cleanup must leave it alone.
  write_text(staging / "notes.part", "not a download");
  updates::DesktopUpdates state;
  state.settings = feed.settings();
  std::string ticket = updates::desktop_update_check(state, false, "0.2.3")["ticket"];
  // Only the unlocked part is gone. The locked one survives, which shows that the lock and not the
  // name decides between an abandoned and a running download.
  EXPECT_EQ(tree(staging), (std::vector<std::string>{"notes.part", "package-RunningElse1.part"}));

  // Written after the check, so only the download itself can remove it.
  write_text(staging / "package-Interrupted2.part", "another half");
  updates::desktop_update_download(state, ticket, [](const Json&) {});
  std::vector<std::string> after = tree(staging);
  // The two files that must stay and the new package make three; a fourth would be the interrupted
  // part.
  ASSERT_EQ(after.size(), 3u);
  // The new download's random name may sort anywhere among the others.
  std::vector<std::string> others;
  std::string downloaded;
  for (const std::string& name : after) {
    if (name == "notes.part" || name == "package-RunningElse1.part") others.push_back(name);
    else downloaded = name;
  }
  EXPECT_EQ(others, (std::vector<std::string>{"notes.part", "package-RunningElse1.part"}));
  // A new name has 12 random letters or digits. The parts made by hand above follow the same
  // pattern: "Interrupted1" has 12 characters as well.
  EXPECT_TRUE(std::regex_match(downloaded, std::regex("package-[A-Za-z0-9]{12}\\.part"))) << downloaded;
  EXPECT_EQ(read_text(staging / downloaded), feed.package);
  // The verified package stays while it is kept, whoever checks meanwhile.
  updates::DesktopUpdates other;
  // A second state with the same staging folder stands for another instance of the program. Its
  // check runs the same cleanup and must pass over the package that the first state still keeps.
  other.settings = feed.settings();
  updates::desktop_update_check(other, false, "0.2.3");
  EXPECT_EQ(tree(staging), after);
}

TEST(DesktopUpdate, TheCheckAnswersWhatTheFeedAnnounced) {
  Feed feed;
  struct Case {
    std::string name;
    Route manifest;
    Json expected;  // {"latest", "ticket"?} or {"error"}
  };
  const Json no_ticket = nullptr;
  // An equal or older version is an ordinary answer without a ticket, even with an empty
  // signature, since nothing will be downloaded. Status 204 means that there is no update, while
  // 404 is an error. The last case turns the first "https" in the manifest into "http"; it builds
  // the text twice because the position is needed while the first copy is being changed.
  const std::vector<Case> cases = {
      {"the installed version", answer(feed.manifest("0.2.3", "/package", "", 1)), {{"latest", "0.2.3"}, {"ticket", no_ticket}}},
      {"an older version", answer(feed.manifest("0.1.0", "/package", "", 1)), {{"latest", "0.1.0"}, {"ticket", no_ticket}}},
      {"no content", answer("", 204), {{"latest", nullptr}, {"ticket", no_ticket}}},
      {"no release", answer("", 404), {{"error", "Could not check the release feed. Try again in a moment."}}},
      {"an unreadable manifest", answer("{"), {{"error", "Could not check the release feed. Try again in a moment."}}},
      {"a manifest beyond its limit", answer(std::string(2 * 1024 * 1024, ' ')),
       {{"error", "Could not check the release feed. Try again in a moment."}}},
      {"a redirect to http", [&](HttpsConnection& c) { c.redirect("http://127.0.0.1:" + std::to_string(feed.server.port()) + kEndpointPath); },
       {{"error", "Could not check the release feed. Try again in a moment."}}},
      {"an http download address", answer(Json::parse(feed.manifest("9.0.0", "/package", "s", 1)).dump().replace(
                                              Json::parse(feed.manifest("9.0.0", "/package", "s", 1)).dump().find("https"), 5, "http")),
       {{"error", "The release feed returned an invalid download URL."}}},
  };
  for (const auto& c : cases) {
    feed.route(kEndpointPath, c.manifest);
    updates::DesktopUpdates state;
    state.settings = feed.settings();
    // An update left from an earlier check. Each outcome below must drop it, failures included, or
    // the user could still install something that the newest check did not offer.
    state.pending = updates::PendingUpdate{"old-ticket", {}, nullptr};
    Json got;
    try {
      Json result = updates::desktop_update_check(state, false, "0.2.3");
      // Only these two fields are compared, so a case need not spell out the rest of the answer.
      got = {{"latest", result["latest"]}, {"ticket", result["ticket"]}};
    } catch (const shell::CommandFailure& failure) {
      got = {{"error", failure.what()}};
    }
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_FALSE(state.pending.has_value()) << c.name;
  }
}

TEST(DesktopUpdate, TicketsBindEachOperationToTheLastCheck) {
  Feed feed;
  feed.announce("9.0.0");
  updates::DesktopUpdates state;
  state.settings = feed.settings();
  std::string first = updates::desktop_update_check(state, false, "0.2.3")["ticket"];
  // Nothing changed in the feed, yet the second check issues a new ticket and the first one stops
  // working.
  std::string second = updates::desktop_update_check(state, false, "0.2.3")["ticket"];
  EXPECT_NE(first, second);
  auto ignore = [](const Json&) {};
  EXPECT_EQ(failure_of([&] { updates::desktop_update_download(state, first, ignore); }),
            "Check for updates again before downloading.");
  EXPECT_EQ(failure_of([&] { updates::desktop_update_install(state, first); }), "Check for updates again before installing.");
  // With the current ticket the refusal is a different one, so the ticket is judged before the
  // question whether a package was downloaded.
  EXPECT_EQ(failure_of([&] { updates::desktop_update_install(state, second); }), "Download the update before installing.");
  {
    // While the permit is held, all three operations must refuse at once. If one waited for it,
    // the test would hang, because the thread that has to release the permit is the one running
    // the operation.
    std::lock_guard busy(state.permit);
    for (auto& operation : std::vector<std::function<void()>>{
             [&] { updates::desktop_update_check(state, false, "0.2.3"); },
             [&] { updates::desktop_update_download(state, second, ignore); },
             [&] { updates::desktop_update_install(state, second); }}) {
      EXPECT_EQ(failure_of(operation), "An update operation is already running.");
    }
  }
  // An unpackaged build contacts nothing and still forgets the kept update.
  auto before = feed.server.requests().size();
  state.settings.package_kind = "deb";
  EXPECT_EQ(updates::desktop_update_check(state, false, "0.2.3")["unavailable"],
            "Install a packaged Tavrin Animator release to use automatic updates.");
  EXPECT_FALSE(state.pending.has_value());
  EXPECT_EQ(feed.server.requests().size(), before);
  state.settings = feed.settings();
  // The address is https and otherwise usable, but it contains a user name. It is refused as a
  // settings error, before any release feed error could arise.
  state.settings.endpoint = "https://user@127.0.0.1/latest.json";
  EXPECT_EQ(failure_of([&] { updates::desktop_update_check(state, false, "0.2.3"); }), "This build has invalid update settings.");
}

TEST(DesktopUpdate, AProgramInstalledForEveryUserIsLeftToTheUserWithTheVerifiedPackage) {
  Feed feed;
  feed.announce("9.0.0");
  write_text(feed.root / "system/Tavrin-Animator.AppImage", "the installed program");
  updates::DesktopUpdates state;
  state.settings = feed.settings();
  // This target lies outside the home folder, so the program must not replace it, although the
  // test process would be able to write there.
  state.settings.install_target = feed.root / "system/Tavrin-Animator.AppImage";
  std::string ticket = updates::desktop_update_check(state, false, "0.2.3")["ticket"];
  updates::desktop_update_download(state, ticket, [](const Json&) {});
  // The package leaves its random ".part" name for one with the version in it, so that the user
  // can recognise the file named in the message.
  std::string kept = feed.root / "staging/Tavrin-Animator-9.0.0.AppImage";
  // The command fails by design: its message is how the user learns where the package is and which
  // file to replace.
  EXPECT_EQ(failure_of([&] { updates::desktop_update_install(state, ticket); }),
            "The verified update is saved as " + kept + ". Tavrin Animator cannot replace " + feed.root.path() +
                "/system/Tavrin-Animator.AppImage itself: replace that file with the saved one, then start Tavrin "
                "Animator again.");
  EXPECT_EQ(read_text(kept), feed.package);
  EXPECT_EQ(read_text(feed.root / "system/Tavrin-Animator.AppImage"), "the installed program");
}

// One entry of the listing. The defaults make it a usable prerelease, and each argument can spoil
// one condition: the tag, the prerelease flag, the name of the asset or its upload state.
std::string release(const std::string& tag, bool prerelease = true, const std::string& asset = "latest.json",
                    const std::string& state = "uploaded") {
  return Json({{"tag_name", tag}, {"prerelease", prerelease}, {"draft", false}, {"assets", {{{"name", asset}, {"state", state}}}}, {"body", "notes"}})
      .dump();
}

std::string page_of(const std::vector<std::string>& releases) {
  std::string out = "[";
  // The text starts as "[", so a length above 1 means that an entry has already been added and a
  // comma is due.
  for (const auto& entry : releases) out += (out.size() > 1 ? "," : "") + entry;
  return out + "]";
}

TEST(DesktopUpdate, ThePrereleaseListingIsReadPageByPageWithinItsLimits) {
  Feed feed;
  // The stable feed has no release. When prereleases are included this must not fail the check,
  // whereas without them the same 404 is an error.
  feed.route(kEndpointPath, answer("", 404));
  // These 98 stable entries and the two added below fill the page to 100, the page size asked for.
  // A full page means that another may follow, so page 2 is requested; it holds only four entries,
  // so page 3 is not.
  std::vector<std::string> full(98, release("v1.0.0", false));
  // The higher version 2.0.0-rc.1 would win, but its asset is called "Latest.json" and the name
  // must match exactly. That leaves 1.5.0-beta.1.
  full.push_back(release("v2.0.0-rc.1", true, "Latest.json"));
  full.push_back(release("v1.5.0-beta.1"));
  feed.route(kListingPath + "1", answer(page_of(full)));
  // None of these may replace the candidate from page 1. The "+b" is build metadata and does not
  // make a version newer, "V" and "vv" are not readable prefixes, and the last entry has the
  // highest version but its asset is not fully uploaded.
  feed.route(kListingPath + "2", answer(page_of({release("v1.5.0-beta.1+b"), release("V3.0.0-rc.1"), release("vv3.0.0"),
                                                 release("3.0.0-rc.2", true, "latest.json", "new")})));
  const std::string manifest_path = "/tavrin/animator/releases/download/v1.5.0-beta.1/latest.json";
  feed.route(manifest_path, answer(feed.manifest("1.5.0-beta.1", "/package", feed.key.sign(feed.package, "1.5.0-beta.1"), feed.package.size())));
  updates::DesktopUpdates state;
  state.settings = feed.settings();
  Json result = updates::desktop_update_check(state, true, "0.2.3");
  EXPECT_EQ(result["latest"], "1.5.0-beta.1");
  EXPECT_TRUE(result["ticket"].is_string());
  auto requests = feed.server.requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), kListingPath + "2"), 1);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), kListingPath + "3"), 0);

  struct Case {
    std::string name;
    Route page;
    std::string message;
  };
  // The first two cases fail while fetching and ask for another try. In the others a page arrives
  // but cannot be accepted, because of a missing or null field, a repeated key, its size or its
  // nesting, and the message blames the content instead.
  const std::vector<Case> cases = {
      {"a rate limit", answer("", 403), "Could not check GitHub prereleases. Try again in a moment."},
      {"a redirect to http", [&](HttpsConnection& c) { c.redirect("http://127.0.0.1:" + std::to_string(feed.server.port()) + "/x"); },
       "Could not check GitHub prereleases. Try again in a moment."},
      {"a release without assets", answer(R"([{"tag_name": "v1.0.0-a", "prerelease": true, "draft": false}])"),
       "GitHub returned invalid prerelease information."},
      {"a draft given as null", answer(R"([{"tag_name": "v1", "prerelease": true, "draft": null, "assets": []}])"),
       "GitHub returned invalid prerelease information."},
      {"a listed key given twice", answer(R"([{"tag_name": "v1", "tag_name": "v2", "prerelease": true, "draft": false, "assets": []}])"),
       "GitHub returned invalid prerelease information."},
      {"a page beyond its limit", answer("[" + std::string(9 * 1024 * 1024, ' ') + "]"), "GitHub returned invalid prerelease information."},
      {"nesting 128 deep", answer(std::string(128, '[') + std::string(128, ']')), "GitHub returned invalid prerelease information."},
  };
  // The state still keeps the update found above, so the first case also shows that a failing
  // listing drops it.
  for (const auto& c : cases) {
    feed.route(kListingPath + "1", c.page);
    EXPECT_EQ(failure_of([&] { updates::desktop_update_check(state, true, "0.2.3"); }), c.message) << c.name;
    EXPECT_FALSE(state.pending.has_value()) << c.name;
  }
  // A manifest whose version differs from its tag's.
  feed.route(kListingPath + "1", answer(page_of({release("v1.5.0-beta.1")})));
  // By version order 1.5.0-beta.1+7 equals the tag's version, since build metadata does not count
  // there. It is refused all the same, so the comparison must include that part.
  feed.route(manifest_path, answer(feed.manifest("1.5.0-beta.1+7", "/package", "s", 1)));
  EXPECT_EQ(failure_of([&] { updates::desktop_update_check(state, true, "0.2.3"); }),
            "The prerelease manifest does not match its GitHub tag.");
}

TEST(DesktopUpdate, AListingThatNeverEndsStopsAtItsPageLimit) {
  Feed feed;
  feed.route(kEndpointPath, answer("", 404));
  std::vector<std::string> full(100, release("v1.0.0", false));
  // All 30 pages are full, so the rule that a short page ends the listing never applies. Only the
  // limit of 3 set below can stop the requests.
  for (int page = 1; page <= 30; ++page) feed.route(kListingPath + std::to_string(page), answer(page_of(full)));
  updates::DesktopUpdates state;
  state.settings = feed.settings();
  state.settings.listing_pages = 3;
  // Reaching the limit is not a failure: the check answers that nothing was found in the pages it
  // read.
  EXPECT_EQ(updates::desktop_update_check(state, true, "0.2.3")["latest"], nullptr);
  auto requests = feed.server.requests();
  // Counts listing requests only, because the request to the stable feed is recorded in the same
  // list.
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const std::string& r) { return r.starts_with("/repos/"); }), 3);
}

TEST(DesktopUpdate, ReleaseTagsAndManifestAddresses) {
  for (const auto& [tag, reads] : std::vector<std::pair<std::string, bool>>{
           {"2.0.0-rc.1", true}, {"v2.0.0-rc.1", true}, {"V2.0.0-rc.1", false}, {"vv2.0.0", false}, {"2.0", false}, {"02.0.0", false}}) {
    // One small "v" may precede the version. "2.0" lacks the third number and "02.0.0" has a
    // leading zero, which semantic versioning forbids.
    EXPECT_EQ(updates::parse_release_version(tag).has_value(), reads) << tag;
  }
  updates::UpdateSettings settings;
  // The slash and the space in the tag are escaped, so the tag stays a single segment of the path
  // and cannot change which address is asked.
  EXPECT_EQ(updates::prerelease_manifest_address(settings, "o", "r", "v1/beta 2"),
            "https://github.com/o/r/releases/download/v1%2Fbeta%202/latest.json");
  EXPECT_TRUE(updates::check_release_url(settings, "https://github.com/o/r/releases/latest/download/latest.json"));
  // Port 443 is the default for https, so this names the same place, and still the host must be
  // written exactly as expected. The query in the next line is refused just as strictly.
  EXPECT_FALSE(updates::check_release_url(settings, "https://github.com:443/o/r/releases/latest/download/latest.json"));
  EXPECT_FALSE(updates::check_release_url(settings, "https://github.com/o/r/releases/latest/download/latest.json?x=1"));
  // Each address breaks one rule: no encryption, a user name, a user name with a password, a
  // fragment, and no scheme at all.
  for (const char* address : {"http://github.com/x", "https://user@github.com/x", "https://a:b@github.com/x",
                              "https://github.com/x#top", "github.com/x"}) {
    EXPECT_FALSE(updates::parse_secure_url(address)) << address;
  }
}

}  // namespace
}  // namespace tavrin::testing
