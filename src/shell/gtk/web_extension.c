/* Loaded into every web process before any page: starts GStreamer there, so
 * that a page whose first media call is a VideoEncoder does not take the web
 * process down (WebKit 2.50 registers an element before initialising
 * GStreamer). Built as a module of its own, found beside the executable. */
#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

typedef gboolean (*GstInitCheck)(int *argc, char ***argv, GError **error);

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension *extension) {
  (void)extension;
  /* Kept loaded for the life of the web process. */
  void *gstreamer = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_GLOBAL);
  if (!gstreamer) return;
  GstInitCheck init_check = (GstInitCheck)dlsym(gstreamer, "gst_init_check");
  if (!init_check) return;
  GError *error = NULL;
  if (!init_check(NULL, NULL, &error) && error) g_error_free(error);
}
