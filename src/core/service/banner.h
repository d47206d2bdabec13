#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "bridge/event_sink.h"

namespace quillo::service {

inline constexpr std::size_t kBannerListLimit = 262'144;

// The last part of a name or path, trimmed; empty unless 1-120 characters of
// ASCII letters, digits, ".", "_" and "-". Such a name needs no escaping in
// an address.
std::string banner_name(std::string_view image);

// Whole days since 1970-01-01 in UTC+9, the maker's calendar.
std::uint64_t banner_day(std::uint64_t unix_seconds);

// The banner list text, or the text of why it could not be had.
std::expected<std::string, std::string> banner_fetch();

enum class SeenOutcome { Refused, NoFolder, AlreadyToday, Sent };
// Records the banner in "banner-seen" and reports it, once per name a day.
SeenOutcome banner_seen(std::string_view image);

// The click-counter address, or empty when the name is refused.
std::string banner_click_url(std::string_view image);

bridge::Reply run_banner_fetch(const bridge::Args& args, bridge::EventSink& events);
bridge::Reply run_banner_seen(const bridge::Args& args, bridge::EventSink& events);
bridge::Reply run_banner_click_url(const bridge::Args& args, bridge::EventSink& events);

}  // namespace quillo::service
