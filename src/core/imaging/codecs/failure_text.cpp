/*
 * Appends a codec library's message, trimmed of outer whitespace, to a sentence in parentheses; a
 * blank message leaves the sentence alone.
 */
#include "imaging/codecs/failure_text.h"

namespace quillo::imaging::codec {

std::string library_failure(std::string_view library_text, std::string_view sentence) {
  constexpr std::string_view kSpace = " \t\r\n";
  const std::size_t first = library_text.find_first_not_of(kSpace);
  std::string text(sentence);
  if (first == std::string_view::npos) return text;
  const std::size_t last = library_text.find_last_not_of(kSpace);
  text += " (";
  // Both positions are inclusive, hence the + 1.
  text += library_text.substr(first, last - first + 1);
  text += ')';
  return text;
}

}  // namespace quillo::imaging::codec
