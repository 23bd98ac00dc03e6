// The schemes that serve content to the pages: the asset origin
// "tavrin://localhost" from the compiled-in table, and the program's own
// schemes (the desktop theme). Each answer is prepared on the task pool.
#pragma once

namespace tavrin::shell::gtk {

class AppShell;

void register_content_schemes(AppShell& shell);

}  // namespace tavrin::shell::gtk
