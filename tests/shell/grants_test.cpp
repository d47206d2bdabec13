#include "host/grants.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include "host/route.h"

namespace {

namespace fs = std::filesystem;
using quillo::bridge::Json;
using quillo::host::Grants;

// A picked photo, a chosen output folder with a link in it that leads out,
// a secret beside them, and the program's data folder inside the output
// folder (a seller may well pick the home folder).
class GrantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("quillo-grants-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* folder : {"photos", "out/sub", "secret", "out/data"}) {
      fs::create_directories(root_ / folder);
    }
    for (const char* file :
         {"photos/a.jpg", "photos/b.jpg", "photos/notes.txt", "secret/key.png", "secret/id_ed25519",
          "out/made.png", "out/sub/deep.webp", "out/data/stored.png"}) {
      std::ofstream(root_ / file) << "x";
    }
    // Windows lets only privileged users make links (and wine none at all):
    // the cases that go through a link are then left out.
    std::error_code no_links;
    fs::create_symlink(root_ / "secret/key.png", root_ / "out/link.png", no_links);
    if (!no_links) fs::create_symlink(root_ / "secret/id_ed25519", root_ / "out/key.jpg", no_links);
    if (!no_links) fs::create_directory_symlink(root_ / "secret", root_ / "out/away", no_links);
    links_ = !no_links;
    grants_.allow_read(root_ / "photos/a.jpg");
    grants_.allow_read(root_ / "photos/notes.txt");
    grants_.allow_write(root_ / "out");
    grants_.deny(root_ / "out/data");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Whether a case may run: those through a link need links.
  bool runs(std::string_view path) const {
    for (const char* link : {"out/link.png", "out/key.jpg", "out/away"}) {
      if (path.starts_with(link)) return links_;
    }
    return true;
  }

  fs::path root_;
  Grants grants_;
  bool links_ = false;
};

TEST_F(GrantsTest, ReadsOnlyPicturesThatWereGiven) {
  const struct {
    const char* path;
    bool readable;
  } cases[] = {
      {"photos/a.jpg", true},
      {"photos/./a.jpg", true},
      {"photos/b.jpg", false},         // beside a picked photo, never picked
      {"photos/notes.txt", false},     // picked, but not a picture
      {"out/made.png", true},          // written into the chosen folder
      {"out/sub/deep.webp", true},
      {"out/link.png", false},         // a link that leads out of the folder
      {"out/away/key.png", false},     // a linked folder that leads out
      {"out/key.jpg", false},          // named as a picture, leads to a key
      {"out/../secret/key.png", false},
      {"out/data/stored.png", false},  // the program's own records
      {"secret/key.png", false},
  };
  for (const auto& c : cases) {
    if (runs(c.path)) {
      EXPECT_EQ(grants_.may_read(root_ / c.path), c.readable) << c.path;
    }
  }
  EXPECT_FALSE(grants_.may_read("/etc/passwd"));
  EXPECT_FALSE(grants_.may_read("photos/a.jpg")) << "a relative path";
}

TEST_F(GrantsTest, WritesOnlyWhereTheSellerChose) {
  const struct {
    const char* path;
    bool writable;
  } cases[] = {
      {"out", true},
      {"out/new.gif", true},
      {"out/new/deeper/x.png", true},  // folders the export makes
      {"out/link.png", false},         // would write through the link
      {"out/away/x.png", false},
      {"out/../secret/x.png", false},
      {"out/data/settings.json", false},
      {"photos/a.jpg", false},  // picked to read, not to overwrite
      {"outside.png", false},
  };
  for (const auto& c : cases) {
    if (runs(c.path)) {
      EXPECT_EQ(grants_.may_write(root_ / c.path), c.writable) << c.path;
    }
  }
  EXPECT_FALSE(grants_.may_write("out/new.gif")) << "a relative path";
}

TEST_F(GrantsTest, OpensOnlyWhatWasGiven) {
  EXPECT_TRUE(grants_.may_open(root_ / "out"));
  EXPECT_TRUE(grants_.may_open(root_ / "out/made.png"));
  EXPECT_TRUE(grants_.may_open(root_ / "photos/notes.txt"));
  EXPECT_FALSE(grants_.may_open(root_ / "photos"));
  if (links_) {
    EXPECT_FALSE(grants_.may_open(root_ / "out/away"));
  }
  EXPECT_FALSE(grants_.may_open(root_ / "secret/id_ed25519"));
  EXPECT_FALSE(grants_.may_open(root_ / "out/data"));
}

TEST(GrantsPathTest, FoldersMatchWholeNamesOnly) {
  EXPECT_TRUE(quillo::host::is_within("/a/b/c.png", "/a/b"));
  EXPECT_TRUE(quillo::host::is_within("/a/b", "/a/b"));
  EXPECT_FALSE(quillo::host::is_within("/a/bc/c.png", "/a/b"));
  EXPECT_FALSE(quillo::host::is_within("/a", "/a/b"));
  EXPECT_FALSE(quillo::host::is_within("/a/b/../c.png", "/a/b"));
  EXPECT_FALSE(quillo::host::is_within("", "/a"));
}

TEST_F(GrantsTest, CommandsWriteOnlyWhereAGrantAllows) {
  quillo::host::ShellServices services;
  services.grants = &grants_;
  quillo::host::CommandQueue queue(std::make_shared<quillo::bridge::NullEventSink>());
  const auto run = [&](quillo::host::Call call) {
    std::optional<quillo::bridge::Reply> answer;
    quillo::host::route(std::move(call), services, queue,
                        [&](quillo::bridge::Reply reply) { answer = std::move(reply); });
    return answer;
  };
  const std::string away = (root_ / "secret" / "x.gif").string();
  const auto build = run({"gif_build", {{"req", {{"outPath", away}}}}});
  ASSERT_TRUE(build);
  ASSERT_FALSE(*build);
  EXPECT_EQ(build->error(), "저장할 곳은 선택 창에서 골라 주세요: " + away);
  const auto exported = run({"export_thumbnails", {{"outDir", (root_ / "secret").string()}}});
  ASSERT_TRUE(exported);
  EXPECT_FALSE(*exported);
  EXPECT_FALSE(fs::exists(away));
}

}  // namespace
