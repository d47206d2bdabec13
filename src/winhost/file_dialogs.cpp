/*
 * Shows the system's file dialogs through COM and answers with UTF-8 paths. FileDialogs::show
 * starts a thread that sets up COM, lets run_dialog configure and show one dialog, takes COM down
 * and then passes on the answer. An empty list means nothing was chosen, while an error means that
 * COM or the dialog could not be started or shown.
 */
#include "winhost/file_dialogs.h"

#include <windows.h>
#include <shobjidl.h>

#include <thread>

#include "platform/paths.h"
#include "platform/wide_text_win.h"

namespace quillo::winhost {

namespace {

constexpr std::string_view kNoDialog = "대화 상자를 열 수 없습니다";

// Releases a COM pointer at the end of its scope, so early returns leak nothing. It must not be
// copied, as each copy would release the same reference.
template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p != nullptr) p->Release();
  }
};

std::string item_path(IShellItem* item) {
  PWSTR name = nullptr;
  std::string path;
  // An item with no file system path fails here and gives an empty string, which callers leave
  // out.
  if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &name))) path = platform::to_utf8(name);
  CoTaskMemFree(name);
  return path;
}

void set_filters(IFileDialog* dialog, const std::vector<host::FileFilter>& filters) {
  std::vector<std::wstring> names, patterns;
  for (const host::FileFilter& filter : filters) {
    std::wstring pattern;
    for (const std::string& extension : filter.extensions) {
      if (!pattern.empty()) pattern += L';';
      // The extensions png and jpg give "*.png;*.jpg"; a filter with none matches all files.
      pattern += L"*." + platform::to_wide(extension);
    }
    names.push_back(platform::to_wide(filter.name));
    patterns.push_back(pattern.empty() ? L"*.*" : pattern);
  }
  // The specs only point into names and patterns, so they are built once both vectors have stopped
  // growing.
  std::vector<COMDLG_FILTERSPEC> specs;
  for (std::size_t i = 0; i < names.size(); ++i) specs.push_back({names[i].c_str(), patterns[i].c_str()});
  if (!specs.empty()) dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
}

// A default path names a folder to start in, or for saving a file name
// (with the folder it sits in, when it has one).
void set_default_path(IFileDialog* dialog, const host::DialogRequest& request) {
  if (request.default_path.empty()) return;
  const std::filesystem::path path = platform::path_from_utf8(request.default_path);
  std::filesystem::path folder = path;
  // Saving to C:\x\a.gif suggests a.gif in C:\x; a bare a.gif has no parent, so just the name is
  // set.
  if (request.kind == host::DialogKind::SaveFile) {
    dialog->SetFileName(path.filename().c_str());
    folder = path.parent_path();
  }
  if (folder.empty() || !folder.is_absolute()) return;
  IShellItem* item = nullptr;
  // A folder that cannot be resolved is passed over, and the dialog picks its own starting place.
  if (SUCCEEDED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_PPV_ARGS(&item)))) {
    dialog->SetFolder(item);
    item->Release();
  }
}

// Blocks until the dialog is closed, and needs COM already set up on the calling thread.
host::DialogAnswer run_dialog(const host::DialogRequest& request) {
  const bool saving = request.kind == host::DialogKind::SaveFile;
  Released<IFileDialog> dialog;
  // Asked for as the open or save interface, which the results are read
  // through, and kept as the common one.
  void* made_dialog = nullptr;
  const HRESULT made =
      saving ? CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileSaveDialog, &made_dialog)
             : CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, &made_dialog);
  if (FAILED(made)) return std::unexpected(std::string(kNoDialog));
  // A void pointer may only be cast back to the interface it was asked for as; from there the step
  // to the common base is sound.
  dialog.p = saving ? static_cast<IFileDialog*>(static_cast<IFileSaveDialog*>(made_dialog))
                    : static_cast<IFileDialog*>(static_cast<IFileOpenDialog*>(made_dialog));
  FILEOPENDIALOGOPTIONS options = 0;
  // Read first so that the dialog's default options are kept and the flags below only add to them.
  dialog.p->GetOptions(&options);
  // Limits choices to items with real paths, and keeps browsing from changing the process's
  // current folder.
  options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
  if (request.kind == host::DialogKind::PickFolder) options |= FOS_PICKFOLDERS;
  if (request.kind == host::DialogKind::OpenFiles && request.multiple) options |= FOS_ALLOWMULTISELECT;
  if (saving) options |= FOS_OVERWRITEPROMPT;
  dialog.p->SetOptions(options);
  if (!request.title.empty()) dialog.p->SetTitle(platform::to_wide(request.title).c_str());
  if (request.kind != host::DialogKind::PickFolder) set_filters(dialog.p, request.filters);
  set_default_path(dialog.p, request);

  const HRESULT shown = dialog.p->Show(nullptr);
  // Cancelling is an ordinary answer, not an error.
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::vector<std::string>{};
  if (FAILED(shown)) return std::unexpected(std::string(kNoDialog));

  std::vector<std::string> paths;
  // Read as an array even for a single file, since GetResult does not work on a dialog that allows
  // several.
  if (request.kind == host::DialogKind::OpenFiles) {
    Released<IShellItemArray> items;
    if (FAILED(static_cast<IFileOpenDialog*>(dialog.p)->GetResults(&items.p))) return paths;
    DWORD count = 0;
    items.p->GetCount(&count);
    for (DWORD i = 0; i < count; ++i) {
      Released<IShellItem> item;
      if (SUCCEEDED(items.p->GetItemAt(i, &item.p))) {
        if (std::string path = item_path(item.p); !path.empty()) paths.push_back(path);
      }
    }
    return paths;
  }
  // Folder and save dialogs have exactly one result.
  Released<IShellItem> item;
  if (SUCCEEDED(dialog.p->GetResult(&item.p))) {
    if (std::string path = item_path(item.p); !path.empty()) paths.push_back(path);
  }
  return paths;
}

}  // namespace

void FileDialogs::show(const host::DialogRequest& request,
                       std::function<void(host::DialogAnswer)> done) {
  // The request is copied and the callback moved in, because the detached thread outlives this
  // call. The callback runs on that thread, not the caller's.
  std::thread([request, done = std::move(done)] {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    host::DialogAnswer answer =
        SUCCEEDED(com) ? run_dialog(request) : std::unexpected(std::string(kNoDialog));
    // Only a successful start is balanced. By now run_dialog has returned and released its
    // interfaces, which must happen before COM goes.
    if (SUCCEEDED(com)) CoUninitialize();
    done(std::move(answer));
  }).detach();
}

}  // namespace quillo::winhost
