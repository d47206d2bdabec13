/*
 * Drives the open window through a fixed series of checks as a state machine on the GTK main loop.
 * step() acts on stage_, doing one piece of work or starting an asynchronous call whose callback
 * picks the next stage and either steps on at once or arms a short timer. Test commands go out as
 * ordinary script messages; the window recognises their replies with owns() and stores them in the
 * page through reply_script(), where a later script reads them back. finish() prints the totals
 * and destroys the window, after which exit_code() gives the verdict.
 */
#include "shell/smoke.h"

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

namespace quillo::shell {

namespace {

using bridge::Json;

// Both call scripts spell this id out, and owns() compares replies with it, so all three must
// change together.
constexpr const char* kSmokeId = "smoke-round-trip";
constexpr int kPollMs = 100;
constexpr int kMaxTries = 300;  // 30 s for each wait

// kWaitLoad has to stay first: stage_ is a plain int in the class and starts at 0.
enum Stage {
  kWaitLoad,
  kSize,
  kMount,
  kStyles,
  kFonts,
  kCall,
  kReply,
  kUpdateCall,
  kUpdateReply,
  kShot,
  kMinimum,
  kDone
};

constexpr const char* kMountedScript =
    "(() => { const root = document.getElementById('root');"
    " return !!root && root.childElementCount > 0; })()";

// Every linked style sheet arrived with a type WebKit accepts and parsed.
constexpr const char* kStylesScript =
    "(() => [...document.querySelectorAll('link[rel=stylesheet]')]"
    ".every(link => !!link.sheet && link.sheet.cssRules.length > 0))()";

// The page's own fonts (the Korean text depends on them) loaded. WebKit may
// report a face as failed for a moment while the document is still
// settling, so this waits for every face to say "loaded".
constexpr const char* kFontsScript =
    "(() => [...document.fonts].map(f => f.family + ' ' + f.status).join(', '))()";

// Clears the reply slot before posting. The update call uses the same slot and id, so an answer
// left over from one call would otherwise pass for the answer to the next.
constexpr const char* kCallScript =
    "(() => { window.__quilloSmokeReply = undefined;"
    " window.webkit.messageHandlers.quillo.postMessage(JSON.stringify("
    "{id: 'smoke-round-trip', cmd: 'image_info', args: {paths: []}})); return true; })()";

// The window's updater, asked through the page's own operation. The test run
// points the update server at a closed port, so the answer, which comes
// back from the background pool, is the check's failure text.
constexpr const char* kUpdateCallScript =
    "(() => { window.__quilloSmokeReply = undefined;"
    " window.webkit.messageHandlers.quillo.postMessage(JSON.stringify("
    "{id: 'smoke-round-trip', cmd: 'shell:update_check', args: {}})); return true; })()";
constexpr std::string_view kUpdateCheckFailed = "업데이트 정보를 받지 못했습니다: ";

// An empty string means that no answer has come yet. A stored reply is an object and serialises to
// at least "{}", so the two cannot be confused.
constexpr const char* kReplyScript =
    "(() => window.__quilloSmokeReply === undefined ? '' :"
    " JSON.stringify(window.__quilloSmokeReply))()";

// Compares the pixels with the top left one and stops at the first difference. The mask drops the
// top byte, which is alpha in ARGB32 and unused in RGB24, so 0xffffffff and 0x00ffffff count as
// the same colour. Other pixel formats and empty images give false.
bool has_several_colours(cairo_surface_t* surface) {
  cairo_surface_t* image = cairo_surface_map_to_image(surface, nullptr);
  bool several = false;
  if (cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32 ||
      cairo_image_surface_get_format(image) == CAIRO_FORMAT_RGB24) {
    // Cairo requires a flush before the pixel memory is read directly, so that pending drawing has
    // reached it.
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const auto pixel = [&](int x, int y) {
      return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xffffffu;
    };
    const std::uint32_t first = width > 0 && height > 0 ? pixel(0, 0) : 0;
    // The break below leaves only the inner loop; the test on `several` ends the outer one.
    for (int y = 0; y < height && !several; ++y) {
      for (int x = 0; x < width; ++x) {
        if (pixel(x, y) != first) {
          several = true;
          break;
        }
      }
    }
  }
  cairo_surface_unmap_image(surface, image);
  return several;
}

}  // namespace

Smoke::Smoke(GtkWindow* window, WebKitWebView* view, std::filesystem::path screenshot)
    : window_(window), view_(view), screenshot_(std::move(screenshot)) {}

bool Smoke::owns(const Json& id) const { return id.is_string() && id == kSmokeId; }

// Wraps success and failure in the same shape, so the checks can tell them apart: an empty list
// becomes {"ok": true, "value": []}, an error {"ok": false, "value": ...}.
std::string Smoke::reply_script(const bridge::Reply& reply) {
  const Json value =
      reply ? Json{{"ok", true}, {"value", *reply}} : Json{{"ok", false}, {"value", reply.error()}};
  return "window.__quilloSmokeReply = " + bridge::to_wire(value);
}

void Smoke::check(bool ok, const std::string& name, const std::string& detail) {
  (ok ? passed_ : failed_) += 1;
  std::printf("%s: %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), detail.empty() ? "" : " — ",
              detail.c_str());
  // Output to a pipe or file is buffered in blocks, and lines not yet flushed would be lost if the
  // process ended abruptly.
  std::fflush(stdout);
}

// Must be called before the load finishes: loaded_ is set only by this signal, so missing it would
// leave the first stage waiting until it times out.
void Smoke::start() {
  g_signal_connect(view_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) static_cast<Smoke*>(data)->loaded_ = true;
                   }),
                   this);
  poll_later();
}

// Fires once. The next timer is armed only after the current stage has its result, so a script
// slower than the interval never has a second one running beside it.
void Smoke::poll_later() {
  g_timeout_add(
      kPollMs,
      [](gpointer data) -> gboolean {
        static_cast<Smoke*>(data)->step();
        return G_SOURCE_REMOVE;
      },
      this);
}

// An empty reply leaves stage_ alone, so the same stage polls again. When the tries run out the
// run goes to the screenshot instead of `next`: without an image_info answer the update check is
// skipped.
void Smoke::take_reply(JSCValue* value, const char* what, int next, bool (*ok)(const Json&)) {
  gchar* text = value != nullptr ? jsc_value_to_string(value) : nullptr;
  const std::string reply = text != nullptr ? text : "";
  g_free(text);
  if (reply.empty()) {
    if (++tries_ >= kMaxTries) {
      check(false, what, "no reply reached the page");
      stage_ = kShot;
    }
  } else {
    // With exceptions off, bad text parses to a discarded value. That is not an object, so ok() is
    // not called on it.
    const Json answer = Json::parse(reply, nullptr, false);
    check(answer.is_object() && ok(answer), what, reply);
    stage_ = next;
    tries_ = 0;
  }
  poll_later();
}

// WebKit's callback gets a single pointer, so Call carries both the object and the continuation
// and is freed when the callback ends. `next` receives null when the script failed, and only
// borrows the value, which is released after it returns.
void Smoke::evaluate(const std::string& script, void (*next)(Smoke*, JSCValue*)) {
  struct Call {
    Smoke* smoke;
    void (*next)(Smoke*, JSCValue*);
  };
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error != nullptr) g_error_free(error);
        call->next(call->smoke, value);
        if (value != nullptr) g_object_unref(value);
      },
      new Call{this, next});
}

// Each path must arm a timer, start a call whose callback carries on, or finish. One that did none
// of these would leave the window open with the run stalled.
void Smoke::step() {
  const auto again = [this] { poll_later(); };
  // Returns false for the first 299 looks and ends the run on the 300th. After true the caller
  // must not poll again, since finish() has destroyed the window.
  const auto waited_too_long = [this](const char* name) {
    if (++tries_ < kMaxTries) return false;
    check(false, name, "timed out");
    finish();
    return true;
  };

  switch (stage_) {
    case kWaitLoad:
      if (loaded_) {
        stage_ = kSize;
        tries_ = 0;
      } else if (waited_too_long("page loads")) {
        return;
      }
      return again();
    case kSize: {
      int width = 0;
      int height = 0;
      gtk_window_get_size(window_, &width, &height);
      check(width == 1280 && height == 860, "window opens at 1280 x 860",
            std::to_string(width) + " x " + std::to_string(height));
      const char* title = gtk_window_get_title(window_);
      // For the reader of the log only; the title is not counted as a check.
      std::printf("title: %s\n", title != nullptr ? title : "");
      stage_ = kMount;
      tries_ = 0;
      return again();
    }
    case kMount:
      return evaluate(kMountedScript, [](Smoke* self, JSCValue* value) {
        if (value != nullptr && jsc_value_to_boolean(value)) {
          self->check(true, "page mounts from the embedded files");
          self->stage_ = kStyles;
          self->tries_ = 0;
        } else if (++self->tries_ >= kMaxTries) {
          self->check(false, "page mounts from the embedded files", "#root stayed empty");
          self->stage_ = kShot;
        }
        self->poll_later();
      });
    case kStyles:
      return evaluate(kStylesScript, [](Smoke* self, JSCValue* value) {
        self->check(value != nullptr && jsc_value_to_boolean(value),
                    "page style sheets load under the content security policy");
        self->stage_ = kFonts;
        self->step();
      });
    case kFonts:
      return evaluate(kFontsScript, [](Smoke* self, JSCValue* value) {
        gchar* text = value != nullptr ? jsc_value_to_string(value) : nullptr;
        const std::string fonts = text != nullptr ? text : "";
        g_free(text);
        // Searches for the unwanted states because "loaded" is also part of "unloaded": "A loaded,
        // B unloaded" must keep waiting.
        const bool all_loaded = fonts.find("error") == std::string::npos &&
                                fonts.find("loading") == std::string::npos &&
                                fonts.find("unloaded") == std::string::npos;
        if (!all_loaded && ++self->tries_ < kMaxTries) {
          self->poll_later();
          return;
        }
        // A failed script gives an empty list, which has no unwanted state in it, so the value is
        // tested too. On the last try the list goes into the output and names the faces that did
        // not load.
        self->check(value != nullptr && all_loaded, "page fonts load", fonts);
        self->stage_ = kCall;
        self->tries_ = 0;
        self->step();
      });
    case kCall:
      // The script's own result is ignored; a message that could not be posted shows up as a
      // missing reply in the next stage.
      return evaluate(kCallScript, [](Smoke* self, JSCValue*) {
        self->stage_ = kReply;
        self->tries_ = 0;
        self->step();
      });
    case kReply:
      return evaluate(kReplyScript, [](Smoke* self, JSCValue* value) {
        self->take_reply(value, "image_info round trip through the script-message bridge",
                         kUpdateCall, [](const Json& answer) {
                           // Until the command is in the table the core's own
                           // refusal is the round trip; once it is, an empty
                           // list must answer an empty list.
                           if (bridge::find_command("image_info") != nullptr) {
                             return answer.value("ok", false) && answer["value"] == Json::array();
                           }
                           // The default is true here and false above, so an answer without "ok"
                           // fails in both branches.
                           return !answer.value("ok", true) && answer["value"].is_string();
                         });
      });
    case kUpdateCall:
      return evaluate(kUpdateCallScript, [](Smoke* self, JSCValue*) {
        // tries_ is already 0, cleared by take_reply() on the way to this call.
        self->stage_ = kUpdateReply;
        self->step();
      });
    case kUpdateReply:
      return evaluate(kReplyScript, [](Smoke* self, JSCValue* value) {
        self->take_reply(
            value, "update check answers from the window's updater", kShot, [](const Json& answer) {
              // A refusal is the passing result. Only the fixed start of the text is compared, not
              // the cause that follows it.
              return !answer.value("ok", true) && answer["value"].is_string() &&
                     answer["value"].get<std::string>().starts_with(kUpdateCheckFailed);
            });
      });
    case kShot:
      webkit_web_view_get_snapshot(
          view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* self = static_cast<Smoke*>(data);
            GError* error = nullptr;
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            std::string detail = error != nullptr ? error->message : "";
            if (error != nullptr) g_error_free(error);
            bool ok = false;
            bool drawn = false;
            if (surface != nullptr) {
              std::error_code ignored;
              // An error here needs no handling of its own, as writing the PNG then fails and is
              // reported.
              std::filesystem::create_directories(self->screenshot_.parent_path(), ignored);
              ok = cairo_surface_write_to_png(surface, self->screenshot_.c_str()) ==
                   CAIRO_STATUS_SUCCESS;
              detail = self->screenshot_.string();
              drawn = has_several_colours(surface);
              cairo_surface_destroy(surface);
            }
            std::error_code size_error;
            const auto size = std::filesystem::file_size(self->screenshot_, size_error);
            // A file left by an earlier run would also have a size, so the write itself must have
            // succeeded as well.
            self->check(ok && !size_error && size > 0, "screenshot saved", detail);
            self->check(drawn, "screenshot shows a drawn page, not one flat colour");
            self->stage_ = kMinimum;
            self->tries_ = 0;
            gtk_window_resize(self->window_, 600, 400);
            // gtk_window_resize() only makes a request, and the new size settles through later
            // events, hence the pause before kMinimum reads it.
            g_timeout_add(
                500,
                [](gpointer d) -> gboolean {
                  static_cast<Smoke*>(d)->step();
                  return G_SOURCE_REMOVE;
                },
                self);
          },
          this);
      return;
    case kMinimum: {
      int width = 0;
      int height = 0;
      gtk_window_get_size(window_, &width, &height);
      // A window left at 600 x 400 fails; 1024 x 700 or larger passes.
      check(width >= 1024 && height >= 700, "window refuses to shrink below 1024 x 700",
            std::to_string(width) + " x " + std::to_string(height));
      stage_ = kDone;
      return finish();
    }
    default:
      return finish();
  }
}

// Call it last and arm nothing afterwards: destroying the window runs the handler in run_window()
// that detaches the mailbox and ends the main loop.
void Smoke::finish() {
  std::printf("%d passed, %d failed\n", passed_, failed_);
  std::fflush(stdout);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

}  // namespace quillo::shell
