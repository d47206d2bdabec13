#pragma once
#include "host/shell_ops.h"

namespace quillo::winhost {

// The system's open, folder and save dialogs. Each runs on a thread of its
// own (a COM single-threaded apartment), so the caller never waits.
class FileDialogs final : public host::Dialogs {
 public:
  void show(const host::DialogRequest& request,
            std::function<void(host::DialogAnswer)> done) override;
};

}  // namespace quillo::winhost
