#include "animation/name_collation.h"

#include <windows.h>

#include <vector>

#include "platform/wide_text_win.h"

namespace quillo::animation {

namespace {

constexpr DWORD kFlags = SORT_DIGITSASNUMBERS | LINGUISTIC_IGNORECASE | LINGUISTIC_IGNOREDIACRITIC;

// The system's collation puts Latin letters before Hangul; Korean order
// (and the page's collator) puts Hangul first, then Hanja, then the other
// scripts, after spaces, punctuation and digits. Names are cut into runs of
// one such group; runs of the same group are compared by the system.
enum Group { kPunctuation, kDigits, kHangul, kHanja, kLetters, kEnd };

bool in(wchar_t c, wchar_t low, wchar_t high) { return c >= low && c <= high; }

Group group_of(wchar_t c) {
  if (in(c, 0xAC00, 0xD7AF) || in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F) ||
      in(c, 0xA960, 0xA97F) || in(c, 0xD7B0, 0xD7FF)) {
    return kHangul;
  }
  if (in(c, 0x4E00, 0x9FFF) || in(c, 0x3400, 0x4DBF) || in(c, 0xF900, 0xFAFF)) return kHanja;
  WORD type = 0;
  GetStringTypeW(CT_CTYPE1, &c, 1, &type);
  if (type & C1_DIGIT) return kDigits;
  // Letters of other scripts, and the halves of characters beyond the
  // basic plane, sort as letters.
  if ((type & C1_ALPHA) || in(c, 0xD800, 0xDFFF)) return kLetters;
  return kPunctuation;
}

bool continues_run(wchar_t c) {
  WORD type = 0;
  GetStringTypeW(CT_CTYPE3, &c, 1, &type);
  return (type & C3_NONSPACING) != 0;  // an accent stays with its letter
}

struct Run {
  std::wstring_view text;
  Group group;
};

std::vector<Run> runs_of(std::wstring_view name) {
  std::vector<Run> runs;
  for (std::size_t i = 0; i < name.size();) {
    const Group group = group_of(name[i]);
    std::size_t end = i + 1;
    while (end < name.size() && (group_of(name[end]) == group || continues_run(name[end]))) ++end;
    runs.push_back({name.substr(i, end - i), group});
    i = end;
  }
  return runs;
}

int compare(std::wstring_view a, std::wstring_view b) {
  return CompareStringEx(L"ko-KR", kFlags, a.data(), static_cast<int>(a.size()), b.data(),
                         static_cast<int>(b.size()), nullptr, nullptr, 0);
}

// Whether `shorter` is how `longer` begins, to the collation's eyes.
bool begins(std::wstring_view longer, std::wstring_view shorter) {
  return shorter.size() < longer.size() && compare(shorter, longer.substr(0, shorter.size())) == CSTR_EQUAL;
}

Group group_after(const std::vector<Run>& runs, std::size_t i) {
  return i + 1 < runs.size() ? runs[i + 1].group : kEnd;
}

bool korean_less(std::wstring_view a, std::wstring_view b) {
  const std::vector<Run> ra = runs_of(a), rb = runs_of(b);
  for (std::size_t i = 0; i < ra.size() && i < rb.size(); ++i) {
    if (ra[i].group != rb[i].group) return ra[i].group < rb[i].group;
    const int order = compare(ra[i].text, rb[i].text);
    if (order == CSTR_EQUAL) continue;
    // "가a" against "가나": the first letters that differ are 'a' and
    // '나', so what follows the shorter run decides, not the runs' lengths.
    if (ra[i].group != kDigits) {
      if (begins(rb[i].text, ra[i].text)) return group_after(ra, i) < rb[i].group;
      if (begins(ra[i].text, rb[i].text)) return ra[i].group < group_after(rb, i);
    }
    return order == CSTR_LESS_THAN;
  }
  return ra.size() < rb.size();
}

}  // namespace

NameLess korean_name_order() {
  // A system without the Korean locale refuses every comparison; byte
  // order is then the best left.
  if (compare(L"a", L"b") == 0) return {};
  return [](std::string_view a, std::string_view b) {
    return korean_less(platform::to_wide(a), platform::to_wide(b));
  };
}

}  // namespace quillo::animation
