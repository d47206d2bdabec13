#pragma once
#include <microhttpd.h>

#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/event_sink.h"
#include "bridge/json.h"
#include "serve/parking.h"

namespace quillo::serve {

// A page opens one event stream per tab.
constexpr std::size_t kMaxEventStreams = 8;
// A browser tab that stops reading its event stream is cut off rather than
// have its backlog grow without bound.
constexpr std::size_t kEventBacklog = 4u << 20;

// Each open event stream has its own backlog, so one slow browser tab never
// reorders or drops another's events.
class EventHub final : public bridge::EventSink {
 public:
  struct Subscriber {
    Parking::Spot spot;
    std::string backlog;
    bool cut_off = false;
  };

  explicit EventHub(std::shared_ptr<Parking> parking) : parking_(std::move(parking)) {}

  bool emit(std::string_view event, const bridge::Json& payload) override {
    publish("event: " + std::string(event) + "\ndata: " + bridge::to_wire(payload) + "\n\n");
    return true;
  }

  void publish(const std::string& message) {
    auto lock = parking_->lock();
    for (Subscriber& subscriber : subscribers_) {
      if (subscriber.backlog.size() + message.size() > kEventBacklog) {
        subscriber.cut_off = true;
      } else {
        subscriber.backlog += message;
      }
      parking_->wake(subscriber.spot);
    }
  }

  // Null when every stream is taken.
  Subscriber* subscribe(MHD_Connection* connection) {
    auto lock = parking_->lock();
    if (subscribers_.size() >= kMaxEventStreams) return nullptr;
    subscribers_.emplace_back();
    Subscriber& subscriber = subscribers_.back();
    subscriber.spot.connection = connection;
    // Lets the browser see the stream as open before any event.
    subscriber.backlog = ": open\n\n";
    return &subscriber;
  }

  void unsubscribe(Subscriber* subscriber) {
    auto lock = parking_->lock();
    parking_->arrived(subscriber->spot);
    subscribers_.remove_if([&](const Subscriber& s) { return &s == subscriber; });
  }

  // The content reader of one stream, on the daemon's thread.
  ssize_t read(Subscriber& subscriber, char* buffer, std::size_t max) {
    auto lock = parking_->lock();
    parking_->arrived(subscriber.spot);
    if (subscriber.cut_off) return MHD_CONTENT_READER_END_WITH_ERROR;
    if (!subscriber.backlog.empty()) {
      const std::size_t n = std::min(max, subscriber.backlog.size());
      std::memcpy(buffer, subscriber.backlog.data(), n);
      subscriber.backlog.erase(0, n);
      return static_cast<ssize_t>(n);
    }
    if (!parking_->park(subscriber.spot)) return MHD_CONTENT_READER_END_OF_STREAM;
    return 0;
  }

 private:
  std::shared_ptr<Parking> parking_;
  std::list<Subscriber> subscribers_;
};

}  // namespace quillo::serve
