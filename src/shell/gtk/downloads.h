// Downloads a page starts (a link with a download name, such as the library's
// "Download bitmap PNG"): each asks where to save and never replaces a file.
#pragma once

namespace tavrin::shell::gtk {

class AppShell;

void register_downloads(AppShell& shell);

}  // namespace tavrin::shell::gtk
