#pragma once

#include <string>

namespace vesk::testing {

// Writes a fresh self-signed certificate for 127.0.0.1 and its key (PEM), made by the openssl
// command; false (with a test failure) when it could not.
bool makeSelfSignedCertificate(const std::string& keyPath, const std::string& certificatePath);

} // namespace vesk::testing
