#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vesk::testing {

TempDir::TempDir() {
  char pattern[] = "/tmp/vesk-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("could not make a temporary directory");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

} // namespace vesk::testing
