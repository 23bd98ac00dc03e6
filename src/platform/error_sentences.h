// What a failed system call means to the person using the program: each
// error code the project and export commands can meet, named in one
// sentence that says what happened and what to do.
#pragma once

#include <string>

namespace tavrin::platform {

// The sentence for an error code: "The folder is read-only. Choose a folder
// you can write to." Codes without a sentence of their own read as the
// system's description as a sentence.
std::string error_sentence(int code);

// Two sentences of a message: a lead that says what could not be done, then
// the reason. "Cannot replace the saved project file" and "The disk is full.
// Free some space, then try again." read "Cannot replace the saved project
// file. The disk is full. Free some space, then try again."
std::string with_reason(const std::string& lead, const std::string& reason);

}  // namespace tavrin::platform
