/*
 * Works in two passes over the jobs. The first gives each photo and channel its name under the
 * scheme and gathers the lower-cased forms of them all in one set. The second walks the same list
 * in order and numbers each job whose name an earlier one holds. The set has to be complete before
 * numbering starts, so that a number never lands on a name a later job asks for.
 */
#include "thumbs/output_plan.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "thumbs/naming.h"

namespace quillo::thumbs {

namespace {

std::string same_name_key(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

}  // namespace

std::vector<PlannedOutput> plan_outputs(const std::vector<std::string>& item_paths,
                                        const std::vector<ChannelSpec>& channels,
                                        const std::string& naming) {
  std::vector<PlannedOutput> plan;
  plan.reserve(item_paths.size() * channels.size());
  std::unordered_set<std::string> wanted;
  for (const std::string& path : item_paths) {
    const std::string stem = stem_of(path);
    for (const ChannelSpec& channel : channels) {
      plan.push_back({output_base(channel, stem, naming)});
      wanted.insert(same_name_key(plan.back().base));
    }
  }
  // Per name, the number the next job that wants it tries first, so a
  // long run of one name is numbered in one pass.
  std::unordered_map<std::string, std::uint64_t> next_number;
  for (PlannedOutput& output : plan) {
    const auto [next, first] = next_number.try_emplace(same_name_key(output.base), 2);
    if (first) continue;
    for (std::uint64_t& n = next->second;; ++n) {
      std::string candidate = output.base + " (" + std::to_string(n) + ")";
      // With the names "a", "a" and "a (2)", the second job finds 2 wanted by the third and
      // becomes "a (3)". The insert also reserves the name. The break leaves n at the number just
      // used, so the next "a" fails once on 3 and goes on to 4.
      if (!wanted.insert(same_name_key(candidate)).second) continue;
      output.base = std::move(candidate);
      output.renamed = true;
      break;
    }
  }
  return plan;
}

}  // namespace quillo::thumbs
