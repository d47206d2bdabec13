/*
 * Carries JavaScript from whichever thread produced it to the web view, which is used on the GTK
 * thread. post() queues a script under the mutex and arranges a drain on the default main context;
 * drain() takes the whole queue and evaluates it in order. WindowEvents turns bridge events into
 * such scripts. A script posted while no view is attached is dropped.
 */
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "bridge/event_sink.h"
#include "bridge/json.h"

namespace quillo::shell {

// Scripts for the page, run on the GTK thread in the order posted from any
// thread.
class PageMailbox {
 public:
  void attach(WebKitWebView* view) {
    std::lock_guard lock(mutex_);
    view_ = view;
  }
  void detach() {
    std::lock_guard lock(mutex_);
    view_ = nullptr;
    scripts_.clear();
  }

  void post(std::string script) {
    bool schedule = false;
    {
      std::lock_guard lock(mutex_);
      if (view_ == nullptr) return;
      scripts_.push_back(std::move(script));
      // One pending drain serves all scripts queued before it runs: three quick posts lead to one
      // drain.
      schedule = !scheduled_;
      scheduled_ = true;
    }
    // Called without the lock, because g_main_context_invoke() may run drain() at once on the GTK
    // thread, and drain() locks the same mutex.
    if (schedule) g_main_context_invoke(nullptr, &PageMailbox::drain, this);
  }

 private:
  static gboolean drain(gpointer data) {
    auto* self = static_cast<PageMailbox*>(data);
    std::deque<std::string> scripts;
    WebKitWebView* view;
    {
      std::lock_guard lock(self->mutex_);
      scripts.swap(self->scripts_);
      self->scheduled_ = false;
      view = self->view_;
    }
    if (view == nullptr) return G_SOURCE_REMOVE;
    for (const std::string& script : scripts) {
      webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    }
    return G_SOURCE_REMOVE;
  }

  std::mutex mutex_;
  WebKitWebView* view_ = nullptr;
  std::deque<std::string> scripts_;
  bool scheduled_ = false;
};

class WindowEvents final : public bridge::EventSink {
 public:
  explicit WindowEvents(PageMailbox& mailbox) : mailbox_(mailbox) {}
  bool emit(std::string_view event, const bridge::Json& payload) override {
    mailbox_.post("window.__quillo && window.__quillo.event(" +
                  bridge::to_wire(bridge::Json(event)) + ", " + bridge::to_wire(payload) + ")");
    return true;
  }

 private:
  PageMailbox& mailbox_;
};

}  // namespace quillo::shell
