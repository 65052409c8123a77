#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>

namespace vesk {

// Base of every failure that can reach a person: one complete sentence for the user and,
// where there is one, a technical detail kept apart. Neither may ever hold a secret.
class Failure : public std::exception {
public:
  explicit Failure(std::string message, std::string detail = {});
  const char* what() const noexcept override { return m_message.c_str(); }
  const std::string& message() const noexcept { return m_message; }
  const std::string& detail() const noexcept { return m_detail; }

private:
  std::string m_message;
  std::string m_detail;
};

// A value (a stored document, an answer, a file) was not in a form that can be read.
class FormatFailure : public Failure {
public:
  using Failure::Failure;
};

class VaultError : public Failure {
public:
  using Failure::Failure;
};

// A file or folder on this device could not be created, written or removed.
class StorageFailure : public Failure {
public:
  using Failure::Failure;
};

class CryptoFailure : public Failure {
public:
  using Failure::Failure;
};

// The sync server answered with an error.
class ApiException : public Failure {
public:
  explicit ApiException(std::string message,
                        std::optional<std::chrono::seconds> retryAfter = std::nullopt,
                        std::string detail = {}, unsigned status = 0);
  std::optional<std::chrono::seconds> retryAfter() const noexcept { return m_retryAfter; }
  // The answer's HTTP status; 0 when the failure did not come with one.
  unsigned status() const noexcept { return m_status; }
  // The server refused what was sent (its content, its size), not the session or its own
  // state: another request may well go through.
  bool refusedTheRequest() const noexcept;

private:
  std::optional<std::chrono::seconds> m_retryAfter;
  unsigned m_status;
};

// The sync server could not be reached or is temporarily down; the reason is the detail.
class OfflineException : public Failure {
public:
  explicit OfflineException(std::string reason);
  const std::string& reason() const noexcept { return detail(); }
};

class SshFailure : public Failure {
public:
  using Failure::Failure;
};

class ProxyFailure : public Failure {
public:
  using Failure::Failure;
};

class AgentFailure : public Failure {
public:
  using Failure::Failure;
};

class TelnetFailure : public Failure {
public:
  using Failure::Failure;
};

class SerialFailure : public Failure {
public:
  using Failure::Failure;
};

class FileOpFailure : public Failure {
public:
  using Failure::Failure;
};

// The one rule by which every screen turns a failure into the sentence it shows.
std::string userMessage(const std::exception& failure);
std::string userMessage(std::exception_ptr failure);

} // namespace vesk
