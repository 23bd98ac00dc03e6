// Answers to URI-scheme requests. WebKit takes an answer only on the main
// thread, so work done elsewhere hands its answer over with `answer_on_main`,
// which also releases the request there.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace tavrin::shell::gtk {

// Main thread: finishes the request with status, headers and body.
void finish_request(WebKitURISchemeRequest* request, SchemeResponse response);

// Any thread: finishes the request on the main thread.
void answer_on_main(Shell& shell, GObjectPtr<WebKitURISchemeRequest> request, SchemeResponse response);

// A plain-text answer, e.g. a refusal.
SchemeResponse text_response(int status, const std::string& text);

// Adds a header unless one of that name (in any case) is present.
void add_header_once(SchemeResponse& response, const std::string& name, const std::string& value);

}  // namespace tavrin::shell::gtk
