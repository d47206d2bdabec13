#pragma once
#include <string>

namespace quillo::service {

// The maker's servers. Build settings, overridable at run time through
// QUILLO_UPDATE_URL and QUILLO_BANNER_ORIGIN for self-hosted servers and
// test doubles. No trailing slash.
std::string update_base_url();
std::string banner_origin();

// The minisign public key updates must be signed with (base64 of the whole
// key file). Build setting, overridable through QUILLO_UPDATE_PUBKEY so a
// self-hosted update server, or a test, can sign its own releases.
std::string update_public_key();

}  // namespace quillo::service
