/*
 * Builds the HTML page behind an invite code, with a link that opens the app and another to the
 * download page. InvitePage normalises the typed code first, and then every value it inserts goes
 * through Escaped, so the fixed markup around them keeps its structure.
 */
#include "server/wallet/InvitePage.hpp"

#include "server/functions/Text.hpp"

namespace server::wallet {

namespace {

// One pass over the input, so an inserted '&' is not escaped again: '<' becomes "&lt;", not
// "&amp;lt;". Both quote marks are covered, which lets the result stand inside an attribute.
std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

// Returns the raw link, with the code appended as it is and no percent-encoding. Markup needs it
// escaped because of the '&' between its parameters.
std::string InviteDeepLink(std::string_view code) {
    return "brightpip://open?utm_source=referral&utm_content=" + std::string(code);
}

std::optional<std::string> InvitePage(std::string_view typedCode, std::string_view baseUrl) {
    // Only a code of the referral alphabet makes a page: nothing else reaches the markup.
    const auto code = text::NormaliseCode(typedCode);
    if (!code) return std::nullopt;
    const std::string c = Escaped(*code);
    const std::string link = Escaped(InviteDeepLink(*code));
    // The path brings its own slash, so the base URL should come without a trailing one.
    const std::string download = Escaped(std::string(baseUrl) + "/public/more-games.html");
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>Join me in Vozeruzaz: Brightpip</title>"
           "<style>body{font-family:sans-serif;background:#3d124f;color:#fff;text-align:center;padding:2em}"
           "a.button{display:inline-block;background:#f7931a;color:#fff;padding:.8em 1.6em;border-radius:2em;"
           "text-decoration:none;font-weight:bold;margin:1em}code{font-size:1.6em;color:#ffc846}</style>"
           "</head><body><h1>Vozeruzaz: Brightpip</h1>"
           "<p>A friend invites you to play solitaire and earn sats.</p>"
           "<p>Invite code: <code id=\"code\">" +
           c +
           "</code></p>"
           "<p><a class=\"button\" id=\"open\" href=\"" +
           link +
           "\">Open in Brightpip</a></p>"
           "<p><a id=\"download\" href=\"" +
           download +
           "\">Get the game</a></p>"
           "</body></html>\n";
}

}  // namespace server::wallet
