/*
 * Draws product photos whose true box is known, saves them to a scratch folder, runs the
 * find_product_boxes command on the files and compares its answers with the truth. Answers are
 * matched to photos by position, so the number of answers is checked before they are indexed. Each
 * answer carries an error, a background and a box, and the tests cover which of these are null in
 * which situation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/cases.h"
#include "core/framing/product_photo.h"
#include "core/thumbs/export_fixtures.h"
#include "framing/find_product_boxes.h"
#include "imaging/codecs/still_writer.h"
#include "platform/paths.h"

namespace quillo::framing {
namespace {

namespace fs = std::filesystem;
using thumbs::export_fixtures::RecordingSink;
using thumbs::export_fixtures::ScratchDir;

// A "jpeg" key selects the format and holds the quality; without it the photo becomes a PNG and
// the quality passed is 0. The index keeps the file names apart. A failed save is recorded here,
// and the path is still returned.
fs::path write_case(const fs::path& folder, std::size_t index, const nlohmann::json& c) {
  const bool jpeg = c.contains("jpeg");
  const fs::path file = folder / ("case" + std::to_string(index) + (jpeg ? ".jpg" : ".png"));
  const auto saved =
      imaging::save_still(testing::draw_product_photo(c.at("photo")), file, jpeg ? "jpeg" : "png",
                          static_cast<std::uint8_t>(c.value("jpeg", 0)));
  EXPECT_TRUE(saved) << saved.error();
  return file;
}

// Every case goes through the command, as the page calls it: the photo is
// written as PNG or JPEG and decoded at the size the finder asks for.
TEST(ProductBox, SharedCases) {
  const auto table = testing::load_cases("product_box");
  ASSERT_FALSE(table.at("cases").empty());
  ScratchDir dir("product-box");
  bridge::Json paths = bridge::Json::array();
  const auto& cases = table.at("cases");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    paths.push_back(platform::path_to_utf8(write_case(dir.path(), i, cases[i])));
  }
  RecordingSink sink;
  const auto reply =
      run_find_product_boxes(bridge::Args("find_product_boxes", {{"paths", paths}}), sink);
  ASSERT_TRUE(reply) << reply.error();
  ASSERT_EQ(reply->size(), cases.size());

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const auto& got = (*reply)[i];
    SCOPED_TRACE(c.at("name").get<std::string>() + ": " + got.dump());
    EXPECT_TRUE(got.at("error").is_null());
    // A photo without a plain backdrop is a normal answer, not a failure: the error stays null,
    // and so do the background and the box.
    if (!c.value("plain", true)) {
      EXPECT_TRUE(got.at("background").is_null());
      EXPECT_TRUE(got.at("box").is_null());
      continue;
    }
    ASSERT_TRUE(got.at("background").is_string());
    const auto want_bg = testing::colour_of(c.at("background"));
    const std::string text = got.at("background").get<std::string>();
    for (int k = 0; k < 3; ++k) {
      // The text has the form #rrggbb, so channel k starts at 1 + 2 * k: in #f0e8dd, k = 1 reads
      // e8, which is 232.
      EXPECT_NEAR(std::stoi(text.substr(1 + 2 * k, 2), nullptr, 16), want_bg[k], 4) << k;
    }
    // An explicit null means a plain backdrop with no product to find, so the background is still
    // expected. A case without the key takes its true box from the shapes.
    if (c.contains("box") && c.at("box").is_null()) {
      EXPECT_TRUE(got.at("box").is_null());
      continue;
    }
    ASSERT_TRUE(got.at("box").is_object());
    const auto& size = c.at("photo").at("size");
    // The tolerances are shares of the longer side, so they grow with the photo: a share of 0.01
    // on 300 by 200 allows 3 pixels.
    const double side = std::max(size[0].get<double>(), size[1].get<double>());
    const double outward = table.at("outward").get<double>() * side;
    const double inward = table.at("inward").get<double>() * side;
    const testing::Rect want = testing::product_box(c.at("photo"));
    const auto& box = got.at("box");
    const double x = box.at("x"), y = box.at("y"), w = box.at("w"), h = box.at("h");
    // Each edge: how far the found edge lies outside the true one.
    const double out[4] = {want.x - x, want.y - y, (x + w) - (want.x + want.w),
                           (y + h) - (want.y + want.h)};
    // With the true left edge at 100, finding 98 gives 2, a loose box, and finding 103 gives -3, a
    // cut into the product. The two directions have separate limits.
    for (double o : out) {
      EXPECT_LE(o, outward);
      EXPECT_GE(o, -inward);
    }
    // Never beyond the photo.
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    // The small allowance covers rounding in the sum x + w.
    EXPECT_LE(x + w, size[0].get<double>() + 1e-9);
    EXPECT_LE(y + h, size[1].get<double>() + 1e-9);
  }
}

TEST(ProductBox, AnUnreadablePhotoGetsItsReadingErrorAndTheOthersStillAnswer) {
  ScratchDir dir("product-box-odd");
  const fs::path broken = dir.path() / "broken.jpg";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // command reads them.
  std::ofstream(broken, std::ios::binary) << "not a picture";
  const fs::path good = dir.path() / "good.png";
  thumbs::export_fixtures::write_png(
      good,
      testing::draw_product_photo(
          {{"size", {300, 200}},
           {"shapes", {{{"kind", "rect"}, {"box", {100, 50, 80, 60}}, {"colour", {0, 0, 0}}}}}}));
  RecordingSink sink;
  const auto reply = run_find_product_boxes(
      bridge::Args("find_product_boxes",
                   {{"paths",
                     {platform::path_to_utf8(broken), platform::path_to_utf8(good),
                      platform::path_to_utf8(dir.path() / "missing.png")}}}),
      sink);
  ASSERT_TRUE(reply) << reply.error();
  ASSERT_EQ(reply->size(), 3u);
  // The broken file comes first and the missing one last, so the good photo between them shows
  // that a failure neither stops the run nor shifts the answers.
  for (int i : {0, 2}) {
    EXPECT_TRUE((*reply)[i].at("box").is_null());
    EXPECT_TRUE((*reply)[i].at("background").is_null());
    EXPECT_FALSE((*reply)[i].at("error").get<std::string>().empty());
  }
  // No backdrop is given, so the photo is drawn on white, and PNG keeps it exact.
  EXPECT_EQ((*reply)[1].at("background"), "#ffffff");
  // Within the one pixel that the noise filter may add around the product.
  const auto& box = (*reply)[1].at("box");
  EXPECT_NEAR(box.at("x").get<double>(), 100, 1);
  EXPECT_NEAR(box.at("y").get<double>(), 50, 1);
  // One extra pixel on each side makes the box two wider: 99 to 181 is 82.
  EXPECT_NEAR(box.at("w").get<double>(), 80, 2);
  EXPECT_NEAR(box.at("h").get<double>(), 60, 2);
}

TEST(ProductBox, RefusesARequestWithoutPaths) {
  RecordingSink sink;
  const auto reply =
      run_find_product_boxes(bridge::Args("find_product_boxes", bridge::Json::object()), sink);
  ASSERT_FALSE(reply);
  EXPECT_NE(reply.error().find("paths"), std::string::npos);
}

}  // namespace
}  // namespace quillo::framing
