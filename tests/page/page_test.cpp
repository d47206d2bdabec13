/*
 * Checks the built-in page from lookup to delivery: a request path is matched to an embedded file,
 * whose compressed bytes must unpack to what the fixture folder holds. The remaining tests cover
 * content types by extension and the security policy's directives. Lookup and unpacking are
 * separate calls, so lookup is also tried on a hand-made table and unpacking on damaged bytes.
 */
#include "page/page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using quillo::page::EmbeddedFile;
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PageLookup, FallsBackFromExactToHtmlToFolderIndexToThePage) {
  // A request such as "/guide" has neither an exact match nor a "/guide.html", so it ends at
  // "/guide/index.html". When nothing fits, even for a missing script, the answer is the main page
  // and not null.
  const struct {
    const char* request;
    const char* served;
  } cases[] = {
      {"/assets/app.js", "/assets/app.js"},
      {"/index.html", "/index.html"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/about", "/about.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"guide", "/guide/index.html"},
      {"/thumbnail/crop/3", "/index.html"},
      {"/assets/gone.js", "/index.html"},
      {"/../../etc/passwd", "/index.html"},
  };
  const auto files = quillo::page::embedded_files();
  for (const auto& c : cases) {
    const EmbeddedFile* file = quillo::page::find_file(files, c.request);
    ASSERT_NE(file, nullptr) << c.request;
    EXPECT_EQ(file->path, c.served) << c.request;
  }
}

TEST(PageLookup, WithoutAnIndexAnUnknownPathFindsNothing) {
  // The entry has no bytes because only its path matters here. The second check compares
  // addresses: the result points into the caller's table, so it must not outlive that table.
  const EmbeddedFile only[] = {{"/a.js", "text/javascript", nullptr, 0, 0}};
  EXPECT_EQ(quillo::page::find_file(only, "/b.js"), nullptr);
  EXPECT_EQ(quillo::page::find_file(only, "/a.js"), &only[0]);
}

TEST(PageEmbedding, EveryFileComesBackByteForByteWithItsType) {
  const fs::path root = QUILLO_PAGE_FIXTURE;
  std::size_t on_disk = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) ++on_disk;
  }
  const auto files = quillo::page::embedded_files();
  // The loop below walks only the embedded files, so a fixture file left out of the build would go
  // unnoticed without this count.
  ASSERT_EQ(files.size(), on_disk);
  for (const EmbeddedFile& file : files) {
    auto bytes = quillo::page::decompress(file);
    ASSERT_TRUE(bytes) << bytes.error();
    // The leading slash is cut off because joining a rooted path to root would discard root.
    EXPECT_EQ(*bytes, read_file(root / std::string(file.path.substr(1)))) << file.path;
    EXPECT_EQ(file.content_type, quillo::page::content_type_for(file.path));
    // Data that does not compress may grow a little, so 16 bytes of overhead are allowed.
    EXPECT_LE(file.size, file.original_size + 16) << file.path;
  }
}

TEST(PageEmbedding, DamagedBytesAreReportedNotServed) {
  const unsigned char junk[] = {0x1b, 0xff, 0x00, 0x42, 0x99};
  const EmbeddedFile file{"/index.html", "text/html", junk, sizeof junk, 100};
  EXPECT_FALSE(quillo::page::decompress(file));
}

TEST(PageContentTypes, ByExtensionIgnoringCase) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-TYRZhVGV.js", "text/javascript; charset=utf-8"},
      {"/assets/APP.JS", "text/javascript; charset=utf-8"},
      {"/assets/index-CAHpIraJ.css", "text/css; charset=utf-8"},
      {"/assets/PretendardVariable-CJuje-Rk.woff2", "font/woff2"},
      {"/favicon.svg", "image/svg+xml"},
      {"/logo.png", "image/png"},
      {"/manifest.json", "application/json"},
      {"/photo.JPEG", "image/jpeg"},
      {"/README", "application/octet-stream"},
      {"/v1.2/README", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quillo::page::content_type_for(c.path), c.type) << c.path;
  }
}

TEST(PageSecurityPolicy, OnlyThePageRunsScriptsWhileImagesMayComeFromTheExtras) {
  const std::string_view extras[] = {"quillo-asset:", "https://banner.example"};
  const std::string csp = quillo::page::content_security_policy(extras);
  EXPECT_NE(csp.find("default-src 'self'"), std::string::npos);
  EXPECT_NE(csp.find("img-src 'self' quillo-asset: https://banner.example;"), std::string::npos);
  EXPECT_NE(csp.find("script-src 'self';"), std::string::npos);
  EXPECT_NE(csp.find("font-src 'self';"), std::string::npos);
  EXPECT_NE(csp.find("style-src 'self' 'unsafe-inline';"), std::string::npos);
  EXPECT_NE(csp.find("connect-src 'self'"), std::string::npos);
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos);
  // The search starts at script-src because the address rightly stands in img-src before it. The
  // earlier check that script-src exists matters: without it this search would start at npos and
  // pass on nothing.
  EXPECT_EQ(csp.find("https://banner.example", csp.find("script-src")), std::string::npos);
}

}  // namespace
