#pragma once
#include <string>

namespace quillo::service {

// The maker's servers. Build settings, overridable at run time through
// QUILLO_UPDATE_URL and QUILLO_BANNER_ORIGIN for self-hosted servers and
// test doubles. No trailing slash.
std::string update_base_url();
std::string banner_origin();

}  // namespace quillo::service
