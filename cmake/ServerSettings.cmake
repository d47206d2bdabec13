# The maker's servers and the update signing key. Hosts that run their own
# servers change these at configure time (-DQUILLO_UPDATE_BASE_URL=...).
set(QUILLO_UPDATE_BASE_URL "https://update.quillo.kr" CACHE STRING
    "Update server root: serves latest.json and /ping")
set(QUILLO_BANNER_ORIGIN "https://www.quillo.kr" CACHE STRING
    "Banner server origin: serves /quillo/banner/... and the report pages")
# Key id E901D893729CB5E1. A placeholder pair made for development: its secret
# half was discarded, so nothing signed for it can exist. Whoever publishes
# releases replaces it with the public half of their own key.
set(QUILLO_DEFAULT_UPDATE_PUBKEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRTkwMUQ4OTM3MjlDQjVFMQpSV1RodFp4eWs5Z0I2WjlOczYvVTQ1OTZxN3lNNmZVRCtRdHNCNUZYbExqKzNqc08rWGxrWUJWMwo=")
set(QUILLO_UPDATE_PUBKEY "${QUILLO_DEFAULT_UPDATE_PUBKEY}" CACHE STRING
    "Minisign public key file, base64 of the whole file (152 characters)")
# An empty key would refuse every update; build folders configured before
# the key existed pick up the default.
if(QUILLO_UPDATE_PUBKEY STREQUAL "")
  set(QUILLO_UPDATE_PUBKEY "${QUILLO_DEFAULT_UPDATE_PUBKEY}" CACHE STRING
      "Minisign public key file, base64 of the whole file (152 characters)" FORCE)
endif()
