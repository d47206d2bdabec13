#include "imaging/codecs.h"

namespace quillo::imaging::codec {

// Built without libheif: the photo is recognised, so the seller is told what
// to do with it instead of reading that the file is damaged.
DecodedWithProfile decode_heif(std::span<const std::uint8_t>) {
  return std::unexpected(
      std::string("이 판에서는 HEIC·AVIF 사진을 열 수 없습니다. JPEG나 PNG로 저장한 뒤 다시 넣어 주세요"));
}

}  // namespace quillo::imaging::codec
