/* Loaded into every web process before any page. It starts GStreamer there,
 * so that a page whose first media call is a VideoEncoder does not take the
 * web process down (WebKit 2.50 registers an element before initialising
 * GStreamer), and it hands large answers of the host to the page bridge: the
 * host sends an in-memory file with the answer's bytes, which is read here
 * straight into an ArrayBuffer of the page. Built as a module
 * of its own, found beside the executable. */
#include <dlfcn.h>
#include <gio/gunixfdlist.h>
#include <gio/gunixinputstream.h>
#include <string.h>
#include <webkit2/webkit-web-extension.h>

typedef gboolean (*GstInitCheck)(int *argc, char ***argv, GError **error);

/* The host's message: (request id, kind, length, the page origin it was
 * asked from) and one descriptor. */
static const char kWholeAnswerMessage[] = "tavrin-answer";

static void start_gstreamer(void) {
  /* Kept loaded for the life of the web process. */
  void *gstreamer = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_GLOBAL);
  if (!gstreamer) return;
  GstInitCheck init_check = (GstInitCheck)dlsym(gstreamer, "gst_init_check");
  if (!init_check) return;
  GError *error = NULL;
  if (!init_check(NULL, NULL, &error) && error) g_error_free(error);
}

/* True while the page shows a document of `origin`. */
static gboolean shows_origin(WebKitWebPage *page, const char *origin) {
  const char *uri = webkit_web_page_get_uri(page);
  const size_t length = strlen(origin);
  return uri && strncmp(uri, origin, length) == 0 && uri[length] == '/';
}

/* Reads the message's file into a new ArrayBuffer of the page (JavaScriptCore
 * keeps array memory in its own cage, so the file's pages cannot be lent to
 * the page) and passes it to the page bridge; TRUE when the bridge took it as
 * the answer to one of its own requests. */
static gboolean hand_to_page(WebKitWebPage *page, WebKitUserMessage *message) {
  GVariant *parameters = webkit_user_message_get_parameters(message);
  GUnixFDList *fds = webkit_user_message_get_fd_list(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssts)")) || !fds ||
      g_unix_fd_list_get_length(fds) != 1) {
    return FALSE;
  }
  const char *request = NULL;
  const char *kind = NULL;
  const char *origin = NULL;
  guint64 length = 0;
  g_variant_get(parameters, "(&s&st&s)", &request, &kind, &length, &origin);
  if (length == 0 || length > G_MAXSIZE || !shows_origin(page, origin)) return FALSE;
  int fd = g_unix_fd_list_get(fds, 0, NULL);
  if (fd < 0) return FALSE;
  GInputStream *file = g_unix_input_stream_new(fd, TRUE);
  /* The 4.1 interface offers no other way to the page's main frame. */
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame *frame = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSCContext *context = webkit_frame_get_js_context(frame);
  gboolean accepted = FALSE;
  JSCValue *array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, (gsize)length);
  gsize size = 0;
  gpointer data = array && jsc_value_is_typed_array(array) ? jsc_value_typed_array_get_data(array, &size) : NULL;
  gsize read = 0;
  JSCValue *ipc = jsc_context_get_value(context, "__TAVRIN_IPC__");
  if (data && size == length && g_input_stream_read_all(file, data, size, &read, NULL, NULL) && read == size &&
      jsc_value_is_object(ipc)) {
    JSCValue *buffer = jsc_value_typed_array_get_buffer(array);
    JSCValue *deliver = jsc_value_object_get_property(ipc, "__deliverPiece");
    if (jsc_value_is_function(deliver)) {
      JSCValue *result = jsc_value_function_call(deliver, G_TYPE_STRING, request, G_TYPE_INT, 0, JSC_TYPE_VALUE,
                                                 buffer, G_TYPE_NONE);
      accepted = result && jsc_value_is_boolean(result) && jsc_value_to_boolean(result);
      if (result) g_object_unref(result);
    }
    g_object_unref(deliver);
    g_object_unref(buffer);
  }
  jsc_context_clear_exception(context);
  g_object_unref(ipc);
  if (array) g_object_unref(array);
  g_object_unref(context);
  g_object_unref(file);
  return accepted;
}

static gboolean on_user_message(WebKitWebPage *page, WebKitUserMessage *message, gpointer data) {
  (void)data;
  if (strcmp(webkit_user_message_get_name(message), kWholeAnswerMessage) != 0) return FALSE;
  const gboolean accepted = hand_to_page(page, message);
  webkit_user_message_send_reply(message, webkit_user_message_new(kWholeAnswerMessage, g_variant_new_boolean(accepted)));
  return TRUE;
}

static void on_page_created(WebKitWebExtension *extension, WebKitWebPage *page, gpointer data) {
  (void)extension;
  (void)data;
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), NULL);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension *extension) {
  start_gstreamer();
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), NULL);
}
