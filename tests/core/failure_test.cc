#include "app/core/failure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vesk {
namespace {

std::string messageOf(std::exception_ptr failure) { return userMessage(failure); }

TEST(UserMessageTest, EachKindOfFailureGivesItsSentence) {
  struct Case {
    std::exception_ptr failure;
    std::string expected;
  };
  std::exception_ptr parseFailure;
  try {
    const auto parsed = nlohmann::json::parse("{not json");
    ADD_FAILURE() << parsed.dump();
  } catch (...) {
    parseFailure = std::current_exception();
  }
  const Case cases[] = {
      {std::make_exception_ptr(VaultError("The vault is locked.")), "The vault is locked."},
      {std::make_exception_ptr(SshFailure("The server refused the password.", "auth denied")),
       "The server refused the password."},
      {std::make_exception_ptr(CryptoFailure("This item could not be read.")),
       "This item could not be read."},
      {std::make_exception_ptr(ApiException("Too many attempts.", std::chrono::seconds(30))),
       "Too many attempts."},
      {std::make_exception_ptr(StorageFailure("Vesk could not save a file on this device.")),
       "Vesk could not save a file on this device."},
      {std::make_exception_ptr(FileOpFailure("The server refused access to that.")),
       "The server refused access to that."},
      {std::make_exception_ptr(OfflineException("Connection refused")),
       "Vesk could not reach the sync server. Your vault is still available offline."},
      {std::make_exception_ptr(FormatFailure("bad", "detail")),
       "That value is not in a format Vesk can read."},
      {parseFailure, "That value is not in a format Vesk can read."},
      {std::make_exception_ptr(TelnetFailure("The Telnet server closed the connection.")),
       "Something went wrong. Try again."},
      {std::make_exception_ptr(std::runtime_error("boom")), "Something went wrong. Try again."},
      {std::make_exception_ptr(42), "Something went wrong. Try again."},
      {nullptr, "Something went wrong. Try again."},
  };
  for (const Case& c : cases) EXPECT_EQ(messageOf(c.failure), c.expected);
}

TEST(FailureTest, DetailIsKeptApartFromTheMessage) {
  const SshFailure failure("The connection was lost.", "socket: broken pipe");
  EXPECT_EQ(failure.message(), "The connection was lost.");
  EXPECT_EQ(failure.detail(), "socket: broken pipe");
  EXPECT_STREQ(failure.what(), "The connection was lost.");
  const OfflineException offline("Connection refused");
  EXPECT_EQ(offline.message(), "Vesk could not reach the sync server.");
  EXPECT_EQ(offline.reason(), "Connection refused");
  const ApiException limited("Slow down.", std::chrono::seconds(30));
  EXPECT_EQ(limited.retryAfter(), std::chrono::seconds(30));
}

} // namespace
} // namespace vesk
