// brightpip-server: the back end as a standalone program.
//   brightpip-server --listen ADDR:PORT --data DIR [--tls-cert F --tls-key F] [--config DIR]
//   brightpip-server ... --database postgresql://...   (the data in PostgreSQL, shared by instances)
//   brightpip-server --data DIR --backup FILE
//   brightpip-server --data DIR ledger credit|debit --uid U --sats N --reason R [--key K]
//   brightpip-server --data DIR ledger list --uid U [--limit N]
//   brightpip-server --data DIR ledger payouts | settle --payout ID --paid|--failed --reason R
//   brightpip-server --data DIR push --uid U [--title T] [--body B] [--guid G]
//   brightpip-server --data DIR crashes [--limit N]

#include "base/log/Log.hpp"
#include "server/AnalyticsCommand.hpp"
#include "server/EmbeddedServer.hpp"
#include "server/LedgerCommand.hpp"

#include <CLI/CLI.hpp>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace {

// Splits at the last colon, so the colons of a bracketed IPv6 address stay in the host:
// "[::1]:8080" gives "::1" and 8080. On false, host and port may already have been overwritten, so
// the caller must not use them.
bool SplitListen(const std::string& listen, std::string& host, int& port) {
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos) return false;
    host = listen.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // std::stoi throws on text that does not start with a number ("localhost:" leaves it an empty
    // string) and on a value too large for int. Both end as a plain false.
    try {
        std::size_t used = 0;
        port = std::stoi(listen.substr(colon + 1), &used);
        // stoi stops quietly at the first non-digit, so the count it used must match the whole
        // port text: "8080x" uses 4 of 5 characters and is refused. Port 0 passes, since it asks
        // for a free port.
        return used == listen.size() - colon - 1 && port >= 0 && port <= 65535 && !host.empty();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Runs in a fixed order: parse the options, set up the log, then do one job and return: a ledger
// command, a push or crashes command, a backup, or the server until a signal. Options that
// contradict each other or cannot be read after parsing return 2, a failed backup or start returns
// 1, and the commands return their own status.
int main(int argc, char** argv) {
    // The log names identities and the database holds sealed secrets: every
    // file and folder this program creates is its user's only.
    ::umask(077);
    CLI::App app{"Brightpip back end: identity pool, serverless functions, framework API, time and configuration"};
    std::string listen = "127.0.0.1:8080";
    std::string data;
    std::string config;
    std::string cert;
    std::string key;
    std::string backup;
    std::string database;
    std::string logLevel = "info";
    int threads = 0;
    app.add_option("--listen", listen, "address:port to listen on (port 0 picks a free one)");
    app.add_option("--data", data, "folder for the database and the credential key")->required();
    app.add_option("--database", database,
                   "postgresql://... : keep the data in that PostgreSQL database, shared by every instance "
                   "(default: SQLite in --data)")
        ->check([](const std::string& v) {
            // rfind with position 0 can match only at the start, so this is a prefix test. CLI11
            // takes an empty string from a check as "valid" and any other text as the error to
            // show.
            return v.rfind("postgresql://", 0) == 0 || v.rfind("postgres://", 0) == 0
                       ? std::string()
                       : std::string("--database wants a postgresql:// URI");
        });
    app.add_option("--config", config, "folder whose files replace the built-in configuration")->check(CLI::ExistingDirectory);
    app.add_option("--tls-cert", cert, "PEM certificate chain: serve HTTPS")->check(CLI::ExistingFile);
    app.add_option("--tls-key", key, "PEM private key of --tls-cert")->check(CLI::ExistingFile);
    app.add_option("--threads", threads, "most HTTP worker threads, one per open connection (default 1024)");
    app.add_option("--backup", backup, "copy the database of --data to FILE and exit (safe while a server runs)");
    app.add_option("--log-level", logLevel, "debug, info, warning or error")
        ->check(CLI::IsMember({"debug", "info", "warning", "error"}));

    server::LedgerCommand ledger;
    auto* ledgerCommand = app.add_subcommand("ledger", "credit, debit or list a player's ledger entries");
    // Exactly one ledger verb must be given. The choice of action after parsing relies on this
    // when it treats "none of the others" as list.
    ledgerCommand->require_subcommand(1);
    // Options a subcommand does not know are handed to its parent. With the same setting on each
    // verb below, --data may also follow "ledger credit".
    ledgerCommand->fallthrough();
    auto* credit = ledgerCommand->add_subcommand("credit", "pay sats from the reward pool to a player");
    auto* debit = ledgerCommand->add_subcommand("debit", "take sats from a player back to the reward pool");
    auto* list = ledgerCommand->add_subcommand("list", "a player's entries, newest first, and the balance");
    // Both verbs write into the same fields of `ledger`. They cannot clash, because a run parses
    // only one verb.
    for (CLI::App* change : {credit, debit}) {
        change->fallthrough();
        change->add_option("--uid", ledger.uid, "the player id")->required();
        // Zero and negative amounts are refused while parsing, so the direction of the money comes
        // from the verb alone and never from a sign.
        change->add_option("--sats", ledger.sats, "the amount")->required()->check(CLI::Range(std::int64_t{1}, INT64_MAX));
        change->add_option("--reason", ledger.reason, "why, for whoever reads the ledger later")->required();
        change->add_option("--key", ledger.key, "idempotency key: the same key never posts twice (default: a new one)");
    }
    list->fallthrough();
    list->add_option("--uid", ledger.uid, "the player id")->required();
    list->add_option("--limit", ledger.limit, "most entries shown")->check(CLI::Range(1, 1000));
    auto* payouts = ledgerCommand->add_subcommand("payouts", "the withdrawals still waiting for the provider's word");
    payouts->fallthrough();
    payouts->add_option("--limit", ledger.limit, "most payouts shown")->check(CLI::Range(1, 1000));
    auto* settle = ledgerCommand->add_subcommand("settle", "close a pending payout whose outcome the provider confirmed");
    settle->fallthrough();
    settle->add_option("--payout", ledger.payoutId, "the payout's id (ledger payouts)")->required();
    auto* settledPaid = settle->add_flag("--paid", ledger.paid, "the provider paid it");
    // Kept apart from ledger.paid, because paid == false alone cannot tell "--failed was given"
    // from "neither flag was given".
    bool settledFailed = false;
    auto* failedFlag = settle->add_flag("--failed", settledFailed, "the provider did not pay it: the sats go back");
    settledPaid->excludes(failedFlag);
    settle->add_option("--reason", ledger.reason, "what the provider said")->required();
    // Runs inside the parse, so the exception is reported like any other usage error. Giving both
    // flags is already refused by excludes; this catches giving neither.
    settle->callback([&] {
        if (!ledger.paid && !settledFailed) throw CLI::ValidationError("settle", "say --paid or --failed");
    });

    server::AnalyticsCommand analytics;
    // No fallthrough here or on crashes: the program-wide options such as --data go before the
    // subcommand's name.
    auto* push = app.add_subcommand("push", "queue a push message for a player (the app gets it at its next check)");
    push->add_option("--uid", analytics.uid, "the player id")->required();
    push->add_option("--title", analytics.title, "the message's title");
    push->add_option("--body", analytics.body, "the message's text");
    push->add_option("--guid", analytics.guid, "the messageGUID (default: a new one, printed)");
    auto* crashes = app.add_subcommand("crashes", "crash signatures of the app, most reports first, with counts");
    crashes->add_option("--limit", analytics.limit, "most signatures shown")->check(CLI::Range(1, 1000));
    // The macro returns from main on a bad command line and also after --help, so the code below
    // sees only options that passed their checks.
    CLI11_PARSE(app, argc, argv);

    engine::log::Options logOptions;
    logOptions.file_name = "brightpip-server.log";
    logOptions.folder = data;
    // The IsMember check lets four names through, so the last branch stands for "info".
    logOptions.level = logLevel == "debug"     ? engine::log::Level::Debug
                       : logLevel == "warning" ? engine::log::Level::Warning
                       : logLevel == "error"   ? engine::log::Level::Error
                                               : engine::log::Level::Info;
    // A log that cannot be set up is reported on stderr but does not stop the program.
    if (auto error = engine::log::Configure(logOptions)) std::fprintf(stderr, "log file: %s\n", error->c_str());

    // Commands are handled before the backup, TLS and listen options are looked at, so none of
    // those has an effect on them.
    if (ledgerCommand->parsed()) {
        ledger.dataDir = data;
        ledger.database = database;
        ledger.action = credit->parsed()    ? server::LedgerCommand::Action::Credit
                        : debit->parsed()   ? server::LedgerCommand::Action::Debit
                        : payouts->parsed() ? server::LedgerCommand::Action::Payouts
                        : settle->parsed()  ? server::LedgerCommand::Action::Settle
                                            : server::LedgerCommand::Action::List;
        const int status = server::RunLedgerCommand(ledger, stdout, stderr);
        engine::log::Flush();
        return status;
    }
    if (push->parsed() || crashes->parsed()) {
        analytics.dataDir = data;
        analytics.database = database;
        analytics.action =
            push->parsed() ? server::AnalyticsCommand::Action::Push : server::AnalyticsCommand::Action::Crashes;
        const int status = server::RunAnalyticsCommand(analytics, stdout, stderr);
        engine::log::Flush();
        return status;
    }
    // The backup call is given only the data folder, so it cannot reach data kept in PostgreSQL.
    // Refusing the pair avoids reporting a backup that lacks that data.
    if (!backup.empty() && !database.empty()) {
        std::fprintf(stderr, "--backup copies the SQLite database; back up PostgreSQL with pg_dump\n");
        return 2;
    }
    if (!backup.empty()) {
        server::Status s = server::BackupDataFolder(data, backup);
        if (!s) {
            std::fprintf(stderr, "backup failed: %s\n", s.error().c_str());
            return 1;
        }
        std::printf("backup written to %s\n", backup.c_str());
        return 0;
    }
    // True when just one of the two is set: with a certificate and no key it compares false with
    // true. Neither (plain HTTP) and both pass.
    if (cert.empty() != key.empty()) {
        std::fprintf(stderr, "--tls-cert and --tls-key go together\n");
        return 2;
    }

    server::ServerOptions options;
    if (!SplitListen(listen, options.host, options.port)) {
        std::fprintf(stderr, "--listen wants ADDRESS:PORT, got %s\n", listen.c_str());
        return 2;
    }
    options.dataDir = data;
    options.database = database;
    // Set only when given; otherwise the option keeps its default and the built-in configuration
    // applies.
    if (!config.empty()) options.configDir = config;
    options.tlsCertFile = cert;
    options.tlsKeyFile = key;
    options.threads = threads;

    // Each open connection holds a descriptor: allow as many as the system lets this user have.
    rlimit files{};
    // A process may raise its soft limit up to the hard limit without privileges. If either call
    // fails, the server simply goes on with the limit it had.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    // Every thread started from here on leaves SIGTERM and SIGINT to sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // This must stay ahead of Start, because new threads inherit the mask of the thread that
    // creates them. A signal that arrives while the server is still starting stays pending, and
    // sigwait then picks it up at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    server::EmbeddedServer backEnd(options);
    auto url = backEnd.Start();
    if (!url) {
        std::fprintf(stderr, "cannot start: %s\n", url.error().c_str());
        return 1;
    }
    std::printf("listening on %s\n", url->c_str());
    // Output to a pipe or file is buffered in full, so without this flush a parent process waiting
    // for the address might not see it while main sleeps in sigwait.
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    std::printf("signal %d: stopping\n", received);
    // Stop comes before the flush, so that whatever is logged during the shutdown is flushed too.
    backEnd.Stop();
    engine::log::Flush();
    return 0;
}
