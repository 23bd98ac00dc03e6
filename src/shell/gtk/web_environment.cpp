#include "shell/gtk/web_environment.h"

#include <openssl/rand.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "config/app_context.h"
#include "platform/environment.h"
#include "platform/executable_path.h"
#include "platform/render_devices.h"
#include "shell/gtk/page_bridge_script.h"
#include "shell/rendering_choice.h"

namespace tavrin::shell::gtk {
namespace {

// Beside the executable; CMake builds the module into it.
constexpr const char* kExtensionFolder = "web-extensions";
constexpr const char* kExtensionModule = "libtavrin-web-extension.so";

// Without the extension, a document-start script starts GStreamer in the web
// process before any page script can reach a media encoder.
constexpr const char* kMediaWarmUpScript =
    "try{document.createElement('video').canPlayType('video/webm')}catch(e){}";

// Tells the page that its layers are composited in software (see
// RenderingChoice::software_compositing).
constexpr const char* kSoftwareCompositingScript =
    "Object.defineProperty(window,'__TAVRIN_SOFTWARE_COMPOSITING__',{value:true});";

constexpr std::string_view kTokenPlaceholder = "@BRIDGE_TOKEN@";

std::string random_token() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("No random bytes for the command bridge.");
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token.push_back(digits[byte >> 4]);
    token.push_back(digits[byte & 15]);
  }
  return token;
}

// The page bridge with this run's token in place of its placeholder.
std::string page_bridge_script(const std::string& token) {
  std::string script(kPageBridgeScript);
  const auto at = script.find(kTokenPlaceholder);
  if (at == std::string::npos) throw std::runtime_error("The page bridge script has no place for its token.");
  script.replace(at, kTokenPlaceholder.size(), token);
  return script;
}

// Turns on the WebKit feature named `identifier`; false when this WebKit has none of that name.
bool enable_feature(WebKitSettings* settings, std::string_view identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool found = false;
  for (gsize index = 0; index < webkit_feature_list_get_length(features) && !found; ++index) {
    WebKitFeature* feature = webkit_feature_list_get(features, index);
    if (identifier != webkit_feature_get_identifier(feature)) continue;
    webkit_settings_set_feature_enabled(settings, feature, TRUE);
    found = true;
  }
  webkit_feature_list_unref(features);
  return found;
}

void add_script(WebKitUserContentManager* manager, const char* source) {
  WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// Sets the folder of the GStreamer start-up extension; false when the
// module is not where the build puts it.
bool use_web_extension(WebKitWebContext* context) {
  auto folder = platform::executable_folder();
  if (!folder) return false;
  const std::string extensions = *folder + "/" + kExtensionFolder;
  const std::string module = extensions + "/" + kExtensionModule;
  if (!g_file_test(module.c_str(), G_FILE_TEST_IS_REGULAR)) return false;
  webkit_web_context_set_web_extensions_directory(context, extensions.c_str());
  return true;
}

void register_app_schemes_as_secure(WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {config::kAssetScheme, config::kIpcScheme, config::kThemeScheme}) {
    // Secure: the pages are secure contexts (WebCodecs, crypto.subtle) and may call the bridge.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

// WebKit opens a remote inspector when these are set; only the desktop
// tests' build, driven by WebDriver through them, keeps them.
void close_remote_inspector() {
  g_unsetenv("WEBKIT_INSPECTOR_SERVER");
  g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

// Reads the machine and the environment, and sets WebKit's variable for the
// web processes that are yet to start.
RenderingChoice apply_rendering_choice() {
  RenderingInputs inputs;
  inputs.forced = platform::environment_value(kRenderingVariable);
  inputs.skia_cpu = platform::environment_value(kSkiaCpuVariable);
  inputs.render_node = platform::has_render_node(platform::environment_value(kRenderDeviceVariable));
  RenderingChoice choice = choose_rendering(inputs);
  if (!choice.warning.empty()) g_printerr("%s\n", choice.warning.c_str());
  if (choice.set_skia_cpu) platform::set_environment_value(kSkiaCpuVariable, "1");
  return choice;
}

}  // namespace

WebEnvironment make_web_environment(bool automation_allowed) {
  if (!automation_allowed) close_remote_inspector();
  const RenderingChoice rendering = apply_rendering_choice();
  WebEnvironment environment;
  environment.context = adopt(webkit_web_context_new());
  WebKitWebContext* context = environment.context.get();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  const bool extension = use_web_extension(context);
  register_app_schemes_as_secure(context);
  // Only the desktop tests' build may pass true; nothing at run time can.
  webkit_web_context_set_automation_allowed(context, automation_allowed ? TRUE : FALSE);

  environment.content_manager = adopt(webkit_user_content_manager_new());
  environment.bridge_token = random_token();
  add_script(environment.content_manager.get(), page_bridge_script(environment.bridge_token).c_str());
  if (!extension) add_script(environment.content_manager.get(), kMediaWarmUpScript);
  if (rendering.software_compositing) add_script(environment.content_manager.get(), kSoftwareCompositingScript);

  environment.settings = adopt(webkit_settings_new());
  WebKitSettings* settings = environment.settings.get();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_media(settings, TRUE);
  webkit_settings_set_enable_2d_canvas_acceleration(settings, rendering.canvas_acceleration ? TRUE : FALSE);
  const bool damage_only = rendering.damage_compositing && enable_feature(settings, kDamageCompositingFeature);
  const bool composited = rendering.layer_compositing || damage_only;
  webkit_settings_set_hardware_acceleration_policy(
      settings, composited ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, automation_allowed ? TRUE : FALSE);
  return environment;
}

}  // namespace tavrin::shell::gtk
