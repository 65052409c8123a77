#include "app/core/async/unhandled_failure.h"

#include <cxxabi.h>
#include <glib.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>

namespace vesk {
namespace {

UnhandledFailureHandler& installedHandler() {
  static UnhandledFailureHandler handler;
  return handler;
}

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && readable ? readable.get() : name;
}

} // namespace

void setUnhandledFailureHandler(UnhandledFailureHandler handler) {
  installedHandler() = std::move(handler);
}

void reportUnhandledFailure(std::exception_ptr failure) noexcept {
  try {
    if (installedHandler()) {
      installedHandler()(failure);
    } else {
      g_warning("Unhandled failure: %s", describeFailure(failure).c_str());
    }
  } catch (...) {
    g_warning("The unhandled-failure handler itself failed.");
  }
}

std::string describeFailure(std::exception_ptr failure) {
  if (!failure) return "unknown failure";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return demangle(typeid(error).name()) + ": " + error.what();
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type ? demangle(type->name()) : "unknown failure";
  }
}

} // namespace vesk
