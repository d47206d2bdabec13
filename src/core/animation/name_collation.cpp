#include "animation/name_collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <memory>

namespace quillo::animation {

// Primary strength drops case and accents; numeric collation reads digit runs
// as numbers. This is the collator the page's Intl.Collator("ko") is built on.
NameLess korean_name_order() {
  UErrorCode status = U_ZERO_ERROR;
  std::shared_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("ko"), status));
  if (U_FAILURE(status) || !collator) return {};
  collator->setStrength(icu::Collator::PRIMARY);
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  if (U_FAILURE(status)) return {};
  return [collator](std::string_view a, std::string_view b) {
    UErrorCode compare_status = U_ZERO_ERROR;
    const UCollationResult r = collator->compareUTF8(
        icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
        icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), compare_status);
    return U_SUCCESS(compare_status) && r == UCOL_LESS;
  };
}

}  // namespace quillo::animation
