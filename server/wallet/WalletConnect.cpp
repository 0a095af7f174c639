/*
 * Runs the one-time sign-in that ties an Ethereum address to a player, from making the link to
 * storing the binding. Start creates a session and hands back its token; the page's script then
 * calls Challenge, which stores a message and nonce for the session, and Complete, which checks
 * the signed message against that stored copy. The session row in storage is what these steps
 * share, so Complete turns down a session that had no Challenge before it. Status reads the same
 * row for the game.
 */
#include "server/wallet/WalletConnect.hpp"
#include "server/wallet/Ethereum.hpp"
#include "server/wallet/SignIn.hpp"

#include "server/Log.hpp"
#include "server/SecretBox.hpp"

#include <openssl/evp.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>

namespace server::wallet {
namespace {

constexpr std::string_view kAlphanumeric = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// With 62 symbols at about 5.95 bits each, 43 of them give the 256 bits. PlausibleToken requires
// exactly this length, so changing it makes links already handed out invalid.
constexpr std::size_t kTokenLength = 43;  // about 256 bits
constexpr const char* kStatement = "Connect this wallet to your Brightpip player for the NFT bonus.";

// Sessions are kept by the hash of their token: a copy of the database hands out no live link.
std::string SessionId(const std::string& token) {
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_Digest(token.data(), token.size(), digest, &size, EVP_sha256(), nullptr);
    return HexOf(std::string_view(reinterpret_cast<const char*>(digest), size));
}

bool PlausibleToken(const std::string& token) {
    return token.size() == kTokenLength &&
           std::all_of(token.begin(), token.end(), [](char c) { return kAlphanumeric.find(c) != std::string::npos; });
}

// "host[:port]" of "scheme://host[:port][/...]".
std::string AuthorityOf(const std::string& baseUrl) {
    const std::size_t scheme = baseUrl.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    return baseUrl.substr(start, baseUrl.find('/', start) - start);
}

PageReply Json(int status, boost::json::object body) {
    PageReply r;
    r.status = status;
    r.body = boost::json::serialize(body);
    return r;
}

PageReply Refused(int status, const std::string& message) {
    return Json(status, boost::json::object{{"ok", false}, {"message", message}});
}

std::string Text(const boost::json::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    const auto* s = v ? v->if_string() : nullptr;
    return s ? std::string(s->data(), s->size()) : std::string();
}

// A test wallet script is believed only from this machine.
bool LoopbackScript(const std::string& url) {
    return url.rfind("http://127.0.0.1:", 0) == 0 || url.rfind("http://localhost:", 0) == 0;
}

}  // namespace

WalletConnect::WalletConnect(const NftSettings& settings, Storage& storage, const Clock& clock)
    : settings_(settings), storage_(storage), clock_(clock) {}

// Stores the session before the token is let out, so no link is given for a row that was not
// saved; on failure out is left as it came.
bool WalletConnect::Start(const std::string& uid, const std::string& baseUrl, boost::json::object& out) {
    const std::int64_t now = clock_.NowMs();
    const std::string token = RandomAlphanumeric(kTokenLength, kAlphanumeric);
    WalletSession session;
    session.id = SessionId(token);
    session.uid = uid;
    session.createdMs = now;
    // A setting of zero or less still gives the session one second, since the floor applies before
    // the change to milliseconds: 600 becomes 600,000 ms and 0 becomes 1,000 ms.
    session.expiresMs = now + std::max<std::int64_t>(1, settings_.sessionSeconds) * 1000;
    if (auto s = storage_.CreateWalletSession(session); !s) {
        log::Error("cannot store a wallet connect session: {}", s.error());
        return false;
    }
    out["session"] = token;
    out["url"] = baseUrl + "/connect-wallet?session=" + token;
    out["expiresAt"] = session.expiresMs;
    return true;
}

bool WalletConnect::Status(const std::string& uid, const std::string& token, boost::json::object& out) {
    // The answer for a malformed, unknown or foreign token is set first, so the early returns
    // below need not say which of them it was; false is kept for a failed read.
    out["status"] = "expired";
    if (!PlausibleToken(token)) return true;
    auto found = storage_.FindWalletSession(SessionId(token));
    if (!found) {
        log::Error("cannot read a wallet connect session: {}", found.error());
        return false;
    }
    if (!*found || (*found)->uid != uid) return true;
    const WalletSession& s = **found;
    switch (s.status) {
        case WalletSessionStatus::Connected:
            out["status"] = "connected";
            out["walletAddress"] = s.address;
            break;
        case WalletSessionStatus::Refused:
            out["status"] = "refused";
            out["message"] = s.detail;
            break;
        case WalletSessionStatus::Pending:
            // Expiry matters for a pending session alone: one that was connected or refused keeps
            // reporting that after its time has passed.
            if (s.expiresMs > clock_.NowMs()) out["status"] = "pending";
            break;
    }
    return true;
}

PageReply WalletConnect::Page() const {
    PageReply r;
    r.contentType = "text/html; charset=utf-8";
    std::string scripts;
    std::string extraOrigin;
    if (!settings_.testWalletScript.empty() && LoopbackScript(settings_.testWalletScript)) {
        const std::string& url = settings_.testWalletScript;
        extraOrigin = " " + url.substr(0, url.find('/', 7));
        scripts = "<script src=\"" + url + "\"></script>";
    }
    // Goes after the test wallet, because connect.js looks for window.ethereum as soon as it runs.
    // The path is relative, so it also works when the base URL has a path of its own.
    scripts += "<script src=\"connect-wallet/connect.js\"></script>";
    // Scripts may come from files of this origin but not from inline code, which is why Script is
    // served on its own; the inline style block in the page needs its exception. connect-src lets
    // the script fetch the challenge and completion steps.
    r.contentSecurityPolicy = "default-src 'none'; script-src 'self'" + extraOrigin + "; connect-src 'self'" +
                              extraOrigin + "; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";
    r.body =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Connect your wallet: Brightpip</title>"
        "<style>body{font-family:sans-serif;background:#3d124f;color:#fff;text-align:center;padding:2em}"
        "button{background:#f7931a;color:#fff;border:0;padding:.8em 1.6em;border-radius:2em;font-weight:bold;"
        "font-size:1em;margin:1em}#status{min-height:3em}</style>"
        "</head><body data-state=\"idle\"><h1>Connect your wallet</h1>"
        "<p>Sign a message with your wallet to prove the address is yours. Signing costs nothing and sends "
        "no transaction.</p>"
        "<p><button id=\"connect\" type=\"button\">Connect wallet</button></p>"
        "<p id=\"status\"></p>" +
        scripts + "</body></html>\n";
    return r;
}

PageReply WalletConnect::Script() const {
    PageReply r;
    r.contentType = "text/javascript; charset=utf-8";
    // Connects at once when a wallet is present, otherwise waits for the button. The wallet gets
    // the message as hex of its UTF-8 bytes, padded to two digits (10 becomes 0a), and Complete
    // gets it back unaltered, since it is compared with the stored text. A failure frees the
    // button: if the player declined to sign, the session is still pending and a click asks for a
    // new challenge; after a refusal by Complete the link is spent.
    r.body = R"js((function () {
  'use strict';
  var session = new URLSearchParams(location.search).get('session') || '';
  var status = document.getElementById('status');
  var button = document.getElementById('connect');
  function say(text, state) {
    status.textContent = text;
    if (state) document.body.setAttribute('data-state', state);
  }
  function hex(text) {
    var bytes = new TextEncoder().encode(text), out = '0x';
    for (var i = 0; i < bytes.length; i++) out += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
    return out;
  }
  async function reply(response) {
    var body = {};
    try { body = await response.json(); } catch (e) {}
    if (!response.ok || body.ok === false) throw new Error(body.message || 'The server refused (' + response.status + ').');
    return body;
  }
  async function connect() {
    if (!window.ethereum) { say('No browser wallet was found. Add a wallet to this browser and open the link again.', 'failed'); return; }
    button.disabled = true;
    try {
      say('Asking your wallet for an account...', 'working');
      var accounts = await window.ethereum.request({ method: 'eth_requestAccounts' });
      if (!accounts || !accounts.length) throw new Error('The wallet gave no account.');
      var address = String(accounts[0]);
      var challenge = await reply(await fetch('connect-wallet/challenge?session=' + encodeURIComponent(session) +
        '&address=' + encodeURIComponent(address), { cache: 'no-store' }));
      say('Sign the message in your wallet...', 'signing');
      var signature = await window.ethereum.request({ method: 'personal_sign', params: [hex(challenge.message), address] });
      await reply(await fetch('connect-wallet/complete', {
        method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ session: session, address: address, message: challenge.message, signature: signature })
      }));
      say('Your wallet is connected. You can go back to the game.', 'connected');
    } catch (e) {
      say((e && e.message) || String(e), 'failed');
      button.disabled = false;
    }
  }
  button.addEventListener('click', connect);
  if (window.ethereum) connect();
})();
)js";
    return r;
}

PageReply WalletConnect::Challenge(const std::string& token, const std::string& addressText,
                                   const std::string& baseUrl) {
    const std::int64_t now = clock_.NowMs();
    const auto address = ParseAddress(addressText);
    if (!address) return Refused(400, "That is not an Ethereum address.");
    if (!PlausibleToken(token)) return Refused(404, "This link is not valid; start again from the game.");
    const std::string id = SessionId(token);
    auto found = storage_.FindWalletSession(id);
    if (!found) return Refused(500, "The connection could not be read; try again.");
    if (!*found || (*found)->status != WalletSessionStatus::Pending || (*found)->expiresMs <= now)
        return Refused(410, "This link has expired or was used; start again from the game.");

    SignInMessage m;
    m.domain = AuthorityOf(baseUrl);
    m.address = ChecksumAddress(*address);
    m.statement = kStatement;
    m.uri = baseUrl + "/connect-wallet";
    m.chainId = settings_.chainId;
    m.nonce = RandomAlphanumeric(16, kAlphanumeric);
    m.issuedAtMs = now;
    // The message must not outlive its session: with 60 seconds of the session left and
    // messageSeconds at 300, it expires in 60.
    m.expirationMs = std::min((*found)->expiresMs, now + std::max<std::int64_t>(1, settings_.messageSeconds) * 1000);
    const std::string text = SignInText(m);
    // The exact text is kept because Complete compares against it. Storage may still decline after
    // the check above has passed, and that ends in the same 410.
    auto issued = storage_.ChallengeWalletSession(id, WalletChallenge{*address, m.nonce, text, *m.expirationMs}, now);
    if (!issued) return Refused(500, "The connection could not be saved; try again.");
    if (!*issued) return Refused(410, "This link has expired or was used; start again from the game.");
    return Json(200, boost::json::object{{"message", text}});
}

PageReply WalletConnect::Complete(const std::string& body) {
    const std::int64_t now = clock_.NowMs();
    boost::system::error_code ec;
    boost::json::value input = boost::json::parse(body, ec);
    const auto* o = ec ? nullptr : input.if_object();
    if (!o) return Refused(400, "The request is not a JSON object.");
    const std::string token = Text(*o, "session");
    if (!PlausibleToken(token)) return Refused(404, "This link is not valid; start again from the game.");
    const std::string id = SessionId(token);
    auto found = storage_.FindWalletSession(id);
    if (!found) return Refused(500, "The connection could not be read; try again.");
    // An empty nonce means Challenge has not run for this session. Expiry is not tested here: now
    // goes to VerifySignIn and ConnectWalletSession instead.
    if (!*found || (*found)->status != WalletSessionStatus::Pending || (*found)->nonce.empty())
        return Refused(410, "This sign-in was used already or never asked for; start again from the game.");
    // A reference into found, which the refuse lambda also uses, so found has to stay alive and
    // unchanged until the end.
    const WalletSession& session = **found;

    // Every way the proof can fail ends the session: a new attempt gets a new link and nonce.
    auto refuse = [&](const std::string& why) {
        log::Info("wallet connection of player {} refused: {}", session.uid, why);
        if (auto s = storage_.RefuseWalletSession(id, why, now); !s)
            log::Error("cannot refuse a wallet connect session: {}", s.error());
        return Refused(403, "The wallet could not be connected: " + why + ".");
    };
    const std::string message = Text(*o, "message");
    if (message != session.message) return refuse("the signed message is not the one issued");
    const auto claimed = ParseAddress(Text(*o, "address"));
    if (!claimed || *claimed != session.address) return refuse("the address is not the one asked about");
    auto issued = ParseSignIn(session.message);
    if (!issued) return refuse("the issued message cannot be read");
    // Complete gets no base URL, so domain and URI are taken back out of the stored message.
    // Address and nonce come from the session row and the chain from the current settings, so a
    // chain id changed between the two steps is what the message is then held to.
    const SignInExpectation expected{issued->domain, session.address, issued->uri, settings_.chainId, session.nonce};
    auto signer = VerifySignIn(message, Text(*o, "signature"), expected, now);
    if (!signer) return refuse(signer.error());
    // The nonce goes along so the binding is tied to this challenge. A storage error here returns
    // without calling refuse, so the player can try again, unlike a clear no.
    auto connected = storage_.ConnectWalletSession(id, session.nonce, now);
    if (!connected) return Refused(500, "The connection could not be saved; try again.");
    if (!*connected) return refuse("the sign-in was used already or has expired");
    log::Info("wallet {} bound to player {}", *signer, session.uid);
    return Json(200, boost::json::object{{"ok", true}, {"address", *signer}});
}

}  // namespace server::wallet
