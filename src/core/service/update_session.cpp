/*
 * Holds the release found by the last successful check until it is installed, and turns updater
 * results into JSON for the page. check must find a release before install can act on it. The
 * mutex guards the held release and the installing flag, but not the network work.
 */
#include "service/update_session.h"

namespace quillo::service {

namespace {

const std::string kNothingToInstall = "설치할 업데이트가 없습니다";
const std::string kAlreadyInstalling = "이미 업데이트를 내려받는 중입니다";

}  // namespace

UpdateSession::UpdateSession(UpdaterSettings settings) : settings_(std::move(settings)) {}

std::expected<bridge::Json, std::string> UpdateSession::check() {
  // Runs before the lock is taken, so a slow server does not block install.
  auto found = check_for_update(settings_);
  if (!found) return std::unexpected(found.error());
  // Nothing newer changes nothing: a release found before stays held, as
  // the page may still be offering it.
  if (!found->has_value()) return bridge::Json(nullptr);
  std::lock_guard lock(mutex_);
  const Release& release = **found;
  // The answer is built first because the release is moved from below.
  bridge::Json answer = {{"version", release.version},
                         {"currentVersion", release.current_version},
                         {"notes", release.notes},
                         {"date", release.pub_date}};
  // A download under way keeps the release it started with.
  if (!installing_) held_ = std::move(**found);
  return answer;
}

std::expected<bridge::Json, std::string> UpdateSession::install(bridge::EventSink& events) {
  Release release;
  {
    std::lock_guard lock(mutex_);
    if (installing_) return std::unexpected(kAlreadyInstalling);
    if (!held_) return std::unexpected(kNothingToInstall);
    // A copy, so the held release survives a failed download and can be tried again.
    release = *held_;
    // Set under the same lock as the test above, so two calls cannot both start.
    installing_ = true;
  }
  const auto done = download_and_install(settings_, release, [&](const DownloadEvent& e) {
    bridge::Json payload;
    switch (e.kind) {
      case DownloadEvent::Kind::Started:
        payload = {{"event", "Started"},
                   {"contentLength",
                    e.content_length ? bridge::Json(*e.content_length) : bridge::Json(nullptr)}};
        break;
      case DownloadEvent::Kind::Progress:
        payload = {{"event", "Progress"}, {"chunkLength", e.chunk_length}};
        break;
      case DownloadEvent::Kind::Finished:
        payload = {{"event", "Finished"}};
        break;
    }
    events.emit("update-progress", payload);
  });
  std::lock_guard lock(mutex_);
  // Cleared on failure as well, or every later install would be refused.
  installing_ = false;
  if (!done) return std::unexpected(done.error());
  held_.reset();
  return bridge::Json(nullptr);
}

UpdateSession& update_session() {
  // Created at first use and never deleted, so no destructor runs at exit while another thread may
  // still use it.
  static UpdateSession* session = new UpdateSession(default_updater_settings());
  return *session;
}

}  // namespace quillo::service
