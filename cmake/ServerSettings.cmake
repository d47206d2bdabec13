# The maker's servers and the update signing key. Hosts that run their own
# servers change these at configure time (-DQUILLO_UPDATE_BASE_URL=...).
set(QUILLO_UPDATE_BASE_URL "https://update.quillo.kr" CACHE STRING
    "Update server root: serves latest.json and /ping")
set(QUILLO_BANNER_ORIGIN "https://www.quillo.kr" CACHE STRING
    "Banner server origin: serves /quillo/banner/... and the report pages")
set(QUILLO_UPDATE_PUBKEY "" CACHE STRING
    "Minisign public key file, base64 of the whole file (152 characters)")
