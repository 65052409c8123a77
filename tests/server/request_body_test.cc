// How vesk-sync reads a request's JSON body: in linear time, within limits on its shape.
#include "server/request_fields.h"

#include <gtest/gtest.h>

namespace vesk::sync {
namespace {

// Small enough that each refused case can go just past one limit.
constexpr JsonLimits kLimits{.depth = 3, .keysPerObject = 4, .values = 20};

std::string manyKeys(int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return text + "}";
}

// Always holds at least one number, so a count of 0 gives the same as 1.
std::string numbers(int count) {
  std::string text = "0";
  for (int i = 1; i < count; ++i) text += "," + std::to_string(i);
  return text;
}

TEST(RequestBodyTest, BodiesAreReadWithinTheirLimits) {
  // Three nested objects are as deep as allowed, and the number inside them adds no level. Twenty
  // numbers alone would be within the 20 values, so the case shows that more than the numbers is
  // counted.
  const struct {
    const char* name;
    std::string body;
    unsigned status; // 0: read
  } cases[] = {
      {"empty", "", 0},
      {"an object", R"({"email":"a@b.c","device":{"id":"d"}})", 0},
      {"as deep as allowed", R"({"a":{"b":{"c":1}}})", 0},
      {"too deep", R"({"a":{"b":{"c":{"d":1}}}})", 400},
      {"too many keys", manyKeys(5), 400},
      {"too many values", "{\"a\":[" + numbers(20) + "]}", 413},
      {"not an object", "[1]", 400},
      {"not JSON", "{\"a\":", 400},
  };
  for (const auto& c : cases) {
    const ParsedBody body = readBody(c.body, kLimits);
    if (c.status == 0) {
      EXPECT_FALSE(body.error) << c.name << ": " << body.error->message;
      // Holds for the empty body too, so handlers can look for fields without asking whether a
      // body was sent.
      EXPECT_TRUE(body.get().is_object()) << c.name;
    } else {
      ASSERT_TRUE(body.error) << c.name;
      EXPECT_EQ(body.error->status, c.status) << c.name;
      // A refused body throws instead of handing out a part of what was read.
      EXPECT_THROW(body.get(), ApiError) << c.name;
    }
  }
}

TEST(RequestBodyTest, AnObjectOfManyKeysIsRefusedAsSoonAsItHasTooMany) {
  // 1.8 MB: read whole into an ordered object, it took half a minute.
  const ParsedBody read =
      readBody(manyKeys(160000), JsonLimits{.depth = 4, .keysPerObject = 32, .values = 1000000});
  ASSERT_TRUE(read.error);
  // The message tells which limit was met: 160,000 values are well within the 1,000,000, so it
  // must be the 32 keys.
  EXPECT_EQ(read.error->message, "This request has too many fields.");
}

} // namespace
} // namespace vesk::sync
