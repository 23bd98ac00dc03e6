// Save As copies, single-frame and web-folder exports, and project audio.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <future>

#include "project_fixture.h"

namespace tavrin::testing {
namespace {

TEST(ProjectSaveAs, CopiesEverythingAndTheManifestLastByteForByte) {
  TempFolder temp;
  ProjectHost host;
  std::string source = host.two_layer_project(temp.path());
  // A project.json below the top level is an ordinary asset and must arrive with its own content,
  // not be taken for the manifest.
  write_text(source + "/assets/project.json", "not the manifest");
  write_text(source + "/assets/images/readonly.png", "png");
  // Owner may read and nobody may write. The copy has to be filled despite that mode and still end
  // up with it.
  fs::permissions(source + "/assets/images/readonly.png", fs::perms::owner_read);
  fs::create_directory(temp / "saves");
  // The answer is queued first because the operation asks for the parent folder while it runs. The
  // request itself carries just the new name.
  host.shell().queue_dialog_answer(temp / "saves");
  Json answer = host.op({{"op", "duplicate"}, {"project", "Copy.tvn"}, {"source", source}});
  ASSERT_EQ(answer, ok(temp / "saves/Copy.tvn"));
  std::string copy = answer["ok"];
  // Compares the names in both trees; the contents that matter are read one by one below.
  EXPECT_EQ(tree(copy), tree(source));
  EXPECT_EQ(read_text(copy + "/project.json"), kTwoLayerManifest);
  EXPECT_EQ(read_text(copy + "/assets/project.json"), "not the manifest");
  EXPECT_EQ(fs::status(copy + "/assets/images/readonly.png").permissions() & fs::perms::all, fs::perms::owner_read);
  // The editor's next save into the copy expects the source's manifest text.
  EXPECT_EQ(host.op({{"op", "commit"}, {"project", copy}, {"path", "project.json"}, {"content", "{}"},
                     {"expected", kTwoLayerManifest}}),
            ok({{"warning", nullptr}}));
  EXPECT_EQ(read_text(source + "/project.json"), kTwoLayerManifest);
}

TEST(ProjectSaveAs, RefusalsLeaveTheSourceAndRegisterNothing) {
  TempFolder temp;
  ProjectHost host;
  std::string source = host.two_layer_project(temp.path());
  // The queued answer plays the user's choice of parent folder, and name is what the copy is to be
  // called inside it.
  auto duplicate = [&](const std::string& parent, const std::string& name) {
    host.shell().queue_dialog_answer(parent);
    return host.op({{"op", "duplicate"}, {"project", name}, {"source", source}});
  };
  // The source itself and a folder inside it are both refused, so the check looks at containment
  // and not just at equal paths.
  EXPECT_EQ(duplicate(source, "Copy.tvn"), error("Choose a Save As folder outside the original project."));
  EXPECT_EQ(duplicate(source + "/scenes", "Copy.tvn"), error("Choose a Save As folder outside the original project."));
  EXPECT_FALSE(fs::exists(source + "/Copy.tvn"));
  // The source already sits in this parent as Walk.tvn, so the copy's name collides with it.
  EXPECT_EQ(duplicate(temp.path(), "Walk.tvn"), error("A file or folder with this name already exists. Choose another name."));

  fs::create_directories(temp / "outside");
  // The link lies within the source, so it is met while the project's content is gone through and
  // not when the destination is checked.
  fs::create_directory_symlink(temp / "outside", source + "/assets/linked");
  EXPECT_EQ(duplicate(temp.path(), "Linked.tvn"), error("Symbolic links are not allowed"));
  EXPECT_FALSE(fs::exists(temp / "Linked.tvn")) << "no half copy under the name";
  // The one registered folder is the source; a failed copy must not become a project the host
  // would accept operations for.
  EXPECT_EQ(host.states().get<projects::Projects>().folders.size(), 1u);

  // The link has to go first, or its error would hide the one for the missing manifest.
  fs::remove(source + "/assets/linked");
  fs::remove(source + "/project.json");
  EXPECT_EQ(duplicate(temp.path(), "NoManifest.tvn"), error("The file or folder no longer exists. It may have been moved, renamed or deleted."));
  EXPECT_FALSE(fs::exists(temp / "NoManifest.tvn"));
  EXPECT_EQ(tree(temp.path()).size(), tree(source).size() + 2) << "only Walk.tvn/ and outside/: no staging folder stays";
}

TEST(ProjectExport, SingleFrameGoesOnlyWhereTheUserChose) {
  TempFolder temp;
  ProjectHost host;
  // The request reuses general fields: path holds the image format and project the suggested file
  // name. Where the file really goes comes from the dialog's answer alone.
  auto still = [&](const std::string& chosen, const std::string& format, const std::string& content) {
    host.shell().queue_dialog_answer(chosen);
    return host.op({{"op", "export-still"}, {"path", format}, {"project", "Walk-frame-1." + format}, {"content", content}});
  };
  // The chosen name has no extension, so .png is added. The base64 text decodes to the four bytes
  // 89 50 4E 47.
  EXPECT_EQ(still(temp / "a", "png", "iVBORw=="), ok(temp / "a.png"));
  EXPECT_EQ(read_text(temp / "a.png"), std::string("\x89PNG", 4));
  auto dialog = host.shell().take_dialogs().back();
  EXPECT_EQ(dialog.title, "Save single frame");
  EXPECT_EQ(dialog.default_name, "Walk-frame-1.png");
  // The user picked "a", not "a.png", and so never agreed to replace the latter. A name completed
  // by the host must therefore be free, whereas the same path chosen in full, as below, is
  // overwritten.
  EXPECT_EQ(still(temp / "a", "png", "AAAA"), error("Could not save the exported file. A file or folder with this name already exists. Choose another name."));
  EXPECT_EQ(read_text(temp / "a.png"), std::string("\x89PNG", 4));
  EXPECT_EQ(still(temp / "a.png", "png", "AAAA"), ok(temp / "a.png")) << "a name the user confirmed is replaced";
  // AAAA is four zero symbols of six bits, hence three zero bytes.
  EXPECT_EQ(read_text(temp / "a.png"), std::string(3, '\0'));
  // The extension is compared without regard to case, and the user's spelling is kept.
  EXPECT_EQ(still(temp / "b.PNG", "png", "AAAA"), ok(temp / "b.PNG"));

  // Capital letters here show that the .tvn rule ignores case, and the export further down aims at
  // a subfolder to show that it looks at parents too.
  fs::create_directories(temp / "Walk.TVN/renders");
  fs::create_directory_symlink(temp.path(), temp / "via");
  // A different extension is refused and not extended to c.jpeg.jpg. The base64 rows each break
  // one rule: a newline (code 10) at offset 3, five symbols where the last cannot complete a byte,
  // a symbol after padding, and AB==, where B (code 66) leaves bits set that belong to no byte.
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> refusals = {
      {temp / "c.jpeg", "jpg", "AAAA", "Choose a .jpg filename."},
      {temp / "c.tif", "tiff", "AAAA", "Choose a .tiff filename."},
      {temp / "Walk.TVN/renders/c.png", "png", "AAAA", "Choose an export location outside any .tvn folder."},
      {temp / "via/c.png", "png", "AAAA", "Symbolic links are not allowed"},
      {temp / "c.png", "png", "", "The exported frame is empty."},
      {temp / "c.png", "png", "AAA\nAAAA", "Invalid symbol 10, offset 3."},
      {temp / "c.png", "png", "AAAAA", "Invalid input length."},
      {temp / "c.png", "png", "AA=A", "Invalid padding"},
      {temp / "c.png", "png", "AB==", "Invalid last symbol 66, offset 1."},
      {temp / "missing/c.png", "png", "AAAA", "The file or folder no longer exists. It may have been moved, renamed or deleted."},
  };
  for (const auto& [chosen, format, content, message] : refusals) {
    EXPECT_EQ(still(chosen, format, content), error(message)) << chosen;
  }
  // Lists the entire folder, so a partial file from any refused export would show up here.
  EXPECT_EQ(tree(temp.path()), (std::vector<std::string>{"Walk.TVN/", "Walk.TVN/renders/", "a.png", "b.PNG", "via"}));
  // No answer stands for a cancelled dialog, which yields null and no error. The request has no
  // content, so the dialog must come before the frame is looked at.
  host.shell().queue_dialog_answer(std::nullopt);
  EXPECT_EQ(host.op({{"op", "export-still"}, {"path", "png"}, {"project", "x.png"}}), ok(nullptr));
}

// A complete, valid export. Extra entries go at the end, so a refusal can be traced to the one
// entry a case adds.
Json web_files(Json extra = Json::array()) {
  Json files = {{{"path", "index.html"}, {"text", "<!doctype html>"}},
                {{"path", "scripts/player.js"}, {"text", "play()"}},
                {{"path", "data/animation.js"}, {"text", "data={}"}},
                {{"path", "assets/images/image-007.png"}, {"base64", "iVBORw=="}}};
  for (auto& entry : extra) files.push_back(entry);
  return files;
}

// Staging folders a killed Save As or export left (with something inside), and
// names that only look like one; a staging folder another run holds open
// under its lock stays too.
struct Leftovers {
  std::string parent;
  // The flock lives as long as this descriptor stays open, so the Busy folder counts as in use
  // until the destructor closes it.
  int held = -1;
  explicit Leftovers(const std::string& parent_folder) : parent(parent_folder) {
    // The form to match is a leading dot, any name, ".tavrin-staging-" and ten letters or digits.
    // Each folder holds a file in a subfolder, so removing it takes a walk and not a single rmdir.
    for (const auto* stage : {".Old.tvn.tavrin-staging-AbCdE12345", ".Site-web.tavrin-staging-0123456789"}) {
      write_text(parent + "/" + stage + "/scenes/part.json", "{}");
    }
    // Near misses: five characters at the end, no leading dot, and eleven characters at the end.
    for (const auto* decoy : {".Old.tvn.tavrin-staging-short", "Old.tvn.tavrin-staging-0123456789", ".Old.tvn.tavrin-staging-01234567890"}) {
      fs::create_directory(parent + "/" + decoy);
    }
    // The name fits but this is a plain file, and it must survive.
    write_text(parent + "/.Notes.tavrin-staging-0123456789", "a file");
    // Lies beside parent, so parent has to be a folder within the test's own temporary folder and
    // not that folder itself.
    fs::create_directory(parent + "/../outside");
    write_text(parent + "/../outside/keep.txt", "outside");
    // A link with a fitting name. Cleaning up through it would delete keep.txt outside the folder.
    fs::create_directory_symlink(parent + "/../outside", parent + "/.Link.tavrin-staging-0123456789");
    fs::create_directory(parent + "/.Busy.tvn.tavrin-staging-ZZZZZZZZZZ");
    held = ::open((parent + "/.Busy.tvn.tavrin-staging-ZZZZZZZZZZ").c_str(), O_RDONLY | O_DIRECTORY);
    ::flock(held, LOCK_EX);
  }
  ~Leftovers() { ::close(held); }
  // Written as top_names gives them, with a slash after real folders. The two stages made first in
  // the constructor are missing because they are the ones to be removed. Callers add their new
  // folder and sort again.
  std::vector<std::string> kept() const {
    return {".Busy.tvn.tavrin-staging-ZZZZZZZZZZ/", ".Link.tavrin-staging-0123456789", ".Notes.tavrin-staging-0123456789",
            ".Old.tvn.tavrin-staging-01234567890/", ".Old.tvn.tavrin-staging-short/", "Old.tvn.tavrin-staging-0123456789/"};
  }
};

std::vector<std::string> top_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // is_directory follows links, so without the second test a link to a folder would get a slash
    // too.
    names.push_back(entry.path().filename().string() + (entry.is_directory() && !entry.is_symlink() ? "/" : ""));
  }
  // Directory iteration has no fixed order, and the results are compared as whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ProjectLeftovers, AbandonedStagesOfAnyNameGoWhenTheNextSaveAsOrExportWritesThere) {
  TempFolder temp;
  fs::create_directory(temp / "saves");
  ProjectHost host;
  {
    Leftovers leftovers(temp / "saves");
    // Making a new project clears old stages as well. Neither of the removed ones carries the name
    // New.tvn, so the cleanup goes by the form of the name and not by the project being made.
    std::string created = host.create(temp / "saves", "New.tvn");
    auto expected = leftovers.kept();
    expected.push_back("New.tvn/");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(top_names(temp / "saves"), expected);
    EXPECT_EQ(read_text(temp / "outside/keep.txt"), "outside") << "a link is never followed";
  }
  // Start over from an empty folder for the export, which has to clear the same leftovers by
  // itself.
  fs::remove_all(temp / "saves");
  fs::remove_all(temp / "outside");
  fs::create_directory(temp / "saves");
  Leftovers leftovers(temp / "saves");
  host.shell().queue_dialog_answer(temp / "saves");
  EXPECT_EQ(host.op({{"op", "export-web-folder"}, {"project", "Walk-web"}, {"files", web_files()}}), ok(temp / "saves/Walk-web"));
  auto expected = leftovers.kept();
  expected.push_back("Walk-web/");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(top_names(temp / "saves"), expected);
}

TEST(ProjectLeftovers, AnAbandonedStageThatCannotBeRemovedIsNamedAndNothingIsMade) {
  TempFolder temp;
  fs::create_directory(temp / "saves");
  // Deeper than any removal walks.
  std::string deep = temp / "saves/.Old.tvn.tavrin-staging-AbCdE12345";
  // With two characters a level the path stays well below the system's length limit, so depth is
  // what stops the removal.
  for (int level = 0; level < 260; ++level) deep += "/d";
  fs::create_directories(deep);
  ProjectHost host;
  host.shell().queue_dialog_answer(temp / "saves");
  // The cleanup runs before the new project is made, and its failure ends the operation: New.tvn
  // must not appear. The message names the folder because its leading dot hides it in most file
  // managers.
  EXPECT_EQ(host.op({{"op", "create"}, {"project", "New.tvn"}}),
            error("The unfinished folder \".Old.tvn.tavrin-staging-AbCdE12345\" could not be removed. Its folders are nested too "
                  "deeply to remove. Delete it, then try again."));
  EXPECT_EQ(top_names(temp / "saves"), std::vector<std::string>{".Old.tvn.tavrin-staging-AbCdE12345/"});
}

TEST(ProjectExport, WebFolderIsOneNewFolderOfTheFixedLayout) {
  TempFolder temp;
  ProjectHost host;
  // As with Save As, the dialog answers with the parent folder, and the new folder's name comes
  // from the request.
  auto web = [&](const std::string& chosen, const std::string& name, const Json& files) {
    host.shell().queue_dialog_answer(chosen);
    return host.op({{"op", "export-web-folder"}, {"project", name}, {"files", files}});
  };
  EXPECT_EQ(web(temp.path(), "Walk-web", web_files()), ok(temp / "Walk-web"));
  EXPECT_EQ(host.shell().take_dialogs().back().title, "Choose where to create Walk-web");
  EXPECT_EQ(tree(temp / "Walk-web"), (std::vector<std::string>{"assets/", "assets/images/", "assets/images/image-007.png",
                                                               "data/", "data/animation.js", "index.html", "scripts/",
                                                               "scripts/player.js"}));
  fs::create_directories(temp / "Walk.tvn");
  // The names fail for a dot in place of the hyphen, for 71 + 4 = 75 characters, and for a missing
  // -web. The file rows cover wrong case, an image without a number, an extension outside the
  // layout, text and base64 given together, and a path that climbs out. A valid set with a
  // repeated file and a set lacking required files have messages of their own.
  const std::vector<std::tuple<std::string, std::string, Json, std::string>> refusals = {
      {temp.path(), "Walk.web", web_files(), "Invalid web export folder name."},
      {temp.path(), std::string(71, 'a') + "-web", web_files(), "Invalid web export folder name."},
      {temp.path(), "Walk", web_files(), "Invalid web export folder name."},
      {temp.path(), "B-web", web_files({{{"path", "Index.html"}, {"text", "x"}}}), "Invalid web export file."},
      {temp.path(), "B-web", web_files({{{"path", "assets/images/image-.png"}, {"base64", "AAAA"}}}), "Invalid web export file."},
      {temp.path(), "B-web", web_files({{{"path", "assets/images/image-1.jpg"}, {"base64", "AAAA"}}}), "Invalid web export file."},
      {temp.path(), "B-web", web_files({{{"path", "data/local-media.js"}, {"text", "x"}, {"base64", "AAAA"}}}), "Invalid web export file."},
      {temp.path(), "B-web", web_files({{{"path", "../x.js"}, {"text", "x"}}}), "Invalid web export file."},
      {temp.path(), "B-web", web_files({{{"path", "index.html"}, {"text", "again"}}}), "Duplicate web export file."},
      {temp.path(), "B-web", Json::array({{{"path", "index.html"}, {"text", "x"}}}), "Incomplete web folder export."},
      {temp / "Walk.tvn", "B-web", web_files(), "Choose an export location outside any .tvn folder."},
      {temp.path(), "Walk-web", web_files(), "Could not create Walk-web. A file or folder with this name already exists. Choose another name."},
      {temp.path(), "C-web", web_files({{{"path", "assets/fonts/font-1.ttf"}, {"base64", "A==="}}}), "Invalid padding"},
  };
  for (const auto& [chosen, name, files, message] : refusals) EXPECT_EQ(web(chosen, name, files), error(message)) << name;
  EXPECT_FALSE(fs::exists(temp / "B-web"));
  EXPECT_FALSE(fs::exists(temp / "C-web")) << "a failed export removes what it wrote";
  // The refused second export to Walk-web must not have touched the first one's page.
  EXPECT_EQ(read_text(temp / "Walk-web/index.html"), "<!doctype html>");
}


TEST(ProjectAudio, StoresNewWavAssetsAndReadsThemBack) {
  TempFolder temp;
  ProjectHost host;
  std::string folder = host.create(temp.path());
  // An upload is one raw body: a header with the owner as JSON, followed by the WAV bytes.
  auto write = [&](const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return host.call_raw("project_audio_write", upload({{"project", folder}, {"path", path}}, bytes));
  };
  auto read = [&](const std::string& path) {
    // Here the owner is a two-item array, folder first, whereas the upload header uses an object
    // with named keys.
    return host.call("project_audio_read", {{"owner", {folder, path}}}, "main", kMainPage);
  };
  // The folder exists but has no project.json yet, and audio is not accepted until it does.
  EXPECT_EQ(write("assets/audio/step.wav", wav(4)), error("Save the project before storing audio."));
  write_text(folder + "/project.json", kTwoLayerManifest);
  EXPECT_EQ(write("assets/audio/step.wav", wav(4)), ok(nullptr));
  // wav(4) is a 12-byte header plus 4 bytes, and the raw answer is recorded by its length, 16.
  EXPECT_EQ(read("assets/audio/step.wav"), Json({{"raw", 16}}));
  EXPECT_EQ(write("assets/audio/step.wav", wav(8)), error("A file or folder with this name already exists. Choose another name."));
  // wav(8) would have made 20 bytes, so 16 shows that the first asset was left as it was.
  EXPECT_EQ(fs::file_size(folder + "/assets/audio/step.wav"), 16u);
  // CON and LPT1 are device names on Windows and are refused in either case. The others fail for a
  // capital extension, a space, a subfolder and a place outside assets/audio.
  for (const auto& path : {"assets/audio/CON.wav", "assets/audio/lpt1.wav", "assets/audio/a.WAV", "assets/audio/a b.wav",
                           "assets/audio/sub/a.wav", "assets/a.wav"}) {
    EXPECT_EQ(write(path, wav(4)), error("Invalid project WAV asset path.")) << path;
  }
  // Just the exact device names are reserved, not names that begin with one. A WAV without any
  // payload is accepted.
  EXPECT_EQ(write("assets/audio/CONX.wav", wav(0)), ok(nullptr));
  auto bad = wav(4);
  // Byte 4 is the low byte of the RIFF length field, so the file now claims one byte more than it
  // has.
  bad[4] += 1;
  EXPECT_EQ(write("assets/audio/bad.wav", bad), error("Audio asset is missing or has an invalid WAV length or header."));
  // The body starts with the header's length as four little-endian bytes, and three are too few to
  // read it. The next two cases claim a header of 0 bytes and one of 0x00020001 = 131,073 bytes in
  // a body that ends right there.
  EXPECT_EQ(host.call_raw("project_audio_write", {1, 0, 0}), error("Missing audio upload owner."));
  EXPECT_EQ(host.call_raw("project_audio_write", {0, 0, 0, 0}), error("Invalid audio upload owner."));
  EXPECT_EQ(host.call_raw("project_audio_write", {0x01, 0x00, 0x02, 0x00}), error("Invalid audio upload owner."));
  const std::string not_json = "The audio upload's header is not valid JSON. Add the sound again.";
  const std::string no_owner = "The audio upload's header does not name a project and an audio file. Add the sound again.";
  // Two kinds of bad header are told apart: text that does not parse, including a byte that is not
  // UTF-8, and valid JSON of the wrong shape, such as a project given as a number.
  for (const auto& [header, message] : std::vector<std::pair<std::string, std::string>>{
           {"{", not_json}, {"\xff", not_json}, {"[1]", no_owner}, {"{\"project\":1,\"path\":\"a\"}", no_owner}}) {
    // A single length byte is enough because these headers are all shorter than 256 bytes.
    shell::Bytes body = {static_cast<std::uint8_t>(header.size()), 0, 0, 0};
    body.insert(body.end(), header.begin(), header.end());
    EXPECT_EQ(host.call_raw("project_audio_write", body), error(message)) << header;
  }

  // The link leads to a folder inside the same project and the asset is still there, yet both
  // writing and reading are refused: being a link is enough.
  fs::rename(folder + "/assets/audio", folder + "/assets/real-audio");
  fs::create_directory_symlink(folder + "/assets/real-audio", folder + "/assets/audio");
  EXPECT_EQ(write("assets/audio/new.wav", wav(4)), error("Linked audio paths are not allowed."));
  EXPECT_EQ(read("assets/audio/step.wav"), error("Linked audio paths are not allowed."));
}

TEST(ProjectAudio, ASecondTransferAtTheSameTimeIsRefused) {
  TempFolder temp;
  ProjectHost host;
  std::string folder = host.two_layer_project(temp.path());
  ASSERT_EQ(host.call_raw("project_audio_write", upload({{"project", folder}, {"path", "assets/audio/short.wav"}}, wav(4))),
            ok(nullptr));
  // Short reads run while a large upload is being written: a read that meets
  // the upload is refused at once, never queued. Whichever transfer arrives
  // first wins, so a trial where a read came first is simply repeated.
  bool refused = false;
  Json upload_answer;
  // Both results must come from one trial, which is why refused is reset each time: a read was
  // turned away and the upload it met still succeeded.
  for (int trial = 0; trial < 20 && !(refused && upload_answer == ok(nullptr)); ++trial) {
    refused = false;
    // A new name for each trial, since an upload never replaces an asset and a second try under
    // the same name would fail for that reason.
    std::string path = "assets/audio/long-" + std::to_string(trial) + ".wav";
    auto big = std::async(std::launch::async, [&] {
      return host.call_raw("project_audio_write", upload({{"project", folder}, {"path", path}}, wav(16 << 20)));
    });
    // A wait of zero just asks whether the upload is done, so reads keep coming for as long as it
    // runs.
    while (big.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      Json answer = host.call("project_audio_read", {{"owner", {folder, "assets/audio/short.wav"}}}, "main", kMainPage);
      if (answer == error("Another audio transfer is in progress.")) refused = true;
      else EXPECT_EQ(answer, Json({{"raw", 16}}));
    }
    upload_answer = big.get();
    // 16 × 1,048,576 payload bytes plus the 12-byte header make 16,777,228. If a read got in
    // first, the upload was the one refused and there is no file to measure.
    if (upload_answer == ok(nullptr)) EXPECT_EQ(fs::file_size(folder + "/" + path), (16u << 20) + 12u);
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(upload_answer, ok(nullptr));
}

}  // namespace
}  // namespace tavrin::testing
