/*
 * Registers the asset scheme and the program's own schemes on the shell's web context and answers
 * their requests. Each callback copies what it needs out of the WebKit request, then leaves the
 * work to a task. The task builds a SchemeResponse and passes it to answer_on_main together with
 * the reference that kept the request alive meanwhile. A std::exception thrown on the way becomes
 * a 500 text answer, so the page still gets a reply.
 */
#include "shell/gtk/content_schemes.h"

#include <exception>
#include <memory>

#include "shell/asset_protocol.h"
#include "shell/gtk/app_shell.h"
#include "shell/gtk/scheme_answer.h"
#include "shell/gtk/scheme_request.h"

namespace tavrin::shell::gtk {
namespace {

// User data of one registered scheme. The handler is borrowed from the builder's table, not
// copied, so that entry must stay in place while requests can arrive.
struct ProgramScheme {
  AppShell* shell;
  const AppSchemeHandler* handler;
};

void serve_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<AppShell*>(data);
  auto held = retain(request);
  if (host_of(webkit_uri_scheme_request_get_uri(request)) != "localhost") {
    finish_request(request, text_response(404, "Not found"));
    return;
  }
  std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
  // The owner is move-only, so a lambda holding it directly could not be copied; through the
  // shared_ptr it can, and the task can still move the owner out.
  auto shared = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(held));
  // Files are decompressed anew for every request: off the main thread.
  shell.spawn_task([&shell, shared, path] {
    SchemeResponse response;
    try {
      const auto& context = shell.context();
      response = serve_asset(*context.assets, context.security_policy, path);
    } catch (const std::exception& error) {
      response = text_response(500, error.what());
    }
    answer_on_main(shell, std::move(*shared), std::move(response));
  });
}

void serve_program_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto& scheme = *static_cast<ProgramScheme*>(data);
  AppShell& shell = *scheme.shell;
  SchemeRequest call;
  // A view that belongs to no window leaves window_label untouched, and the request is served all
  // the same.
  if (ShellWindow* window = shell.window_of_view(webkit_uri_scheme_request_get_web_view(request))) {
    call.window_label = window->label;
  }
  call.uri = webkit_uri_scheme_request_get_uri(request);
  call.path = decoded_path(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  call.method = method ? method : "GET";
  call.headers = request_headers(request);
  auto shared = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(retain(request));
  const AppSchemeHandler* handler = scheme.handler;
  shell.spawn_task([&shell, shared, handler, call = std::move(call)] {
    SchemeResponse response;
    try {
      response = (*handler)(shell, *shell.builder().states(), call);
    } catch (const std::exception& error) {
      response = text_response(500, error.what());
    }
    // Fonts and images of another scheme reach the pages only with CORS.
    add_header_once(response, "Access-Control-Allow-Origin", config::kAssetOrigin);
    answer_on_main(shell, std::move(*shared), std::move(response));
  });
}

}  // namespace

void register_content_schemes(AppShell& shell) {
  WebKitWebContext* context = shell.web_context();
  webkit_web_context_register_uri_scheme(context, config::kAssetScheme, serve_asset_request, &shell, nullptr);
  for (const auto& [name, handler] : shell.builder().schemes()) {
    // One heap object for each scheme; WebKit frees it through the destroy callback passed below.
    auto* scheme = new ProgramScheme{&shell, &handler};
    webkit_web_context_register_uri_scheme(context, name.c_str(), serve_program_scheme, scheme,
                                           [](gpointer data) { delete static_cast<ProgramScheme*>(data); });
  }
}

}  // namespace tavrin::shell::gtk
