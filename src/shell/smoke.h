#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/command_table.h"

namespace quillo::shell {

// The window's self-check for test runs: the window opens at its size and
// keeps its minimum, the embedded page mounts, one command makes the round
// trip page → script message → core → page, the updater answers a check,
// and a screenshot is saved.
// Prints one line per check and "N passed, N failed", then closes.
class Smoke {
 public:
  Smoke(GtkWindow* window, WebKitWebView* view, std::filesystem::path screenshot);

  void start();
  int exit_code() const { return failed_ == 0 && passed_ > 0 ? 0 : 1; }

  // The smoke run's own call is answered to it, not to the page's bridge.
  bool owns(const bridge::Json& id) const;
  static std::string reply_script(const bridge::Reply& reply);

 private:
  void check(bool ok, const std::string& name, const std::string& detail = {});
  void step();
  void poll_later();  // step again after a short wait
  void evaluate(const std::string& script, void (*next)(Smoke*, JSCValue*));
  // The page's answer to the last call, polled until it arrives or the tries
  // run out; `ok` judges it and the run goes on at `next`.
  void take_reply(JSCValue* value, const char* what, int next, bool (*ok)(const bridge::Json&));
  void finish();

  GtkWindow* window_;
  WebKitWebView* view_;
  std::filesystem::path screenshot_;
  int passed_ = 0;
  int failed_ = 0;
  int stage_ = 0;
  int tries_ = 0;
  bool loaded_ = false;
};

}  // namespace quillo::shell
