#pragma once
#include <gtk/gtk.h>

#include "host/shell_ops.h"

namespace quillo::shell {

// GtkFileChooserNative dialogs. show() must be called on the GTK thread;
// the answer comes back there once the user has chosen.
class GtkDialogs final : public host::Dialogs {
 public:
  explicit GtkDialogs(GtkWindow* parent) : parent_(parent) {}
  void show(const host::DialogRequest& request,
            std::function<void(host::DialogAnswer)> done) override;

 private:
  GtkWindow* parent_;
};

}  // namespace quillo::shell
