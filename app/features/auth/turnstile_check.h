#pragma once

#include "app/core/async/task.h"
#include "app/design/brightness.h"
#include "app/platform/web_views.h"

#include <optional>
#include <string>

namespace vesk {

// The sync server's human check, shown in a web-view window of its own: its token once the page
// reaches "/turnstile/done" with one, or nothing when the person closes the window first.
Task<std::optional<std::string>> runTurnstile(WebViews& webViews, std::string serverUrl,
                                              design::Brightness brightness);

// The token of a navigation to the check's end page ("/turnstile/done" with a "token"
// parameter that is not empty); nothing for any other address.
std::optional<std::string> turnstileTokenOf(const std::string& url);

// Whether url is an http or https address of the sync server itself (same scheme, host and
// port as serverUrl): the check's window goes nowhere else.
bool isOnServer(const std::string& serverUrl, const std::string& url);

} // namespace vesk
