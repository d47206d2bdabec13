#pragma once
#include <string>
#include <vector>

#include "thumbs/export_request.h"

namespace quillo::thumbs {

// Where one job writes, relative to the output folder, without its
// extension (that is known only once the photo is read). "/" between parts.
struct PlannedOutput {
  std::string base;
  bool renamed = false;  // moved off a name an earlier job holds
};

// Every job's output, decided before any job runs, so no two jobs of one
// export write the same file. Jobs are taken photo by photo and, within a
// photo, channel by channel; the first to want a name keeps it and each
// later one gets " (2)", " (3)" ... before its extension, skipping names
// any job wants. Names count as the same without regard to their
// extension (a photo's extension depends on what the file holds) nor to
// the case of Latin letters (Windows folders, and any folder the seller
// copies the outputs to, hold only one of such names). Indexed
// item * channels + channel.
std::vector<PlannedOutput> plan_outputs(const std::vector<std::string>& item_paths,
                                        const std::vector<ChannelSpec>& channels,
                                        const std::string& naming);

}  // namespace quillo::thumbs
