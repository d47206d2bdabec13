/*
 * ScopedEnv, TempFolder and FakeServer undo their effect in their destructors, so tests keep them
 * as locals or fixture members. A FakeServer is used in a fixed order: add routes, call start(),
 * then hand origin() to the code under test and read the request log. TestKey produces key and
 * signature text in minisign's format, which the update tests place in settings and manifests.
 */
#pragma once
// Loopback stand-ins for the maker's servers, a private data folder, and a
// minisign signer, shared by the service tests.
#include <httplib.h>
#include <sodium.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/test_env.h"

namespace quillo::service::testing {

// Points XDG_DATA_HOME (and the server overrides) somewhere private for the
// life of a test, putting the old values back afterwards.
class ScopedEnv {
 public:
  // The name is kept as a bare pointer, so it must outlive the object, as a literal does. The old
  // value is copied before the change, since getenv's result may not survive it.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::quillo::testing::set_env(name, value);
  }
  ~ScopedEnv() {
    // An empty old_ means the variable was not set at all, so it is removed again rather than left
    // as an empty string.
    if (old_)
      ::quillo::testing::set_env(name_, *old_);
    else
      ::quillo::testing::unset_env(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class TempFolder {
 public:
  TempFolder() {
    // The process id and a random number keep parallel test runs out of each other's folders.
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("quillo-service-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // With an error_code, a failed removal does not throw, which would end the program inside a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string read_text(const std::filesystem::path& path) {
  // Binary mode keeps CRLF as stored. A missing file reads as an empty string, so a caller cannot
  // tell it from an empty one.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the caller goes on. Old content is replaced.
  std::ofstream(path, std::ios::binary) << text;
}

// An httplib server on a free loopback port, run on its own thread, that
// remembers the path and query of every request it answered.
class FakeServer {
 public:
  FakeServer() {
    server_.set_logger([this](const httplib::Request& req, const httplib::Response&) {
      // The logger runs on the server's threads while the test thread reads the list, so requests_
      // is only touched under mutex_.
      std::lock_guard lock(mutex_);
      requests_.push_back({req.path, req.params});
      changed_.notify_all();
    });
  }
  ~FakeServer() {
    // listen_after_bind() returns only once the server stops, so joining first would hang. thread_
    // is not joinable if start() was never called.
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  httplib::Server& routes() { return server_; }

  void start() {
    // Binding before the thread starts settles port_ for origin(). The loop below then holds the
    // caller back until the server is running.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  struct Seen {
    std::string path;
    std::multimap<std::string, std::string> params;
  };

  // Waits until `count` requests for `path` have been logged, or gives up.
  std::vector<Seen> wait_for(const std::string& path, std::size_t count,
                             std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    // On timeout the matches so far are still returned, so callers have to check the size.
    changed_.wait_for(lock, limit, [&] { return matching(path).size() >= count; });
    return matching(path);
  }

  std::vector<Seen> seen(const std::string& path) {
    std::lock_guard lock(mutex_);
    return matching(path);
  }

 private:
  // Call with mutex_ held. The entries are copied, so the result stays valid after the lock is
  // released.
  std::vector<Seen> matching(const std::string& path) const {
    std::vector<Seen> out;
    for (const Seen& s : requests_) {
      if (s.path == path) out.push_back(s);
    }
    return out;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Seen> requests_;
};

inline std::string base64(const std::string& bytes) {
  // The encoded length counts a terminating NUL: 3 bytes need 4 characters plus 1, and the resize
  // below leaves 4.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// A throwaway signing key, made fresh by each test that needs one.
struct TestKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};

  static TestKey make() {
    // A result of 1 only means sodium was already initialised; a negative one is the failure.
    if (sodium_init() < 0) std::abort();
    TestKey k;
    crypto_sign_keypair(k.pk.data(), k.sk.data());
    randombytes_buf(k.id.data(), k.id.size());
    return k;
  }

  std::string public_key_file() const {
    std::string blob = "Ed";
    blob.append(reinterpret_cast<const char*>(id.data()), id.size());
    blob.append(reinterpret_cast<const char*>(pk.data()), pk.size());
    return "untrusted comment: minisign public key\n" + base64(blob) + "\n";
  }

  // A .minisig file for the data; `prehash` chooses "ED" over "Ed".
  std::string sign(const std::string& data, const std::string& trusted_comment,
                   bool prehash = true) const {
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    if (prehash) {
      // The prehashed form signs a 64-byte BLAKE2b digest of the data instead of the data itself.
      std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(),
                         reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                         0);
      crypto_sign_detached(sig.data(), nullptr, digest.data(), digest.size(), sk.data());
    } else {
      crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(data.data()),
                           data.size(), sk.data());
    }
    // The second signature covers the first one followed by the trusted comment, so changing the
    // comment alone breaks it.
    std::string global_input(reinterpret_cast<const char*>(sig.data()), sig.size());
    global_input += trusted_comment;
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(global_input.data()),
                         global_input.size(), sk.data());
    std::string blob = prehash ? "ED" : "Ed";
    blob.append(reinterpret_cast<const char*>(id.data()), id.size());
    blob.append(reinterpret_cast<const char*>(sig.data()), sig.size());
    return "untrusted comment: signature from test key\n" + base64(blob) +
           "\ntrusted comment: " + trusted_comment + "\n" +
           base64(std::string(reinterpret_cast<const char*>(global.data()), global.size())) + "\n";
  }
};

}  // namespace quillo::service::testing
