/*
 * Checks the edges of the command bridge without running a real command: lookup by name in the
 * table, the errors Args gives for arguments it cannot read, and the text form of a reply.
 */
#include <gtest/gtest.h>

#include "bridge/args.h"
#include "bridge/command_table.h"

namespace quillo::bridge {
namespace {

TEST(Dispatch, UnknownCommandSaysItDoesNotExist) {
  NullEventSink events;
  const Reply reply = dispatch("no_such_command", Json::object(), events);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "command no_such_command not found");
}

TEST(Dispatch, NamesAreCaseSensitive) {
  for (const Command& command : command_table()) {
    std::string upper(command.name);
    // toupper is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(find_command(upper), nullptr) << upper;
    // Compares addresses, so the lookup must return the table's own entry, and a repeated name
    // would fail for its second entry.
    EXPECT_EQ(find_command(command.name), &command);
  }
}

TEST(Args, MissingKeyNamesKeyAndCommand) {
  const Json object = {{"other", 1}};
  Args args("image_info", object);
  const auto paths = args.get<std::vector<std::string>>("paths");
  ASSERT_FALSE(paths);
  EXPECT_NE(paths.error().find("`paths`"), std::string::npos);
  EXPECT_NE(paths.error().find("`image_info`"), std::string::npos);
}

TEST(Args, WrongTypeCarriesParserMessage) {
  const Json object = {{"paths", "a.png"}};
  Args args("image_info", object);
  const auto paths = args.get<std::vector<std::string>>("paths");
  ASSERT_FALSE(paths);
  EXPECT_NE(paths.error().find("`paths`"), std::string::npos);
  EXPECT_NE(paths.error().find("type must be array"), std::string::npos) << paths.error();
}

TEST(Args, NonObjectArgumentsCountAsMissingKeys) {
  const Json array = Json::array({1, 2});
  EXPECT_FALSE(Args("gif_load", array).get<std::string>("path"));
}

TEST(Wire, InvalidUtf8IsReplacedNotThrown) {
  const Json value = {{"name", std::string("a\xff.png")}};
  // The byte 0xff never occurs in UTF-8. It becomes U+FFFD, the three bytes EF BF BD, where the
  // JSON library's default is to throw.
  EXPECT_EQ(to_wire(value), "{\"name\":\"a\xEF\xBF\xBD.png\"}");
}

}  // namespace
}  // namespace quillo::bridge
