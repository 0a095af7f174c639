// "Framework-Analytics": the app-event stream, crash reports counted by
// signature, push messages queued by the operator command, and ratings.

#include "tests/server/ServerFixture.hpp"

#include <cstdio>

namespace server::testing {
namespace {

// Calls the function as a signed player and checks the outcome from three sides: the reply, the
// rows in the database, and the output of the operator command run on the same data.
class AnalyticsFunction : public ServerFixture {
protected:
    Reply Call(const TempCredentials& who, const std::string& uid, const std::string& fields) {
        return client_->Invoke(who, "Framework-Analytics", BasePayload(uid, fields));
    }
    // A failure inside the function is told by the X-Amz-Function-Error header, so the status
    // alone would not show it. A body that does not parse becomes a JSON null, and the caller's
    // at() then throws, which fails the test.
    boost::json::value Ok(const Reply& r) {
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.Header("X-Amz-Function-Error"), "") << r.body;
        boost::system::error_code ec;
        auto v = boost::json::parse(r.body, ec);
        return ec ? boost::json::value() : v;
    }
    // Returns the first column of the first row, so it serves for a plain value as well as for
    // COUNT(*). Any failure, or no row at all, gives -1, which cannot be mistaken for a count of
    // zero.
    std::int64_t Count(const std::string& sql) {
        auto db = OpenDatabase();
        if (!db) return -1;
        auto stmt = db->Prepare(sql.c_str());
        if (!stmt) return -1;
        auto row = (*stmt)->Step();
        return row && *row ? (*stmt)->Int(0) : -1;
    }
    // brightpip-server --data DIR ARGS...: exit status and output.
    int Command(const std::string& args, std::string* output) {
        std::string line = std::string(BRIGHTPIP_SERVER_EXE) + " --data '" + data_.string() + "' ";
        if (!database_.empty()) line += "--database '" + database_ + "' ";
        // The line goes through the shell, so callers quote their own values that contain spaces.
        // Standard error is merged in because popen reads standard output only, and the tests look
        // for error messages too.
        line += args + " 2>&1";
        FILE* p = ::popen(line.c_str(), "r");
        if (!p) return -1;
        char buffer[512];
        output->clear();
        while (std::fgets(buffer, sizeof buffer, p)) *output += buffer;
        const int status = ::pclose(p);
        // A process ended by a signal has no exit status and is reported as -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// Builds a report with two frames. Only the top function and its offset vary; the signal name
// stays SIGSEGV whatever number is passed, so reports for signals 11 and 6 differ in the number
// alone.
std::string CrashFields(const std::string& reportId, int signal, const std::string& top, std::int64_t offset) {
    return R"("requestType":"crashReport","reportId":")" + reportId + R"(","signal":)" + std::to_string(signal) +
           R"(,"signalName":"SIGSEGV","crashedVersion":"1.4.2","crashedMs":1000,"frames":[{"module":"brightpip","function":")" +
           top + R"(","offset":)" + std::to_string(offset) +
           R"(},{"module":"brightpip","function":"main","offset":40}])";
}

TEST_F(AnalyticsFunction, EventsAreStoredInTheirOwnStreamAndABatchResentIsStoredOnce) {
    auto who = Player("p-an");
    const std::string batch =
        R"("requestType":"events","batchId":"b-1","events":[{"name":"ad_impression","params":{"value":0.01,"currency":"USD"}},{"name":"app_open"}])";
    auto first = Ok(Call(who, "p-an", batch));
    EXPECT_EQ(first.at("accepted").as_int64(), 2);
    EXPECT_FALSE(first.at("duplicate").as_bool());
    // The same batchId from the same player marks the resend. It is answered without an error, and
    // the count below stays at 2 instead of rising to 4.
    EXPECT_TRUE(Ok(Call(who, "p-an", batch)).at("duplicate").as_bool());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM analytics_events WHERE uid = 'p-an'"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM analytics_events WHERE name = 'ad_impression' AND body LIKE '%\"USD\"%'"), 1);
    EXPECT_EQ(EventsStored(who.identityId), 0);  // not in the event batches

    struct Case {
        const char* fields;
        const char* says;
    };
    // Each request breaks one rule, and the error must name the field at fault. For example, "b 2"
    // is refused for the space in it, and params must be an object, not an array.
    const Case refused[] = {
        {R"("requestType":"events","events":[{"name":"x"}])", "batchId"},
        {R"("requestType":"events","batchId":"b 2","events":[{"name":"x"}])", "batchId"},
        {R"("requestType":"events","batchId":"b-3","events":[{"params":{}}])", "name"},
        {R"("requestType":"events","batchId":"b-4","events":[{"name":"x","params":[1]}])", "params"},
        {R"("requestType":"crashReport","reportId":"r","signal":0,"frames":[{"module":"m"}])", "signal"},
        {R"("requestType":"crashReport","reportId":"r","signal":11,"frames":[])", "frames"},
        {R"("requestType":"review","stars":6)", "stars"},
        {R"("requestType":"guess")", "requestType"},
    };
    for (const Case& c : refused) {
        Reply r = Call(who, "p-an", c.fields);
        EXPECT_EQ(r.Header("X-Amz-Function-Error"), "Unhandled") << c.fields;
        EXPECT_NE(r.body.find(c.says), std::string::npos) << r.body;
    }
    // The refused requests left nothing behind: the two rows are those of the first batch.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM analytics_events"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM crash_reports"), 0);
}

TEST_F(AnalyticsFunction, CrashReportsAreCountedPerSignatureAndAResentReportOnce) {
    auto a = Player("p-crash-a");
    auto b = Player("p-crash-b");
    auto one = Ok(Call(a, "p-crash-a", CrashFields("r-1", 11, "game::Deal()", 12)));
    EXPECT_EQ(one.at("count").as_int64(), 1);
    // The same fault in another run of another player: other offsets, the same signature.
    auto two = Ok(Call(b, "p-crash-b", CrashFields("r-1", 11, "game::Deal()", 99)));
    EXPECT_EQ(two.at("signature"), one.at("signature"));
    // Both players used the report id r-1 and both were counted, so an id identifies a report only
    // together with its player.
    EXPECT_EQ(two.at("count").as_int64(), 2);
    // A resend of a report counts once.
    EXPECT_EQ(Ok(Call(b, "p-crash-b", CrashFields("r-1", 11, "game::Deal()", 99))).at("count").as_int64(), 2);
    // Another signal or another top frame is another fault.
    auto other = Ok(Call(a, "p-crash-a", CrashFields("r-2", 6, "game::Deal()", 12)));
    EXPECT_NE(other.at("signature"), one.at("signature"));
    EXPECT_EQ(other.at("count").as_int64(), 1);
    EXPECT_NE(Ok(Call(a, "p-crash-a", CrashFields("r-3", 11, "game::Hint()", 12))).at("signature"),
              one.at("signature"));
    // Four rows: r-1 from each player, then r-2 and r-3. The resend added none.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM crash_reports"), 4);

    std::string out;
    ASSERT_EQ(Command("crashes", &out), 0) << out;
    const std::string sig(one.at("signature").as_string());
    // rfind with position 0 matches only at the start of the output, so this signature, with its
    // count of 2, must be the first line.
    EXPECT_EQ(out.rfind(sig + "\t2\t", 0), 0u) << out;  // most reports first
    EXPECT_NE(out.find("\tSIGSEGV in game::Deal() (brightpip)\n"), std::string::npos) << out;
    // Signal 11 in Deal, signal 6 in Deal and signal 11 in Hint.
    EXPECT_NE(out.find("3 signatures"), std::string::npos) << out;
}

TEST_F(AnalyticsFunction, AQueuedPushMessageReachesItsPlayerUntilConfirmed) {
    auto who = Player("p-push");
    auto other = Player("p-else");
    std::string out;
    ASSERT_EQ(Command("push --uid p-push --title Hello --body 'New tournament' --guid msg-1", &out), 0) << out;
    EXPECT_EQ(out, "queued msg-1\n");
    EXPECT_EQ(Command("push --uid nobody --body x", &out), 1);
    EXPECT_NE(out.find("no player nobody"), std::string::npos) << out;
    ASSERT_EQ(Command("push --uid p-push", &out), 0) << out;
    // Without --guid the command makes up an id, which is cut out of "queued ID\n": 7 characters
    // are skipped, and the 8 taken off the length are those 7 plus the line break. For "queued
    // msg-1\n", 13 characters long, that leaves 5, "msg-1".
    const std::string second = out.substr(7, out.size() - 8);

    // Fetching does not remove a message: the second one, listed here, is listed again at the end
    // because it was not confirmed.
    auto messages = Ok(Call(who, "p-push", R"("requestType":"messages")")).at("messages").as_array();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].at("from").as_string(), "brightpip-server");
    EXPECT_EQ(messages[0].at("data").at("messageGUID").as_string(), "msg-1");
    EXPECT_EQ(messages[0].at("data").at("body").as_string(), "New tournament");
    EXPECT_EQ(messages[1].at("data").at("messageGUID").as_string(), second);
    EXPECT_TRUE(Ok(Call(other, "p-else", R"("requestType":"messages")")).at("messages").as_array().empty());

    // Another player cannot confirm them; their own confirmation ends the delivery.
    EXPECT_EQ(Ok(Call(other, "p-else", R"("requestType":"messagesReceived","guids":["msg-1"])")).at("confirmed"), 0);
    EXPECT_EQ(Ok(Call(who, "p-push", R"("requestType":"messagesReceived","guids":["msg-1"])")).at("confirmed"), 1);
    // "confirmed" counts the messages this request newly confirmed, so a repeat gives 0 and no
    // error.
    EXPECT_EQ(Ok(Call(who, "p-push", R"("requestType":"messagesReceived","guids":["msg-1"])")).at("confirmed"), 0);
    messages = Ok(Call(who, "p-push", R"("requestType":"messages")")).at("messages").as_array();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].at("data").at("messageGUID").as_string(), second);
}

TEST_F(AnalyticsFunction, APlayersFirstRatingIsKept) {
    auto who = Player("p-rate");
    EXPECT_TRUE(Ok(Call(who, "p-rate", R"("requestType":"review","stars":4,"comment":"  Nice deal  ")"))
                    .at("stored")
                    .as_bool());
    EXPECT_FALSE(Ok(Call(who, "p-rate", R"("requestType":"review","stars":1)")).at("stored").as_bool());
    // This reads the stars themselves, not a number of rows. A 4 shows that the later 1 did not
    // replace the first rating and that the spaces around the comment were trimmed; with no
    // matching row the result would be -1.
    EXPECT_EQ(Count("SELECT stars FROM reviews WHERE uid = 'p-rate' AND comment = 'Nice deal'"), 4);
}

}  // namespace
}  // namespace server::testing
