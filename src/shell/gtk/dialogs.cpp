// Native file and folder dialogs. Commands ask from task threads; the dialog
// runs on the main loop, parented to the calling window, and the task waits
// for the answer.
#include <future>
#include <memory>
#include <string>

#include "shell/gtk/app_shell.h"

namespace tavrin::shell::gtk {
namespace {

using Answer = std::optional<std::string>;

// Each pair becomes a filter of its own with a single glob pattern, so the user switches between
// them by name.
void add_filters(GtkFileChooser* chooser, const DialogOptions& options) {
  for (const auto& [name, pattern] : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// Where a folder picker opens when the command names no folder: the user's
// Documents folder when it exists, else the home folder (never "Recent").
std::string starting_folder() {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
  return g_get_home_dir();
}

void set_defaults(GtkFileChooser* chooser, GtkFileChooserAction action, const DialogOptions& options) {
  if (!options.default_path && action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) {
    gtk_file_chooser_set_current_folder(chooser, starting_folder().c_str());
  }
  // An existing directory is opened as the current folder; anything else is passed on as a file.
  // With "/tmp" the dialog opens in /tmp, with "/tmp/a.png" it is pointed at that file.
  if (options.default_path) {
    if (g_file_test(options.default_path->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, options.default_path->c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, options.default_path->c_str());
    }
  }
  // GTK accepts a proposed name only in the save modes, hence the check of the action.
  if (options.default_name && action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_current_name(chooser, options.default_name->c_str());
  }
  // With confirm_overwrite false an existing file is returned without a question; the download
  // handler relies on this and checks for the file itself.
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(chooser, options.confirm_overwrite ? TRUE : FALSE);
}

// Carries one shown dialog and the promise of its waiting task from the main loop to on_response,
// which owns and deletes it.
struct OpenDialog {
  GtkFileChooserNative* dialog;
  std::shared_ptr<std::promise<Answer>> answer;
};

// Ends a dialog shown for a waiting task. Any response but accept leaves the answer empty, and the
// promise is still fulfilled, because the task would otherwise wait forever. It must run once per
// dialog: it deletes its data, and a promise takes only one value.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<OpenDialog> open(static_cast<OpenDialog*>(data));
  Answer answer;
  if (response == GTK_RESPONSE_ACCEPT) {
    // GTK returns null when the choice has no local path; that counts as no answer, like a cancel.
    if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      answer = path;
      g_free(path);
    }
  }
  open->answer->set_value(std::move(answer));
  // Drops the reference that make_dialog's caller received; GTK does not own a native dialog the
  // way it owns a toplevel window.
  g_object_unref(open->dialog);
}

GtkFileChooserNative* make_dialog(GtkWindow* parent, GtkFileChooserAction action, const DialogOptions& options) {
  // The underscore marks the mnemonic letter of the button. A label from the options wins over
  // both defaults.
  const char* accept = options.accept_label ? options.accept_label->c_str() : action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open";
  const char* title = options.title.empty() ? nullptr : options.title.c_str();
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title, parent, action, accept, "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  add_filters(GTK_FILE_CHOOSER(dialog), options);
  set_defaults(GTK_FILE_CHOOSER(dialog), action, options);
  return dialog;
}

}  // namespace

// Stores an answer that run_file_dialog later returns in place of showing a dialog. A string
// stands for a chosen path, null for a cancelled dialog; a missing or differently typed path
// throws before the queue is touched.
Json AppShell::queue_dialog_answer(const Json& args) {
  auto path = args.find("path");
  if (path == args.end() || !(path->is_null() || path->is_string())) {
    throw CommandFailure("invalid args `path` for command `plugin:automation|queue_dialog`: expected a string or null");
  }
  std::lock_guard lock(dialog_answers_lock_);
  dialog_answers_.push_back(path->is_null() ? Answer() : Answer(path->get<std::string>()));
  return nullptr;
}

// Takes one of three routes: a queued answer under automation, a nested loop on the main thread,
// or a dialog posted to the main loop while the calling task waits. In each an empty result means
// that nothing was chosen.
std::optional<std::string> AppShell::run_file_dialog(GtkFileChooserAction action, const DialogOptions& options) {
  if (options_.automation_allowed) {
    std::lock_guard lock(dialog_answers_lock_);
    // Answers are used up in the order they were queued; once the queue is empty, the real dialog
    // is shown.
    if (!dialog_answers_.empty()) {
      Answer answer = std::move(dialog_answers_.front());
      dialog_answers_.pop_front();
      return answer;
    }
  }
  if (on_main_thread()) {
    // No task to wait in: the dialog runs its own loop.
    ShellWindow* parent = find(options.window_label);
    // A label that matches no window gives a dialog without a parent rather than a failure.
    GtkFileChooserNative* dialog = make_dialog(parent ? parent->window : nullptr, action, options);
    Answer answer;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
        answer = path;
        g_free(path);
      }
    }
    g_object_unref(dialog);
    return answer;
  }
  // A promise cannot be copied, so the posted lambda and OpenDialog share it through a pointer.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answer = promise->get_future();
  // The window is looked up inside the lambda, on the main thread, so one closed before the lambda
  // runs is simply not found.
  post_to_main([this, action, options, promise] {
    ShellWindow* parent = find(options.window_label);
    auto* open = new OpenDialog{make_dialog(parent ? parent->window : nullptr, action, options), promise};
    g_signal_connect(open->dialog, "response", G_CALLBACK(on_response), open);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(open->dialog));
  });
  // Blocks until on_response sets the value. On the main thread this would stop the very loop that
  // has to deliver the response, which is why that case returns earlier.
  return answer.get();
}

// The only action for which set_defaults falls back to starting_folder when no path is given.
std::optional<std::string> AppShell::pick_folder(const DialogOptions& options) {
  return run_file_dialog(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, options);
}

std::optional<std::string> AppShell::pick_file(const DialogOptions& options) {
  return run_file_dialog(GTK_FILE_CHOOSER_ACTION_OPEN, options);
}

// The only action for which default_name and confirm_overwrite have an effect.
std::optional<std::string> AppShell::save_file(const DialogOptions& options) {
  return run_file_dialog(GTK_FILE_CHOOSER_ACTION_SAVE, options);
}

}  // namespace tavrin::shell::gtk
