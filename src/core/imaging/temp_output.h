#pragma once
// Files are written under a private name beside their final place and
// moved there only once whole, so nobody ever sees half a file and a
// failed write leaves the old file as it was.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/paths.h"

namespace quillo::imaging {

class TempOutput {
 public:
  // Creates the private file, new and empty, without following links, and
  // the folder if it is missing. The error is the user's Korean sentence.
  static std::expected<TempOutput, std::string> create(const std::filesystem::path& final_path);
  // The same, already holding `content` flushed to the disk and readable by
  // this user only: for small files kept between starts, which must survive
  // a power cut whole once placed.
  static std::expected<TempOutput, std::string> create_kept(const std::filesystem::path& final_path,
                                                            std::string_view content);
  TempOutput(TempOutput&& other) noexcept;
  TempOutput& operator=(TempOutput&&) = delete;
  TempOutput(const TempOutput&) = delete;
  ~TempOutput();  // removes the private file unless it was placed

  const std::filesystem::path& path() const { return temp_; }

  // Moves the file into place, replacing what is there.
  std::expected<void, std::string> place();
  // Moves it into place unless a file is already there; that one is kept,
  // since a file made by someone else must never be replaced.
  std::expected<void, std::string> place_if_absent();

 private:
  TempOutput(std::filesystem::path final_path, std::filesystem::path temp);
  static std::expected<TempOutput, std::string> create_holding(
      const std::filesystem::path& final_path, std::string_view content, bool owner_only,
      platform::Durability durability);
  std::filesystem::path final_;
  std::filesystem::path temp_;
  bool done_ = false;
};

// Removes the private files that writers in this folder left when their
// process was killed. Those of a process still running are left alone.
void remove_dead_leftovers(const std::filesystem::path& folder);

}  // namespace quillo::imaging
