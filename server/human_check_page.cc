/*
 * Builds two complete HTML documents as strings: the form with its button, and the closing page.
 * Both go through page(), which adds the head and the style for the chosen look.
 */
#include "server/human_check_page.h"

namespace vesk::sync {
namespace {

// The body goes in as it stands, without escaping, so it must already be HTML.
std::string page(bool dark, const std::string& body) {
  const char* background = dark ? "#0f1115" : "#f7f8fa";
  const char* text = dark ? "#e6e8eb" : "#1b1f24";
  const char* accent = dark ? "#5b9dff" : "#2563eb";
  // Starting with a std::string makes each "+" below join text; two plain literals can't be added.
  return std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                     "<meta name=\"viewport\" content=\"width=device-width\">"
                     "<title>Human check</title><style>"
                     "body{margin:0;display:flex;min-height:100vh;align-items:center;"
                     "justify-content:center;font:15px Inter,system-ui,sans-serif;background:") +
         background + ";color:" + text +
         "}main{text-align:center}button{font:inherit;font-weight:600;padding:10px 20px;"
         "border:0;border-radius:8px;color:#fff;background:" +
         accent + ";cursor:pointer}</style></head><body><main>" + body + "</main></body></html>";
}

} // namespace

// The visit and the note are the server's own texts (base64url, digits and dots; sentences).
std::string humanCheckPage(bool dark, const std::string& visit, const std::string& note) {
  // An empty note leaves out its whole paragraph. The hidden "theme" field sends the current look
  // back with the visit, so that whoever handles the post can answer in the same look.
  return page(dark, "<p>Confirm that a person is creating this account.</p>" +
                        (note.empty() ? std::string() : "<p>" + note + "</p>") +
                        "<form method=\"post\" action=\"/turnstile/pass\">"
                        "<input type=\"hidden\" name=\"theme\" value=\"" +
                        std::string(dark ? "dark" : "light") +
                        "\"><input type=\"hidden\" name=\"visit\" value=\"" + visit +
                        "\"><button type=\"submit\">I am a person</button></form>");
}

std::string humanCheckDonePage(bool dark) {
  return page(dark, "<p>Check complete. You can go back to Vesk.</p>");
}

} // namespace vesk::sync
