// The sentences a person reads when a file or folder call fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/error_sentences.h"
#include "platform/files.h"

namespace tavrin::platform {
namespace {

struct Case {
  int code;
  const char* sentence;
};

// Each code is checked along two paths, the plain function and the text of a thrown OsError, so a
// caller may use either and show the same words.
TEST(ErrorSentences, NameEachFailureInWordsWithWhatToDo) {
  const Case cases[] = {
      {EROFS, "The folder is read-only. Choose a folder you can write to."},
      {EACCES, "You do not have permission to change this file or folder. Choose a folder you can write to or change its permissions."},
      {ENOSPC, "The disk is full. Free some space, then try again."},
      {ENOENT, "The file or folder no longer exists. It may have been moved, renamed or deleted."},
      {EEXIST, "A file or folder with this name already exists. Choose another name."},
      {EISDIR, "A folder has this name where a file was expected."},
      {ENAMETOOLONG, "The file name is too long. Choose a shorter name."},
      {EIO, "The disk could not be read or written. Check the drive, then try again."},
      {EXDEV, "The file cannot be moved to another disk. Choose a folder on the same disk."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_sentence(c.code), c.sentence) << c.code;
    // Wrapping what() in a string compares the characters; two char pointers would be compared by
    // address.
    EXPECT_EQ(std::string(OsError(c.code).what()), c.sentence) << "a thrown failure reads the same";
  }
}

TEST(ErrorSentences, NeverShowTheErrorNumber) {
  // Runs over codes 1 to 133, far more than the table above names, so codes without their own
  // entry must also give a full sentence that ends in a period and leaves out "os error".
  for (int code = 1; code < 134; ++code) {
    const std::string sentence = error_sentence(code);
    EXPECT_EQ(sentence.find("os error"), std::string::npos) << sentence;
    EXPECT_EQ(sentence.back(), '.') << sentence;
  }
}

TEST(ErrorSentences, FollowWhatCouldNotBeDone) {
  // The first part is passed without a period; with_reason adds the period and the space before
  // the reason.
  EXPECT_EQ(with_reason("Cannot replace the saved project file", error_sentence(EROFS)),
            "Cannot replace the saved project file. The folder is read-only. Choose a folder you can write to.");
}

}  // namespace
}  // namespace tavrin::platform
