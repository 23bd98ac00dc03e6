// WebDriver support for the desktop tests' build: the driver's session gets
// the main window from the context, created on request and marked as
// controlled by automation.
#pragma once

namespace tavrin::shell::gtk {

class AppShell;

void enable_automation(AppShell& shell);

}  // namespace tavrin::shell::gtk
