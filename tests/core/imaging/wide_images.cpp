/*
 * Builds test files with wide or unusual colour: HEIF and AVIF, 8- and 16-bit TIFF, ICC profiles,
 * and JPEG, PNG and WebP files with a profile inserted. HEIF data comes from the local encoders,
 * or from a fixture folder when those are absent; a hash of the inputs ties a request to its file,
 * and a run with encoders fills the folder. TIFF files pass through a scratch file that is read
 * back and deleted. The lcms helpers also compute the sRGB colour expected for a given profile and
 * pixel.
 */
#include "wide_images.h"

#include <lcms2.h>
#include <libdeflate.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/mux.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

// The HEVC encoder that makes the fixtures keeps a few small global blocks
// until the process ends; the leak checker is told so, not silenced.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace quillo::imaging::testing {

namespace {

void check(const heif_error& error, const char* what) {
  if (error.code != heif_error_Ok) throw std::runtime_error(std::string(what) + ": " + error.message);
}

// Called back by heif_context_write, where user_data is the Bytes to fill. It appends, so it works
// however many pieces the library delivers.
heif_error write_to_bytes(heif_context*, const void* data, size_t size, void* user_data) {
  auto* out = static_cast<Bytes*>(user_data);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Takes ownership of the profile and closes it. The version is set first because it belongs to the
// saved data; the first save call, with a null buffer, only reports the size to allocate.
Bytes save_profile(cmsHPROFILE profile, double version) {
  cmsSetProfileVersion(profile, version);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

std::uint32_t pack(const std::uint8_t rgb[3]) {
  return (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
}

void put_be32(Bytes& out, std::uint32_t v) {
  // shift has to be signed: the loop ends when it drops from 0 to -8.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

namespace {

// Both are required even though one picture needs just one, so encode_heif either encodes
// everything itself or reads everything from fixtures.
bool have_heif_encoders() {
  return heif_have_encoder_for_format(heif_compression_HEVC) &&
         heif_have_encoder_for_format(heif_compression_AV1);
}

std::filesystem::path heif_fixture_folder() {
  const char* folder = std::getenv("QUILLO_HEIF_FIXTURES");
  // Unset and empty are treated alike: an empty path, which callers take as no fixture folder.
  return folder && *folder ? std::filesystem::path(folder) : std::filesystem::path();
}

// FNV-1a over everything that decides the file, the same on every system.
std::string heif_fixture_name(const Picture& picture, const HeifSpec& spec) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&hash](const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Unsigned arithmetic wraps modulo 2^64, which the hash depends on.
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  };
  // Widened to one integer type, so the array has no padding bytes of undefined content to upset
  // the hash. The two sizes tell where the variable-length data mixed in below begins and ends.
  const std::uint32_t fields[] = {picture.width,
                                  picture.height,
                                  picture.channels,
                                  static_cast<std::uint32_t>(picture.sample),
                                  static_cast<std::uint32_t>(spec.coding),
                                  static_cast<std::uint32_t>(spec.orientation),
                                  spec.p3_primaries,
                                  spec.lossless,
                                  static_cast<std::uint32_t>(spec.exif_tiff.size()),
                                  static_cast<std::uint32_t>(spec.icc.size())};
  mix(fields, sizeof fields);
  mix(picture.data.data(), picture.data.size());
  mix(spec.exif_tiff.data(), spec.exif_tiff.size());
  // A profile is named by the layout of its tags, not their values: the
  // same profile made by the other system's colour library differs in the
  // last bits of its numbers (and its header carries the time it was made).
  // Two profiles of one layout on one picture, coded alike, would share a file.
  if (spec.icc.size() >= 132) {
    const std::size_t tags = (std::size_t{spec.icc[128]} << 24) | (std::size_t{spec.icc[129]} << 16) |
                             (std::size_t{spec.icc[130]} << 8) | spec.icc[131];
    // Each tag entry takes 12 bytes of signature, offset and size, so a profile with 9 tags mixes
    // in 4 + 108 = 112 bytes. The minimum keeps an overstated count inside the buffer.
    mix(spec.icc.data() + 128, std::min(spec.icc.size() - 128, 4 + 12 * tags));
  }
  char name[32];
  // 16 hex digits and ".heif" make 21 characters plus the NUL, well within 32.
  std::snprintf(name, sizeof name, "%016llx.heif", static_cast<unsigned long long>(hash));
  return name;
}

// Declared ahead because encode_heif calls it, while the body comes later in another unnamed
// namespace block.
Bytes encode_heif_here(const Picture& picture, const HeifSpec& spec);

}  // namespace

// A filled fixture folder is enough for true, yet it does not promise a particular picture;
// encode_heif throws if that one is missing. The is_directory test must precede is_empty, which
// throws on a path that does not exist.
bool can_make_heif() {
  const auto folder = heif_fixture_folder();
  return have_heif_encoders() ||
         (!folder.empty() && std::filesystem::is_directory(folder) &&
          !std::filesystem::is_empty(folder));
}

Bytes encode_heif(const Picture& picture, const HeifSpec& spec) {
  const auto folder = heif_fixture_folder();
  const auto name = heif_fixture_name(picture, spec);
  // Without both encoders the stored file is the only source. A miss is reported by full path, so
  // the fixture to be made can be told from the message.
  if (!have_heif_encoders()) {
    std::ifstream in(folder / name, std::ios::binary);
    if (!in) throw std::runtime_error("no HEIF fixture " + (folder / name).string());
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  Bytes bytes = encode_heif_here(picture, spec);
  if (!folder.empty()) {
    // Written whole under a temporary name first: test processes run side by side.
    std::filesystem::create_directories(folder);
    // The process id gives each writer its own temporary file, and being in the same folder lets
    // the rename put the complete file in place in one step.
    const auto temp = folder / (name + "." + std::to_string(getpid()));
    // The unnamed stream is closed at the end of this statement, so the data is flushed before the
    // rename.
    std::ofstream(temp, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::filesystem::rename(temp, folder / name);
  }
  return bytes;
}

namespace {

Bytes encode_heif_here(const Picture& picture, const HeifSpec& spec) {
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  check(heif_context_get_encoder_for_format(
            ctx, spec.coding == HeifCoding::Hevc ? heif_compression_HEVC : heif_compression_AV1,
            &encoder),
        "encoder");
  if (spec.lossless) {
    heif_encoder_set_lossless(encoder, 1);
  } else {
    heif_encoder_set_lossy_quality(encoder, 95);
  }
  const bool deep = picture.sample == SampleType::U16;
  // Depth is tested before channels, so a 16-bit picture is laid out as RGB and must have three
  // channels.
  const heif_chroma chroma = deep                      ? heif_chroma_interleaved_RRGGBB_LE
                             : picture.channels == 4 ? heif_chroma_interleaved_RGBA
                                                     : heif_chroma_interleaved_RGB;
  heif_image* image = nullptr;
  const int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
  check(heif_image_create(w, h, heif_colorspace_RGB, chroma, &image), "image");
  // Deep pictures are declared as 10-bit, and their samples are copied below without scaling, so
  // the 16-bit values should already lie between 0 and 1023.
  check(heif_image_add_plane(image, heif_channel_interleaved, w, h, deep ? 10 : 8), "plane");
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < h; ++y) {
    // Copied row by row because the plane's stride is chosen by the library and may be longer than
    // a picture row.
    std::memcpy(plane + static_cast<std::size_t>(y) * stride,
                picture.data.data() + static_cast<std::size_t>(y) * picture.row_bytes(),
                picture.row_bytes());
  }
  if (!spec.icc.empty()) {
    check(heif_image_set_raw_color_profile(image, "prof", spec.icc.data(), spec.icc.size()),
          "profile");
  }
  if (spec.p3_primaries) {
    // The encoder's defaults, but for the primaries.
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    heif_nclx_color_profile_set_color_primaries(nclx, heif_color_primaries_SMPTE_EG_432_1);
    heif_nclx_color_profile_set_transfer_characteristics(nclx,
                                                         heif_transfer_characteristic_IEC_61966_2_1);
    heif_nclx_color_profile_set_matrix_coefficients(nclx, heif_matrix_coefficients_ITU_R_BT_601_6);
    nclx->full_range_flag = 1;
    check(heif_image_set_nclx_color_profile(image, nclx), "colour parameters");
    heif_nclx_color_profile_free(nclx);
  }
  heif_encoding_options* options = heif_encoding_options_alloc();
  // The orientation is handed to the encoder as an instruction; the pixels copied above are not
  // turned here.
  options->image_orientation = static_cast<heif_orientation>(spec.orientation);
  heif_image_handle* handle = nullptr;
  check(heif_context_encode_image(ctx, image, encoder, options, &handle), "encode");
  // EXIF is attached to an encoded image, so this has to wait for the handle returned by the
  // encode call and come before the context is written.
  if (!spec.exif_tiff.empty()) {
    check(heif_context_add_exif_metadata(ctx, handle, spec.exif_tiff.data(),
                                         static_cast<int>(spec.exif_tiff.size())),
          "exif");
  }
  Bytes out;
  // The 1 is the version of the writer interface, followed by the callback. The context passes
  // &out on to it as user data.
  heif_writer writer{1, write_to_bytes};
  check(heif_context_write(ctx, &writer, &out), "write");
  heif_image_handle_release(handle);
  heif_encoding_options_free(options);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(ctx);
  return out;
}

}  // namespace

namespace {

std::filesystem::path scratch_tiff() {
  static std::atomic<int> serial{0};
  // Process id and counter together keep names apart, both between test processes and between
  // calls in one process.
  return std::filesystem::temp_directory_path() /
         ("quillo-tiff-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
}

// Hands over a scratch file's content and deletes the file, so the path is of no use afterwards.
Bytes take_file(const std::filesystem::path& path) {
  Bytes bytes;
  {
    // Closed before the removal: Windows will not remove an open file.
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(path);
  return bytes;
}

}  // namespace

Bytes tiff_claiming(std::uint32_t w, std::uint32_t h) {
  const auto path = scratch_tiff();
  TIFF* tiff = TIFFOpen(path.string().c_str(), "w");
  if (tiff == nullptr) throw std::runtime_error("cannot write TIFF");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // One strip spans the full height, so a single strip entry covers whatever size is claimed.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, h);
  std::uint8_t few[16] = {};
  // Sixteen raw bytes stand in for the strip, so the file stays tiny: a claim of 50000 x 50000
  // would need 7.5 GB of RGB data. A reader learns the size from the tags alone.
  TIFFWriteRawStrip(tiff, 0, few, sizeof few);
  TIFFClose(tiff);
  return take_file(path);
}

Bytes encode_tiff(const Picture& picture, const TiffSpec& spec) {
  const auto path = scratch_tiff();
  TIFF* tiff = TIFFOpen(path.string().c_str(), "w");
  if (tiff == nullptr) throw std::runtime_error("cannot write TIFF");
  const bool palette = !spec.palette.empty();
  const std::uint16_t bits = picture.sample == SampleType::U16 ? 16 : 8;
  // Number of colour channels without alpha: one and two channels count as grey, three and four as
  // RGB.
  const std::uint16_t colour = picture.channels <= 2 ? 1 : 3;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(picture.channels));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // A palette takes precedence over the channel count; the picture's samples are then indices, not
  // grey levels.
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
               palette ? PHOTOMETRIC_PALETTE
               : colour == 3 ? PHOTOMETRIC_RGB
                             : PHOTOMETRIC_MINISBLACK);
  if (palette) {
    // The colour map is three runs of 256 values, the reds, then the greens, then the blues, so
    // the palette must hold 768 entries.
    TIFFSetField(tiff, TIFFTAG_COLORMAP, spec.palette.data(), spec.palette.data() + 256,
                 spec.palette.data() + 512);
  }
  // True for 2 = 1 + 1 and 4 = 3 + 1, where the last channel is alpha. The tag tells readers
  // whether colour was already multiplied by it; the samples themselves are written as given.
  if (picture.channels == colour + 1) {
    const std::uint16_t kind = spec.premultiplied ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
  }
  // Zero or less leaves the tag out, so a file without any orientation can be made too.
  if (spec.orientation > 0) {
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(spec.orientation));
  }
  if (!spec.icc.empty()) {
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(spec.icc.size()),
                 spec.icc.data());
  }
  const std::size_t row = picture.row_bytes();
  // libtiff's write calls take a non-const buffer and may alter it, so they get a copy and the
  // caller's picture stays unchanged.
  Bytes copy(picture.data.begin(), picture.data.end());
  if (spec.tiled) {
    // TIFF tile sides must be multiples of 16, so this is the smallest tile and even small
    // pictures span several.
    const std::uint32_t tile = 16;
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
    // TIFFTileSize works from the tags, so the tile, sample and channel settings must come before
    // it.
    Bytes buffer(static_cast<std::size_t>(TIFFTileSize(tiff)));
    const std::size_t tile_row = tile * picture.pixel_bytes();
    for (std::uint32_t ty = 0; ty < picture.height; ty += tile) {
      for (std::uint32_t tx = 0; tx < picture.width; tx += tile) {
        // Cleared for each tile, so the part of an edge tile beyond the picture holds zeros and
        // not pixels of the tile before.
        std::fill(buffer.begin(), buffer.end(), 0);
        for (std::uint32_t r = 0; r < tile && ty + r < picture.height; ++r) {
          // Cuts the copy at the right edge: at width 40 the tiles start at 0, 16 and 32, and the
          // last takes 8 pixels per row.
          const std::size_t n = std::min(tile, picture.width - tx) * picture.pixel_bytes();
          std::memcpy(buffer.data() + r * tile_row,
                      copy.data() + (ty + r) * row + tx * picture.pixel_bytes(), n);
        }
        TIFFWriteTile(tiff, buffer.data(), tx, ty, 0, 0);
      }
    }
  } else {
    // Four rows per strip make a picture of more than four rows use several strips: 10 rows are
    // split 4, 4 and 2.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4u);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      TIFFWriteScanline(tiff, copy.data() + y * row, y, 0);
    }
  }
  // Closing writes the remaining data and the directory, so the file is complete only after this.
  TIFFClose(tiff);
  return take_file(path);
}

Picture flat(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Picture p{w, h, 3, SampleType::U8, {}};
  p.data.resize(p.row_bytes() * h);
  for (std::size_t i = 0; i < p.data.size(); i += 3) {
    p.data[i] = r;
    p.data[i + 1] = g;
    p.data[i + 2] = b;
  }
  return p;
}

Bytes display_p3_profile() {
  const cmsCIExyY d65{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE p3{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  // Parameters of lcms curve type 4: (a * x + b)^2.4 from x = 0.04045 upwards and c * x below. At
  // x = 1 the base is 1 / 1.055 + 0.055 / 1.055 = 1, so full input gives full output.
  const double srgb_curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &p3, curves);
  // Freed once although the array names it three times; the profile keeps its own copies.
  cmsFreeToneCurve(curve);
  return save_profile(profile, 4.3);
}

Bytes srgb_profile(double version) { return save_profile(cmsCreate_sRGBProfile(), version); }

Bytes grey_profile() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  cmsFreeToneCurve(curve);
  return save_profile(profile, 4.3);
}

// Asks lcms directly for the sRGB value of one 0xRRGGBB colour, perceptual intent, 8 bits in and
// out, as an expected value for tests.
std::uint32_t lcms_to_srgb(const Bytes& profile, std::uint32_t rgb) {
  cmsHPROFILE in = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE out = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  const std::uint8_t from[3] = {static_cast<std::uint8_t>(rgb >> 16),
                                static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
  std::uint8_t to[3] = {};
  cmsDoTransform(t, from, to, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(in);
  cmsCloseProfile(out);
  return pack(to);
}

namespace {

// Ink amounts (0 none, 65535 full) to PCS Lab through a simple ink model.
int sample_inks(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
  // Black scales all three channels, and cyan also takes up to 30 % off green. Full cyan alone
  // gives (0, 0.7, 1); full black gives (0, 0, 0) whatever the other inks.
  const double rgb[3] = {(1 - c) * (1 - k), (1 - m) * (1 - 0.3 * c) * (1 - k), (1 - y) * (1 - k)};
  cmsCIELab lab;
  // cargo is the sRGB-to-Lab transform that cmyk_profile passes in. It works on doubles, so the
  // 0-1 values go in without rounding to 8 bits.
  cmsDoTransform(cargo, rgb, &lab, 1);
  cmsFloat2LabEncoded(out, &lab);
  // Any non-zero result lets lcms carry on with the next grid node; zero would stop the sampling.
  return 1;
}

}  // namespace

// Makes a small CMYK output profile whose single colour table is computed from sample_inks. The
// order matters: to_lab has to exist while the grid is sampled, and the pipeline has to be
// complete before it is written as a tag.
Bytes cmyk_profile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM to_lab =
      cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
  // Nine points for each of four inks make 9^4 = 6561 nodes with three Lab values each; colours
  // between nodes are interpolated.
  cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(grid, sample_inks, to_lab, 0);
  // Stored as an A-to-B table: ink curves, the grid, Lab curves.
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  // The pipeline owns the grid from here on, so it is released by cmsPipelineFree and not on its
  // own.
  cmsPipelineInsertStage(lut, cmsAT_END, grid);
  // Null curves stand for identity, so both curve stages leave values as they are and exist for
  // the table's layout.
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, lut);
  cmsPipelineFree(lut);
  cmsDeleteTransform(to_lab);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return save_profile(profile, 4.3);
}

// Counterpart of lcms_to_srgb for inverted ink bytes, where 255 is no ink and 0 is full ink; the
// _REV format makes lcms read them that way round.
std::uint32_t lcms_cmyk_to_srgb(const Bytes& profile, const std::uint8_t inverted[4]) {
  cmsHPROFILE in = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE out = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_CMYK_8_REV, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  std::uint8_t to[3] = {};
  cmsDoTransform(t, inverted, to, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(in);
  cmsCloseProfile(out);
  return pack(to);
}

Bytes with_jpeg_icc(const Bytes& jpeg, const Bytes& icc, std::size_t chunk,
                    const std::vector<int>& order) {
  // Division rounded up: 1000 bytes in chunks of 400 make 3. The count must stay within 255, since
  // each segment stores it in one byte.
  const std::size_t count = (icc.size() + chunk - 1) / chunk;
  std::vector<int> sequence = order;
  // An empty order becomes 1, 2, ... count. One that already has count or more entries is used as
  // it stands, so chunks can be shuffled or repeated.
  for (std::size_t i = 1; sequence.size() < count; ++i) sequence.push_back(static_cast<int>(i));
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (int n : sequence) {
    // Chunk numbers start at 1, so entries of order must lie between 1 and count; the last chunk
    // may be shorter than the rest.
    const std::size_t from = (n - 1) * chunk;
    const std::size_t size = std::min(chunk, icc.size() - from);
    // Counts the length field itself, the 12-byte tag, the two numbering bytes and the data, but
    // not the marker. It has to fit 16 bits, which limits chunk to 65519.
    const std::size_t length = 2 + 12 + 2 + size;
    Bytes segment = {0xFF, 0xE2, static_cast<std::uint8_t>(length >> 8),
                     static_cast<std::uint8_t>(length)};
    const char tag[] = "ICC_PROFILE";
    // sizeof includes the terminating NUL, which is part of the 12-byte identifier.
    segment.insert(segment.end(), tag, tag + sizeof tag);
    segment.push_back(static_cast<std::uint8_t>(n));
    segment.push_back(static_cast<std::uint8_t>(count));
    segment.insert(segment.end(), icc.begin() + from, icc.begin() + from + size);
    out.insert(out.end(), segment.begin(), segment.end());
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

Bytes with_png_icc(const Bytes& png, const Bytes& icc) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  // Sized to the library's worst case, so the compression cannot run out of room; the vector then
  // shrinks to the bytes really produced.
  Bytes packed(libdeflate_zlib_compress_bound(compressor, icc.size()));
  packed.resize(libdeflate_zlib_compress(compressor, icc.data(), icc.size(), packed.data(),
                                         packed.size()));
  libdeflate_free_compressor(compressor);
  Bytes body = {'i', 'C', 'C', 'P', 'p', '3', 0, 0};  // type, name, NUL, method
  body.insert(body.end(), packed.begin(), packed.end());
  Bytes chunk;
  // The length field leaves out the 4 type bytes that open body, while the checksum below includes
  // them.
  put_be32(chunk, static_cast<std::uint32_t>(body.size() - 4));
  chunk.insert(chunk.end(), body.begin(), body.end());
  put_be32(chunk, libdeflate_crc32(0, body.data(), body.size()));
  // Signature plus the whole IHDR chunk, 4 + 4 + 13 + 4 = 25 bytes. iCCP has to come before the
  // palette and image data, and this is the earliest place for it.
  const std::size_t after_ihdr = 8 + 25;
  Bytes out(png.begin(), png.begin() + after_ihdr);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + after_ihdr, png.end());
  return out;
}

Bytes with_webp_icc(const Bytes& webp, const Bytes& icc) {
  const WebPData image{webp.data(), webp.size()};
  // The 1 makes the mux keep its own copies, here and for the profile, so neither argument is tied
  // to its lifetime.
  WebPMux* mux = WebPMuxCreate(&image, 1);
  const WebPData profile{icc.data(), icc.size()};
  WebPMuxSetChunk(mux, "ICCP", &profile, 1);
  WebPData assembled;
  WebPDataInit(&assembled);
  if (WebPMuxAssemble(mux, &assembled) != WEBP_MUX_OK) throw std::runtime_error("webp mux");
  Bytes out(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  return out;
}

// Keeps the leading part, rounded down: half of 1001 bytes is 500. share must lie between 0 and 1,
// as a larger value would run past the end.
Bytes truncated(const Bytes& file, double share) {
  return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * share));
}

}  // namespace quillo::imaging::testing
