/*
 * Shows native GTK file choosers for open, folder and save requests and passes the chosen paths to
 * a callback. Showing a dialog returns at once; the response handler later collects the paths,
 * frees the dialog and its record, and only then runs the callback. For a program without a GTK
 * loop of its own, a second implementation starts a thread that initialises GTK and runs the loop,
 * and posts requests to that loop's main context. It must have started successfully before a
 * request is posted, since the context is set during start-up.
 */
#include "shell/gtk_dialogs.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/paths.h"
#include "shell/shell.h"

namespace quillo::shell {

namespace {

constexpr const char* kOpenTitle = "파일 열기";
constexpr const char* kFolderTitle = "폴더 선택";
constexpr const char* kSaveTitle = "저장";
constexpr const char* kOpenLabel = "열기";
constexpr const char* kFolderLabel = "선택";
constexpr const char* kSaveLabel = "저장";
constexpr const char* kCancelLabel = "취소";

// File-name globs are case-sensitive here, but "PHOTO.JPG" is as much a
// photo as "photo.jpg".
std::string any_case_glob(const std::string& extension) {
  std::string glob = "*.";
  for (char c : extension) {
    const char lower = static_cast<char>(g_ascii_tolower(c));
    const char upper = static_cast<char>(g_ascii_toupper(c));
    // A letter becomes a two-character class, so "jp2" gives "*.[jJ][pP]2". Only ASCII letters
    // have two cases here; digits and the bytes of UTF-8 characters pass through unchanged.
    if (lower == upper) {
      // Escaped so that the character matches itself instead of acting as a wildcard.
      if (c == '*' || c == '?' || c == '[' || c == ']') glob += '\\';
      glob += c;
    } else {
      glob += '[';
      glob += lower;
      glob += upper;
      glob += ']';
    }
  }
  return glob;
}

// Carries one shown dialog's state through the signal's untyped data pointer; on_response deletes
// it.
struct Pending {
  GtkFileChooserNative* dialog;
  std::function<void(host::DialogAnswer)> done;
};

void on_response(GtkNativeDialog* native, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  std::vector<std::string> paths;
  // Any other response, such as cancelling, leaves the list empty, and that empty list is the
  // answer.
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    for (GSList* item = files; item != nullptr; item = item->next) {
      auto* name = static_cast<gchar*>(item->data);
      paths.push_back(platform::path_to_utf8(std::filesystem::path(name)));
      // The caller owns both the list and its strings, so each name is freed here and the list
      // nodes after the loop.
      g_free(name);
    }
    g_slist_free(files);
  }
  // The callback is moved out first because it lives in the record deleted below. It runs last, so
  // it may show another dialog or throw without leaking this one.
  auto done = std::move(pending->done);
  g_object_unref(pending->dialog);
  delete pending;
  done(std::move(paths));
}

}  // namespace

void GtkDialogs::show(const host::DialogRequest& request,
                      std::function<void(host::DialogAnswer)> done) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = kOpenTitle;
  const char* accept = kOpenLabel;
  if (request.kind == host::DialogKind::PickFolder) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    title = kFolderTitle;
    accept = kFolderLabel;
  } else if (request.kind == host::DialogKind::SaveFile) {
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
    title = kSaveTitle;
    accept = kSaveLabel;
  }
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request.title.empty() ? title : request.title.c_str(), parent_, action, accept, kCancelLabel);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (request.kind == host::DialogKind::OpenFiles) {
    gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  }
  if (request.kind == host::DialogKind::SaveFile) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  }
  for (const host::FileFilter& wanted : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, wanted.name.c_str());
    for (const std::string& extension : wanted.extensions) {
      gtk_file_filter_add_pattern(filter, any_case_glob(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (!request.default_path.empty()) {
    const std::filesystem::path path = platform::path_from_utf8(request.default_path);
    // With an error code, a path that cannot be examined counts as no directory instead of
    // throwing, and the chooser keeps its own starting folder.
    std::error_code error;
    if (request.kind == host::DialogKind::PickFolder) {
      if (std::filesystem::is_directory(path, error)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
      }
    } else {
      if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path(), error)) {
        gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
      }
      if (path.has_filename()) {
        gtk_file_chooser_set_current_name(
            chooser,
            request.default_path.substr(request.default_path.find_last_of('/') + 1).c_str());
      }
    }
  }
  // Owned by the signal handler from here on, as this function returns before the user answers.
  auto* pending = new Pending{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent_ != nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

namespace {

// Hands each request to the GTK thread and lets the answer travel back on
// whatever thread the caller waits.
class ThreadDialogs final : public host::Dialogs {
 public:
  ThreadDialogs() = default;
  ~ThreadDialogs() override {
    if (context_ != nullptr) {
      g_main_context_invoke(
          context_,
          [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
          },
          nullptr);
    }
    // Needed even when GTK failed to initialise: the thread has then ended by itself but is still
    // joinable, and destroying it unjoined would terminate the program.
    if (thread_.joinable()) thread_.join();
  }

  bool start() {
    std::unique_lock lock(mutex_);
    thread_ = std::thread([this] {
      const bool ok = gtk_init_check(nullptr, nullptr);
      {
        std::lock_guard inner(mutex_);
        started_ = true;
        ok_ = ok;
        context_ = ok ? g_main_context_default() : nullptr;
      }
      ready_.notify_all();
      if (ok) gtk_main();
    });
    // Waiting releases the mutex, which lets the new thread record its result; the flag covers
    // spurious wake-ups.
    ready_.wait(lock, [this] { return started_; });
    return ok_;
  }

  void show(const host::DialogRequest& request,
            std::function<void(host::DialogAnswer)> done) override {
    struct Call {
      host::DialogRequest request;
      std::function<void(host::DialogAnswer)> done;
    };
    // The request is copied because the caller's reference may be gone by the time the loop runs
    // the function.
    auto* call = new Call{request, std::move(done)};
    g_main_context_invoke(
        context_,
        [](gpointer data) -> gboolean {
          std::unique_ptr<Call> call(static_cast<Call*>(data));
          static GtkDialogs dialogs(nullptr);
          dialogs.show(call->request, std::move(call->done));
          return G_SOURCE_REMOVE;
        },
        call);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false;
  bool ok_ = false;
  GMainContext* context_ = nullptr;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<host::Dialogs> start_dialog_thread() {
  auto dialogs = std::make_unique<ThreadDialogs>();
  // On failure the destructor joins the finished thread before null is returned.
  if (!dialogs->start()) return nullptr;
  return dialogs;
}

}  // namespace quillo::shell
