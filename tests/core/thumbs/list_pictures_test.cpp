/*
 * Checks the small JPEG made for a photo's list entry, first through list_picture for one path and
 * then through run_list_pictures for a batch. Each test writes its own PNG into a scratch
 * directory, asks for a longest side of 160, and decodes the returned file to check its real size.
 */
#include "thumbs/list_pictures.h"

#include <gtest/gtest.h>

#include "export_fixtures.h"
#include "imaging/source.h"
#include "platform/paths.h"

namespace quillo::thumbs {
namespace {

using namespace export_fixtures;

// One 8-bit sample of a decoded picture, whatever its channel count.
std::uint8_t sample(const imaging::Picture& p, std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  return p.data[y * p.row_bytes() + x * p.channels + c];
}

TEST(ListPictures, ShrinksTheLongerSideAndReusesTheCachedFile) {
  ScratchDir dir("list-pictures");
  const fs::path photo = dir.path() / "wide.png";
  // The colours meet at x = 200. Scaling 400 to 160 is a factor of 0.4, so the height becomes 40
  // and the edge lands at x = 80, far from the columns sampled below.
  write_png(photo, two_tone(400, 100, 200, {255, 0, 0}, {0, 0, 255}));
  const std::string text = platform::path_to_utf8(photo);

  const auto made = list_picture(text, 160);
  ASSERT_TRUE(made);
  EXPECT_EQ(platform::path_from_utf8(*made).filename(), "list_160.jpg");
  auto picture = imaging::decode_still(platform::path_from_utf8(*made));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 160u);
  EXPECT_EQ(picture->height, 40u);
  // Left half red, right half blue, as in the photo.
  EXPECT_GT(sample(*picture, 20, 20, 0), 200);
  EXPECT_GT(sample(*picture, 140, 20, 2), 200);

  const auto time = fs::last_write_time(platform::path_from_utf8(*made));
  const auto again = list_picture(text, 160);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *made);
  // An equal path alone would also hold if the file were written again; the unchanged write time
  // shows that the second call reused it.
  EXPECT_EQ(fs::last_write_time(platform::path_from_utf8(*again)), time);
}

TEST(ListPictures, AnswersNullForAnUnreadablePathAndKeepsSmallPhotosAtTheirSize) {
  ScratchDir dir("list-pictures-odd");
  const fs::path small = dir.path() / "small.png";
  write_png(small, two_tone(30, 20, 10, {0, 0, 0}, {255, 255, 255}));
  RecordingSink sink;
  const auto reply = run_list_pictures(
      bridge::Args("list_pictures",
                   bridge::Json{{"paths", {platform::path_to_utf8(small),
                                           platform::path_to_utf8(dir.path() / "missing.jpg")}},
                                {"side", 160}}),
      sink);
  ASSERT_TRUE(reply) << reply.error();
  ASSERT_EQ(reply->size(), 2u);
  // Replies keep the order of the paths, and one unreadable path gives null in its own place
  // without failing the batch.
  EXPECT_TRUE((*reply)[1].is_null());
  auto picture = imaging::decode_still(platform::path_from_utf8((*reply)[0].get<std::string>()));
  ASSERT_TRUE(picture);
  // A side of 160 is an upper limit, so a 30x20 photo is not enlarged.
  EXPECT_EQ(picture->width, 30u);
  EXPECT_EQ(picture->height, 20u);
}

}  // namespace
}  // namespace quillo::thumbs
