#pragma once

#include <string>

namespace vesk::sync {

// The human-check page shown in the app's web view: one button that posts the visit to
// "/turnstile/pass", in the light or dark look, with a note above it when one is given.
std::string humanCheckPage(bool dark, const std::string& visit, const std::string& note = "");
// The page the check ends on ("/turnstile/done?token=…"); the app reads the token from its
// address.
std::string humanCheckDonePage(bool dark);

} // namespace vesk::sync
