#include "app/core/failure.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace vesk {

Failure::Failure(std::string message, std::string detail)
    : m_message(std::move(message)), m_detail(std::move(detail)) {}

ApiException::ApiException(std::string message, std::optional<std::chrono::seconds> retryAfter,
                           std::string detail, unsigned status)
    : Failure(std::move(message), std::move(detail)), m_retryAfter(retryAfter), m_status(status) {}

bool ApiException::refusedTheRequest() const noexcept {
  return m_status >= 400 && m_status <= 499 && m_status != 401 && m_status != 403 &&
         m_status != 429;
}

OfflineException::OfflineException(std::string reason)
    : Failure("Vesk could not reach the sync server.", std::move(reason)) {}

std::string userMessage(const std::exception& failure) {
  if (dynamic_cast<const OfflineException*>(&failure)) {
    return "Vesk could not reach the sync server. Your vault is still available offline.";
  }
  if (dynamic_cast<const VaultError*>(&failure) || dynamic_cast<const SshFailure*>(&failure) ||
      dynamic_cast<const StorageFailure*>(&failure) ||
      dynamic_cast<const FileOpFailure*>(&failure) ||
      dynamic_cast<const CryptoFailure*>(&failure) ||
      dynamic_cast<const ApiException*>(&failure)) {
    return static_cast<const Failure&>(failure).message();
  }
  if (dynamic_cast<const FormatFailure*>(&failure) ||
      dynamic_cast<const nlohmann::json::exception*>(&failure)) {
    return "That value is not in a format Vesk can read.";
  }
  return "Something went wrong. Try again.";
}

std::string userMessage(std::exception_ptr failure) {
  if (!failure) return "Something went wrong. Try again.";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return userMessage(error);
  } catch (...) {
    return "Something went wrong. Try again.";
  }
}

} // namespace vesk
