// Payouts against loopback stand-ins written from the providers' public
// documents: an LNURL-pay server for Lightning addresses, an LND node's REST
// API and ZBD's REST API.

#include "server/Ledger.hpp"
#include "server/wallet/Bolt11.hpp"
#include "server/wallet/Lnurl.hpp"
#include "server/wallet/Providers.hpp"
#include "server/wallet/SafeFetch.hpp"
#include "tests/server/ServerFixture.hpp"
#include "tests/server/TestCertificate.hpp"

#include <boost/json.hpp>
#include <httplib.h>
#include <openssl/sha.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <fstream>
#include <mutex>
#include <thread>

namespace server::testing {
namespace {

using namespace server::wallet;

// Hashes the exact bytes of the text. LNURL-pay compares an invoice's description hash with the
// metadata string as served, so even reformatted JSON would give another hash.
std::string Sha256Hex(const std::string& text) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
    return ToHex(std::vector<std::uint8_t>(d, d + SHA256_DIGEST_LENGTH));
}

// Reads two digits at a time and drops a single digit left at the end: "abc" gives the one byte
// ab.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Regroups bytes into bech32's 5-bit words. Each field is converted by itself because each starts
// on a word boundary: 32 bytes make 52 words with 4 bits of padding, and 65 bytes make exactly
// 104.
void PushWords(std::vector<std::uint8_t>& words, const std::vector<std::uint8_t>& bytes) {
    const auto more = bech32::ToWords(bytes);
    words.insert(words.end(), more.begin(), more.end());
}

// An invoice as a payee's node writes it, signed with the key of BOLT #11's examples.
std::string MakeInvoice(std::int64_t amountMsat, const std::string& descriptionHash, const std::string& paymentHash,
                        const std::string& network = "bc") {
    // The unit n is a billionth of a bitcoin, or 100 msat, and p a tenth of a msat. So 21'000 msat
    // is written 210n, while 1'234 msat has no whole number of n and becomes 12340p.
    const std::string amount = amountMsat % 100 == 0 ? std::to_string(amountMsat / 100) + "n"
                                                     : std::to_string(amountMsat * 10) + "p";
    std::vector<std::uint8_t> words;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    // The timestamp takes seven words, 35 bits, with the highest bits first. No expiry field
    // follows, so BOLT #11's default of one hour counts from this moment.
    for (int i = 6; i >= 0; --i) words.push_back(static_cast<std::uint8_t>((now >> (5 * i)) & 31));
    // Tag 1 is the payment hash and tag 23 the description hash. Both must be 64 hex digits,
    // because the length written for each field is fixed at 52 words.
    for (auto [type, hex] : {std::pair<std::uint8_t, std::string>{1, paymentHash}, {23, descriptionHash}}) {
        words.push_back(type);
        words.push_back(1);   // 52 words: 1 * 32 + 20
        words.push_back(20);
        PushWords(words, FromHex(hex));
    }
    const std::string hrp = "ln" + network + amount;
    static const std::vector<std::uint8_t> kKey = FromHex("e126f68f7eafcc8b74f54d269fe206be715000f94dac067d1c04a8ca3b2db734");
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_SIGN);
    secp256k1_ecdsa_recoverable_signature sig;
    // The signature covers the prefix and the words before it, so the hash has to be taken before
    // the signature's own words are appended.
    const auto hash = InvoiceSigningHash(hrp, words);
    secp256k1_ecdsa_sign_recoverable(ctx, &sig, hash.data(), kKey.data(), nullptr, nullptr);
    // 64 bytes of r and s, then the recovery id. The invoice names no payee; a reader recovers the
    // node's public key from these 65 bytes.
    std::vector<std::uint8_t> compact(65);
    int recid = 0;
    secp256k1_ecdsa_recoverable_signature_serialize_compact(ctx, compact.data(), &recid, &sig);
    compact[64] = static_cast<std::uint8_t>(recid);
    secp256k1_context_destroy(ctx);
    PushWords(words, compact);
    return bech32::Encode(hrp, words);
}

// A loopback server, HTTPS when it has a certificate.
class StandIn {
public:
    // Only creates the server. The owner adds its routes and then calls Start(), so that the
    // listening thread begins with the table complete.
    explicit StandIn(const std::filesystem::path& certDir = {}) {
        if (!certDir.empty())
            server_ = std::make_unique<httplib::SSLServer>((certDir / "cert.pem").c_str(), (certDir / "key.pem").c_str());
        else
            server_ = std::make_unique<httplib::Server>();
    }
    // stop() ends the listening loop and must come first, or join would wait for good. Destroying
    // a thread that is still joinable would end the whole program; without a Start() there is
    // nothing to join.
    ~StandIn() {
        server_->stop();
        if (thread_.joinable()) thread_.join();
    }
    httplib::Server& Routes() { return *server_; }
    // The system picks a free port, so servers of several tests do not clash. The call returns
    // only once the loop runs, so neither a request nor a stop() can come before the server is up.
    int Start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return port_;
    }
    int Port() const { return port_; }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

// Returns nothing, which lets a handler write "return Json(...)" to answer and leave in one
// statement.
void Json(httplib::Response& res, const boost::json::value& v, int status = 200) {
    res.status = status;
    res.set_content(boost::json::serialize(v), "application/json");
}

// Served to the payer and hashed into the invoice from this one constant, so the two agree byte
// for byte unless a test name asks otherwise.
const std::string kMetadata = R"([["text/plain","Pay alice on localhost"]])";
// Every well-formed invoice here carries this hash, which makes it the reference the tests expect
// from the LND provider.
const std::string kPaymentHash = "4b1f9c0e1d2a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4";

// LUD-16 / LUD-06 as a Lightning address host answers, one behaviour per name.
class LnurlServer {
public:
    // The name travels on into the callback path, so a name that misbehaves only in the second
    // step, such as wrongamount, still gets a proper first answer.
    explicit LnurlServer(const std::filesystem::path& certDir) : http_(certDir) {
        http_.Routes().Get(R"(/.well-known/lnurlp/([a-z.+\-_]+))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.matches[1];
            std::lock_guard lock(mutex_);
            wellKnownHits++;
            // Read while answering, not while the routes are set up: the port is still 0 until
            // Start() has bound it.
            const std::string self = "https://localhost:" + std::to_string(http_.Port());
            // The limits are in millisatoshis: 1000 is 1 sat and 100'000'000 is 100000 sats.
            boost::json::object pay{{"tag", "payRequest"},
                                    {"callback", self + "/cb/" + name},
                                    {"minSendable", 1000},
                                    {"maxSendable", 100'000'000},
                                    {"metadata", kMetadata}};
            // The target would answer properly, so a client that followed the redirect would end
            // up with a valid invoice and the test would notice.
            if (name == "redirect") {
                res.status = 302;
                res.set_header("Location", self + "/.well-known/lnurlp/alice");
                return;
            }
            // The refusal comes with HTTP status 200, so a client has to look into the body to see
            // it.
            if (name == "refuses") return Json(res, boost::json::object{{"status", "ERROR"}, {"reason", "no such user"}});
            // The first host is acceptable and only the callback is not, so the payer must check
            // the second URL as strictly as the first.
            if (name == "private") pay["callback"] = "https://10.0.0.1/cb/alice";
            if (name == "plain") pay["callback"] = "http://localhost:" + std::to_string(http_.Port()) + "/cb/alice";
            if (name == "small") pay["maxSendable"] = 5000;
            // Still valid JSON with the right fields; only its size of more than 100 KiB gives a
            // reason to refuse it.
            if (name == "huge") pay["padding"] = std::string(100 * 1024, 'x');
            Json(res, pay);
        });
        http_.Routes().Get(R"(/cb/([a-z.+\-_]+))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.matches[1];
            const std::int64_t amount = std::stoll(req.get_param_value("amount"));
            std::lock_guard lock(mutex_);
            callbackHits++;
            // Starts from the right invoice, and a special name replaces it. The replacements for
            // wrongamount, wronghash and testnet are properly signed, so only comparing their
            // contents reveals them.
            std::string pr = MakeInvoice(amount, Sha256Hex(kMetadata), kPaymentHash);
            if (name == "wrongamount") pr = MakeInvoice(amount * 10, Sha256Hex(kMetadata), kPaymentHash);
            if (name == "wronghash") pr = MakeInvoice(amount, Sha256Hex("other metadata"), kPaymentHash);
            if (name == "testnet") pr = MakeInvoice(amount, Sha256Hex(kMetadata), kPaymentHash, "tb");
            if (name == "garbled") pr = "lnbc1notaninvoice";
            Json(res, boost::json::object{{"pr", pr}, {"routes", boost::json::array()}});
        });
        http_.Start();
    }
    std::string Domain() const { return "localhost:" + std::to_string(http_.Port()); }

    // Handlers run on the server's threads, so a test takes this lock before reading the counters.
    std::mutex mutex_;
    int wellKnownHits = 0;
    int callbackHits = 0;

private:
    StandIn http_;
};

// LND's REST API: pay a payment request, list payments.
class LndNode {
public:
    LndNode(const std::filesystem::path& certDir, std::string macaroon) : http_(certDir), macaroon_(std::move(macaroon)) {
        http_.Routes().Post("/v1/channels/transactions", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            // Checked before anything is recorded, so paid and feeLimit hold only what came with
            // the right macaroon.
            if (req.get_header_value("Grpc-Metadata-macaroon") != macaroon_)
                return Json(res, boost::json::object{{"code", 2}, {"message", "verification failed: signature mismatch"}}, 401);
            auto body = boost::json::parse(req.body).as_object();
            // Recorded before the answer is chosen. The list counts the payment requests the node
            // was handed, including those it then reports as failed.
            paid.push_back(std::string(body.at("payment_request").as_string()));
            feeLimit = std::string(body.at("fee_limit").at("fixed").as_string());
            // An error in the body is the node's own word that the payment failed. The 503 below
            // says nothing about whether it was started.
            if (answer == "error") return Json(res, boost::json::object{{"payment_error", "no_route"}});
            if (answer == "down") return Json(res, boost::json::object{{"code", 14}, {"message", "unavailable"}}, 503);
            // This payment_hash is too short to be the invoice's 32 bytes, so the reference
            // expected by the tests has to come from the decoded invoice.
            Json(res, boost::json::object{{"payment_error", ""}, {"payment_preimage", "AAEC"}, {"payment_hash", "S0s="}});
        });
        http_.Routes().Get("/v1/payments", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            // An empty listedStatus leaves the list empty, which is how a node looks that never
            // heard of the payment.
            boost::json::array list;
            if (!listedStatus.empty())
                list.push_back(boost::json::object{{"payment_hash", kPaymentHash}, {"status", listedStatus}});
            Json(res, boost::json::object{{"payments", list}});
        });
        http_.Start();
    }
    std::string Url() const { return "https://localhost:" + std::to_string(http_.Port()); }

    std::mutex mutex;
    std::vector<std::string> paid;
    std::string feeLimit;
    // "error" and "down" select the failures; other values give a successful payment.
    std::string answer = "paid";
    std::string listedStatus;

private:
    StandIn http_;
    std::string macaroon_;
};

// ZBD's REST API: pay a gamertag or a Lightning address, look a payment up.
class ZbdApi {
public:
    explicit ZbdApi(std::string key) : key_(std::move(key)) {
        // Sends the 401 itself, so a handler only has to return on false. The handlers hold it by
        // copy, because this local object is gone once the constructor ends.
        auto authorised = [this](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("apikey") == key_) return true;
            Json(res, boost::json::object{{"success", false}, {"message", "Invalid API key."}}, 401);
            return false;
        };
        http_.Routes().Post("/v0/gamertag/send-payment", [this, authorised](const httplib::Request& req, httplib::Response& res) {
            if (!authorised(req, res)) return;
            std::lock_guard lock(mutex);
            auto body = boost::json::parse(req.body).as_object();
            // Kept before the outcome is decided, so refused and failed calls also take a place in
            // requests; the tests index into it on that basis.
            requests.push_back(body);
            if (answer == "down") return Json(res, boost::json::object{{"success", false}}, 502);
            if (body.at("gamertag").as_string() != "player.one")
                return Json(res, boost::json::object{{"success", false}, {"message", "No user with such Gamertag."}}, 400);
            // The answer has two ids. The tests expect the transactionId as the reference for a
            // gamertag payment, while an address payment below has only id.
            Json(res, boost::json::object{{"success", true},
                                          {"data", boost::json::object{{"id", "49cccd62-b686-4057-9f44-f492bd54ac39"},
                                                                       {"status", "settled"},
                                                                       {"transactionId", "78fb6474-d791-47a1-bda1-a4b9023898c0"},
                                                                       {"amount", body.at("amount")}}},
                                          {"message", "Payment done."}});
        });
        // Answers "pending" whatever the answer member says, so an address payment is settled only
        // by a later lookup.
        http_.Routes().Post("/v0/ln-address/send-payment", [this, authorised](const httplib::Request& req, httplib::Response& res) {
            if (!authorised(req, res)) return;
            std::lock_guard lock(mutex);
            requests.push_back(boost::json::parse(req.body).as_object());
            Json(res, boost::json::object{{"success", true},
                                          {"data", boost::json::object{{"id", "a1b2c3d4-0000-4000-8000-000000000001"},
                                                                       {"status", "pending"}}},
                                          {"message", "Payment is processing."}});
        });
        // Gamertag payments and address payments are looked up under different paths. The path
        // taken is kept with the id, so a test can see that the right one was asked.
        http_.Routes().Get(R"(/v0/(gamertag/transaction|payments)/([0-9a-f\-]+))", [this, authorised](const httplib::Request& req, httplib::Response& res) {
            if (!authorised(req, res)) return;
            std::lock_guard lock(mutex);
            looked.push_back(std::string(req.matches[1]) + "/" + std::string(req.matches[2]));
            Json(res, boost::json::object{{"success", true}, {"data", boost::json::object{{"status", lookedStatus}}}});
        });
        http_.Start();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(http_.Port()); }

    std::mutex mutex;
    std::vector<boost::json::object> requests;
    std::vector<std::string> looked;
    std::string answer = "paid";
    std::string lookedStatus = "completed";

private:
    StandIn http_;
    std::string key_;
};

// Takes whole sats; turning them into millisatoshis is the provider's work. beforeSend stays
// unset, so nothing is asked before sending unless a test adds it.
PayoutOrder Order(std::string key, std::int64_t sats, Destination to) {
    PayoutOrder order;
    order.providerKey = std::move(key);
    order.sats = sats;
    order.destination = std::move(to);
    order.description = "Brightpip withdrawal";
    return order;
}

// The certificate is made once for the suite and shared, as the servers and the clients need the
// same file.
class Payouts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certDir_ = new std::filesystem::path(FreshFolder("payout-cert"));
        ASSERT_TRUE(WriteSelfSigned(*certDir_ / "cert.pem", *certDir_ / "key.pem", "DNS:localhost,IP:127.0.0.1"));
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*certDir_);
        delete certDir_;
    }
    // The certificate is self-signed and so serves as its own authority. With loopback false the
    // settings are those of a server that may reach public hosts only.
    LnurlSettings Lnurl(bool loopback = true) const {
        LnurlSettings s;
        s.allowLoopback = loopback;
        s.caFile = (*certDir_ / "cert.pem").string();
        s.timeoutMs = 3000;
        return s;
    }
    // The domain includes the port, since the LNURL server does not listen on the usual HTTPS
    // port.
    Destination Address(const std::string& name) const {
        return Destination{Destination::Kind::LightningAddress, name + "@" + lnurl_.Domain(), name, lnurl_.Domain()};
    }
    static std::int64_t Now() {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    }

    static std::filesystem::path* certDir_;
    // Built anew for each test, after SetUpTestSuite has written the certificate it loads, so the
    // hit counters start at zero.
    LnurlServer lnurl_{*certDir_};
};
std::filesystem::path* Payouts::certDir_ = nullptr;

TEST_F(Payouts, ALightningAddressGivesAnInvoiceOnlyWhenEveryCheckHolds) {
    struct Case {
        const char* name;
        std::int64_t msat;
        const char* error;  // nullptr: an invoice
    };
    // error is a part of the expected message, so each case must fail for its own reason. 21'000
    // msat is above the 5 sats that "small" takes, and 500 msat is below alice's minimum of 1 sat.
    const Case cases[] = {
        {"alice", 21'000, nullptr},
        {"wrongamount", 21'000, "another amount"},
        {"wronghash", 21'000, "metadata"},
        {"testnet", 21'000, "another chain"},
        {"garbled", 21'000, "does not decode"},
        {"refuses", 21'000, "no such user"},
        {"redirect", 21'000, "redirect"},
        {"private", 21'000, "not a public address"},
        {"plain", 21'000, "only HTTPS"},
        {"small", 21'000, "takes 1 to 5 sats"},
        {"huge", 21'000, "larger than"},
        {"alice", 500, "takes 1 to 100000 sats"},
    };
    for (const Case& c : cases) {
        auto invoice = InvoiceForAddress(Address(c.name), c.msat, Lnurl(), Now());
        if (!c.error) {
            ASSERT_TRUE(invoice) << c.name << ": " << invoice.error();
            EXPECT_EQ(invoice->invoice.amountMsat, c.msat);
            EXPECT_EQ(invoice->invoice.paymentHash, kPaymentHash);
            // The public key recovered from the signature, which belongs to the key MakeInvoice
            // signs with.
            EXPECT_EQ(invoice->invoice.payeeNodeId, "03e7156ae33b0a208d0744199163177e909e80176e55d97a2f221ede0f934dd9ad");
        } else {
            ASSERT_FALSE(invoice) << c.name;
            EXPECT_NE(invoice.error().find(c.error), std::string::npos) << c.name << ": " << invoice.error();
        }
    }
}

TEST_F(Payouts, LoopbackAndPrivateHostsAreRefusedUnlessTestsAllowLoopback) {
    auto refused = InvoiceForAddress(Address("alice"), 21'000, Lnurl(false), Now());
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("not a public address"), std::string::npos) << refused.error();
    {
        std::lock_guard lock(lnurl_.mutex_);
        // The address is judged before a request goes out, so the server must not have seen even
        // the first one.
        EXPECT_EQ(lnurl_.wellKnownHits, 0);
    }
    struct Case {
        const char* ip;
        bool isPublic;
    };
    const Case cases[] = {
        {"8.8.8.8", true},       {"2001:4860:4860::8888", true}, {"127.0.0.1", false}, {"127.8.9.10", false},
        {"::1", false},          {"10.1.2.3", false},            {"172.16.5.4", false}, {"172.32.0.1", true},
        {"192.168.1.1", false},  {"169.254.169.254", false},     {"100.64.0.1", false}, {"0.0.0.0", false},
        {"224.0.0.1", false},    {"fc00::1", false},             {"fe80::1", false},    {"::ffff:10.0.0.1", false},
        {"::ffff:8.8.8.8", true}, {"64:ff9b::a00:1", false},     {"::", false},         {"not an address", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPublicAddress(c.ip, false), c.isPublic) << c.ip;
    EXPECT_TRUE(IsPublicAddress("127.0.0.1", true));
    EXPECT_TRUE(IsPublicAddress("::1", true));
    // The switch opens loopback only; other private ranges stay closed.
    EXPECT_FALSE(IsPublicAddress("10.1.2.3", true));
}

TEST_F(Payouts, LndPaysTheCheckedInvoiceWithTheMacaroonAndNothingElse) {
    LndNode node(*certDir_, "0201036c6e64");
    LndSettings lnd;
    lnd.restUrl = node.Url();
    lnd.tlsCertFile = (*certDir_ / "cert.pem").string();
    lnd.feeLimitSats = 7;
    LndProvider provider(lnd, Lnurl(), "0201036c6e64");
    PayoutOrder order = Order("key-1", 21, Address("alice"));
    std::string noted;
    // Allows sending only while the node has no payment. The first Pay finds the list empty and
    // goes ahead; the second finds one entry and is turned down, so the same hook tests both
    // answers.
    order.beforeSend = [&](const std::string& ref) {
        std::lock_guard lock(node.mutex);
        noted = ref;
        // The reference is kept before the node hears of the payment.
        return node.paid.empty();
    };

    PayoutOutcome paid = provider.Pay(order);
    EXPECT_EQ(paid.result, PayoutResult::Paid) << paid.detail;
    EXPECT_EQ(paid.providerRef, kPaymentHash);
    EXPECT_EQ(noted, kPaymentHash);
    // Not kept: not sent.
    PayoutOutcome unrecorded = provider.Pay(order);
    // Failed and not Unknown: nothing was sent, so the amount can be given back.
    EXPECT_EQ(unrecorded.result, PayoutResult::Failed);
    // Left in place, the hook would go on refusing, since the node's list is no longer empty, and
    // the cases below would fail for the wrong reason.
    order.beforeSend = nullptr;
    {
        std::lock_guard lock(node.mutex);
        ASSERT_EQ(node.paid.size(), 1u);
        EXPECT_EQ(DecodeBolt11(node.paid[0])->amountMsat, 21'000);
        EXPECT_EQ(node.feeLimit, "7");
    }
    // An invoice that fails a check is never handed to the node.
    order.destination = Address("wrongamount");
    EXPECT_EQ(provider.Pay(order).result, PayoutResult::Failed);
    order.destination = Address("redirect");
    EXPECT_EQ(provider.Pay(order).result, PayoutResult::Failed);
    // An LND node has no notion of gamertags, so the order fails without a payment.
    order.destination = Destination{Destination::Kind::Gamertag, "player.one", "", ""};
    EXPECT_EQ(provider.Pay(order).result, PayoutResult::Failed);
    {
        std::lock_guard lock(node.mutex);
        EXPECT_EQ(node.paid.size(), 1u);
    }

    order.destination = Address("alice");
    node.answer = "error";
    // The node itself reported the failure, so it is final. After the 503 the payment may or may
    // not be under way, so the result is Unknown and keeps its reference for a later Check.
    EXPECT_EQ(provider.Pay(order).result, PayoutResult::Failed);
    node.answer = "down";
    PayoutOutcome unknown = provider.Pay(order);
    EXPECT_EQ(unknown.result, PayoutResult::Unknown);
    EXPECT_EQ(unknown.providerRef, kPaymentHash);

    // Check needs only the reference. A payment absent from the node's list has failed, one in
    // flight stays open, and one that succeeded is paid.
    PayoutRecord pending;
    pending.providerRef = kPaymentHash;
    EXPECT_EQ(provider.Check(pending).result, PayoutResult::Failed);  // the node never started it
    node.listedStatus = "IN_FLIGHT";
    EXPECT_EQ(provider.Check(pending).result, PayoutResult::Unknown);
    node.listedStatus = "SUCCEEDED";
    EXPECT_EQ(provider.Check(pending).result, PayoutResult::Paid);

    LndProvider wrongKey(lnd, Lnurl(), "00ff");
    // The node is still set to "down", but the macaroon is checked first. A 401 means the payment
    // was never taken on, so this is Failed and not Unknown.
    EXPECT_EQ(wrongKey.Pay(order).result, PayoutResult::Failed);
}

TEST_F(Payouts, ZbdPaysGamertagsAndAddressesInMillisatoshis) {
    ZbdApi zbd("test-api-key");
    ZbdSettings settings;
    settings.apiBaseUrl = zbd.Url();
    settings.timeoutSeconds = 3;
    ZbdProvider provider(settings, "test-api-key");

    PayoutOutcome paid = provider.Pay(Order("key-1", 50, Destination{Destination::Kind::Gamertag, "player.one", "", ""}));
    EXPECT_EQ(paid.result, PayoutResult::Paid) << paid.detail;
    EXPECT_EQ(paid.providerRef, "78fb6474-d791-47a1-bda1-a4b9023898c0");
    PayoutOutcome unknownTag = provider.Pay(Order("key-2", 50, Destination{Destination::Kind::Gamertag, "nobody", "", ""}));
    EXPECT_EQ(unknownTag.result, PayoutResult::Failed);
    EXPECT_NE(unknownTag.detail.find("No user with such Gamertag."), std::string::npos) << unknownTag.detail;
    zbd.answer = "down";
    // A 502 does not tell whether the payment went through, so it must not be treated as a
    // refusal.
    EXPECT_EQ(provider.Pay(Order("key-3", 50, Destination{Destination::Kind::Gamertag, "player.one", "", ""})).result,
              PayoutResult::Unknown);

    // No server is asked about this address here; the provider passes it to ZBD as written.
    Destination address{Destination::Kind::LightningAddress, "someone@example.org", "someone", "example.org"};
    PayoutOutcome pending = provider.Pay(Order("key-4", 21, address));
    // Pending counts as Unknown, with the id kept so that Check can ask again.
    EXPECT_EQ(pending.result, PayoutResult::Unknown);
    EXPECT_EQ(pending.providerRef, "a1b2c3d4-0000-4000-8000-000000000001");
    {
        std::lock_guard lock(zbd.mutex);
        // One request for each key from key-1 to key-4, the refused and the failed one included,
        // so index 3 is the address payment. 50 sats went out as 50000 and 21 as 21000.
        ASSERT_EQ(zbd.requests.size(), 4u);
        EXPECT_EQ(zbd.requests[0].at("amount").as_string(), "50000");
        EXPECT_EQ(zbd.requests[3].at("lnAddress").as_string(), "someone@example.org");
        EXPECT_EQ(zbd.requests[3].at("amount").as_string(), "21000");
        EXPECT_EQ(zbd.requests[3].at("internalId").as_string(), "key-4");
    }

    // The record does not name the kind of destination. An address is looked up under payments and
    // a gamertag under gamertag/transaction, as the two entries below show.
    PayoutRecord record;
    record.destination = "someone@example.org";
    record.providerRef = pending.providerRef;
    EXPECT_EQ(provider.Check(record).result, PayoutResult::Paid);
    zbd.lookedStatus = "TRANSACTION_STATUS_FAILED";
    record.destination = "player.one";
    record.providerRef = paid.providerRef;
    EXPECT_EQ(provider.Check(record).result, PayoutResult::Failed);
    // A reference that is not a plain id gives Unknown, not Failed, and leaves no lookup behind:
    // looked stays at two.
    record.providerRef = "../../v0/wallet";
    EXPECT_EQ(provider.Check(record).result, PayoutResult::Unknown);
    {
        std::lock_guard lock(zbd.mutex);
        ASSERT_EQ(zbd.looked.size(), 2u);
        EXPECT_EQ(zbd.looked[0], "payments/a1b2c3d4-0000-4000-8000-000000000001");
        EXPECT_EQ(zbd.looked[1], "gamertag/transaction/78fb6474-d791-47a1-bda1-a4b9023898c0");
    }
    ZbdProvider wrongKey(settings, "guess");
    EXPECT_EQ(wrongKey.Pay(Order("key-5", 50, Destination{Destination::Kind::Gamertag, "player.one", "", ""})).result,
              PayoutResult::Failed);
}

// The wallet endpoint paying through ZBD's API: what the provider refuses
// comes back to the player's balance.
class WalletThroughZbd : public ServerFixture {
protected:
    // The hook takes the URL from zbd_, whose constructor has already started it and so knows its
    // port. The high rate limits keep throttling out of the test.
    void Tune(ServerOptions& options) override {
        options.adjustSettings = [this](ServerSettings& s) {
            s.rateLimit = {1e6, 1e6};
            s.wallet.payoutProvider = "zbd";
            s.wallet.zbd.apiBaseUrl = zbd_.Url();
            s.wallet.zbd.apiKey = "test-api-key";
            s.wallet.zbd.apiKeyEnv = "";
            s.wallet.withdrawMinSats = 1;
        };
    }
    ZbdApi zbd_{"test-api-key"};
};

TEST_F(WalletThroughZbd, PaysAndReturnsWhatZbdRefuses) {
    TempCredentials who = Player("p-zbd");
    {
        // Puts 100 on the balance directly through the ledger; the scope releases the storage
        // before the first withdrawal.
        auto storage = OpenStorage();
        ASSERT_TRUE(storage);
        ASSERT_EQ(Ledger(**storage, 1).Credit("p-zbd", 100, "test", "test:zbd")->outcome, PostingOutcome::Posted);
    }
    // The recipient is pasted into the JSON without escaping, so it must not contain quotes or
    // backslashes.
    auto withdraw = [&](const std::string& to, int amount) {
        return client_->PostApi(who, "/live/wallet",
                                BasePayload("p-zbd", R"("requestType":"withdraw","amount":)" + std::to_string(amount) +
                                                         R"(,"gamertag":")" + to + "\""));
    };
    // Two withdrawals of 60 are more than the 100 available, so the second can succeed only if the
    // refused one was returned in full.
    Reply refused = withdraw("nobody", 60);
    EXPECT_EQ(refused.status, 422) << refused.body;
    EXPECT_EQ(boost::json::parse(refused.body).at("currentWalletAmount").as_int64(), 100);
    Reply paid = withdraw("player.one", 60);
    ASSERT_EQ(paid.status, 200) << paid.body;
    auto body = boost::json::parse(paid.body).as_object();
    EXPECT_EQ(body.at("withdrawalAmount").as_int64(), 60);
    EXPECT_EQ(body.at("currentWalletAmount").as_int64(), 40);
    EXPECT_EQ(body.at("payoutStatus").as_string(), "paid");
    EXPECT_EQ(body.at("payoutProvider").as_string(), "zbd");
    std::lock_guard lock(zbd_.mutex);
    // Both attempts reached ZBD, the refused one first; 60 sats are 60000 in the second.
    ASSERT_EQ(zbd_.requests.size(), 2u);
    EXPECT_EQ(zbd_.requests[1].at("amount").as_string(), "60000");
}

// The wallet endpoint paying Lightning addresses through LNURL-pay and LND.
class WalletThroughLnd : public ServerFixture {
protected:
    // The order matters: the servers load the certificate as they are built, so it is written
    // first. That is why they are pointers filled in here and not plain members.
    WalletThroughLnd() : certs_(FreshFolder("lnd-cert")) {
        WriteSelfSigned(certs_ / "cert.pem", certs_ / "key.pem", "DNS:localhost,IP:127.0.0.1");
        // The file holds the macaroon's raw bytes, while the node compares against hex. The server
        // has to convert: these six bytes become 0201036c6e64.
        std::ofstream(certs_ / "admin.macaroon", std::ios::binary) << std::string("\x02\x01\x03lnd", 6);
        lnurl_ = std::make_unique<LnurlServer>(certs_);
        node_ = std::make_unique<LndNode>(certs_, "0201036c6e64");
    }
    ~WalletThroughLnd() override { std::filesystem::remove_all(certs_); }
    // Both servers were started in the constructor, so their ports are known. The LND and LNURL
    // clients are given the same self-signed certificate to trust.
    void Tune(ServerOptions& options) override {
        options.adjustSettings = [this](ServerSettings& s) {
            s.rateLimit = {1e6, 1e6};
            s.wallet.payoutProvider = "lnd";
            s.wallet.lnd.restUrl = node_->Url();
            s.wallet.lnd.tlsCertFile = (certs_ / "cert.pem").string();
            s.wallet.lnd.macaroonFile = (certs_ / "admin.macaroon").string();
            s.wallet.lnd.macaroonEnv = "";
            s.wallet.lnurl.allowLoopback = true;
            s.wallet.lnurl.caFile = (certs_ / "cert.pem").string();
            s.wallet.withdrawMinSats = 1;
        };
    }
    std::filesystem::path certs_;
    std::unique_ptr<LnurlServer> lnurl_;
    std::unique_ptr<LndNode> node_;
};

TEST_F(WalletThroughLnd, PaysALightningAddressAndOffersNoGamertags) {
    TempCredentials who = Player("p-lnd");
    {
        auto storage = OpenStorage();
        ASSERT_TRUE(storage);
        ASSERT_EQ(Ledger(**storage, 1).Credit("p-lnd", 100, "test", "test:lnd")->outcome, PostingOutcome::Posted);
    }
    auto call = [&](const std::string& fields) { return client_->PostApi(who, "/live/wallet", BasePayload("p-lnd", fields)); };
    auto get = boost::json::parse(call(R"("requestType":"get")").body).as_object();
    EXPECT_FALSE(get.at("zebedeeSupported").as_bool());
    // A gamertag is turned down as a bad request with 400, whereas a payout that fails later gives
    // 422.
    EXPECT_EQ(call(R"("requestType":"withdraw","amount":10,"gamertag":"player.one")").status, 400);

    Reply wrong = call(R"("requestType":"withdraw","amount":10,"gamertag":"wrongamount@)" + lnurl_->Domain() + "\"");
    EXPECT_EQ(wrong.status, 422) << wrong.body;
    // The invoice asked for ten times the amount and was rejected, so the 10 sats are back on the
    // balance.
    EXPECT_EQ(boost::json::parse(wrong.body).at("currentWalletAmount").as_int64(), 100);
    // The LNURL server's routes match lower-case names only, so "Alice" is paid only if the name
    // is lowered first.
    Reply paid = call(R"("requestType":"withdraw","amount":21,"gamertag":"Alice@)" + lnurl_->Domain() + "\"");
    ASSERT_EQ(paid.status, 200) << paid.body;
    EXPECT_EQ(boost::json::parse(paid.body).at("withdrawalAmount").as_int64(), 21);
    // 100 - 21 = 79; neither earlier attempt has cost the player anything.
    EXPECT_EQ(boost::json::parse(paid.body).at("currentWalletAmount").as_int64(), 79);
    std::lock_guard lock(node_->mutex);
    // Only the good invoice came to the node: the gamertag and the wrong amount were stopped
    // before it.
    ASSERT_EQ(node_->paid.size(), 1u);
    EXPECT_EQ(DecodeBolt11(node_->paid[0])->amountMsat, 21'000);
}

}  // namespace
}  // namespace server::testing
