#include "tests/support/self_signed_certificate.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace vesk::testing {

bool makeSelfSignedCertificate(const std::string& keyPath, const std::string& certificatePath) {
  const gchar* argv[] = {"openssl",
                         "req",
                         "-x509",
                         "-newkey",
                         "ec",
                         "-pkeyopt",
                         "ec_paramgen_curve:prime256v1",
                         "-nodes",
                         "-days",
                         "1",
                         "-subj",
                         "/CN=127.0.0.1",
                         "-keyout",
                         keyPath.c_str(),
                         "-out",
                         certificatePath.c_str(),
                         nullptr};
  gint status = 0;
  GError* error = nullptr;
  const bool made =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                            G_SPAWN_STDERR_TO_DEV_NULL),
                   nullptr, nullptr, nullptr, nullptr, &status, &error) &&
      status == 0;
  if (error) g_error_free(error);
  if (!made) ADD_FAILURE() << "openssl (package openssl) could not make a certificate";
  return made;
}

} // namespace vesk::testing
