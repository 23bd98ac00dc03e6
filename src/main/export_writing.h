// The two exports that land in a place the user chose on disk: one frame as
// a file, and an HTML player as a new folder of fixed layout. Neither ever
// writes below a ".tvn" folder or through a link.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/project_request.h"

namespace tavrin::app {

// The format id ("png", "jpg", "gif", "bmp", "tiff", "svg", "eps") or
// "Unsupported single-frame export format.".
const std::string& parse_still_format(const std::string& format);
std::string export_still_frame(const std::string& chosen, const std::string& format, const std::string& base64);
std::string export_web_folder(const std::string& chosen, const std::string& name, const std::vector<Entry>& entries);

}  // namespace tavrin::app
