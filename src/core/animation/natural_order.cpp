#include "animation/natural_order.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace quillo::animation {

namespace {

std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Primary strength drops case and accents; numeric collation reads digit runs
// as numbers. This is the collator the page's Intl.Collator("ko") is built on.
std::unique_ptr<icu::Collator> korean_collator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("ko"), status));
  if (U_FAILURE(status) || !collator) return nullptr;
  collator->setStrength(icu::Collator::PRIMARY);
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  if (U_FAILURE(status)) return nullptr;
  return collator;
}

}  // namespace

std::vector<std::string> natural_sort_by_name(std::vector<std::string> paths) {
  const std::unique_ptr<icu::Collator> collator = korean_collator();
  if (!collator) {
    // Without collation data the byte order of the names is the best left.
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
      return base_name(a) < base_name(b);
    });
    return paths;
  }
  std::stable_sort(paths.begin(), paths.end(), [&](const std::string& a, const std::string& b) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string_view na = base_name(a), nb = base_name(b);
    const UCollationResult r = collator->compareUTF8(
        icu::StringPiece(na.data(), static_cast<std::int32_t>(na.size())),
        icu::StringPiece(nb.data(), static_cast<std::int32_t>(nb.size())), status);
    return U_SUCCESS(status) && r == UCOL_LESS;
  });
  return paths;
}

}  // namespace quillo::animation
