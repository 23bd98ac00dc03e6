// DRM render nodes: the devices a GPU offers for rendering without a display.
#pragma once

#include <optional>
#include <string>

namespace tavrin::platform {

// Whether a render node can be opened for reading and writing: the device
// at `device_file` when given, else any /dev/dri/renderD* entry.
bool has_render_node(const std::optional<std::string>& device_file);

}  // namespace tavrin::platform
