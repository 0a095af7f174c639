/*
 * Checks that the preferences store keeps typed values across reopening, a killed process and a
 * damaged file. Setters and deletes return an error, so false means success, while getters return
 * an optional that is empty for a missing key or another kind. Most tests write in an inner scope
 * so that the store closes before the next Open reads the same folder. Messages from the store
 * collect in reports_, which stays empty unless something went wrong.
 */
#include "base/prefs/PrefsStore.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using engine::prefs::PrefsStore;
using engine::prefs::Value;

namespace {

class PrefsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("brightpip-prefs-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Returns null after recording a failure, so callers check the store before using it. The
    // callback keeps a pointer to the fixture, so a store must not outlive the test.
    std::unique_ptr<PrefsStore> Open() {
        auto r = PrefsStore::Open(dir_, [this](std::string_view line) { reports_.emplace_back(line); });
        EXPECT_TRUE(r.store) << r.error;
        return std::move(r.store);
    }

    fs::path dir_;
    std::vector<std::string> reports_;
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text a writer stores in round i: its number, then a body only that round produces.
std::string Payload(int i, std::size_t size) {
    // Payload(27, 3) is "27:bbb". The letters repeat every 26 rounds, but the number in front
    // keeps the texts distinct.
    std::string text = std::to_string(i) + ":";
    text.append(size, static_cast<char>('a' + i % 26));
    return text;
}

}  // namespace

TEST_F(PrefsStoreTest, ValuesOfEachKindSurviveReopen) {
    // The explicit length of 22 keeps the text after the embedded zero byte, where a plain C
    // string would end.
    const std::string odd_text("line\nquote\" nul\0 caf\xc3\xa9", 22);
    {
        auto store = Open();
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->SetString("text", odd_text));
        EXPECT_FALSE(store->SetString("empty", ""));
        EXPECT_FALSE(store->SetInt("min", std::numeric_limits<std::int32_t>::min()));
        EXPECT_FALSE(store->SetInt("max", std::numeric_limits<std::int32_t>::max()));
        EXPECT_FALSE(store->SetFloat("tenth", 0.1f));
        EXPECT_FALSE(store->SetFloat("inf", -std::numeric_limits<float>::infinity()));
        EXPECT_FALSE(store->SetFloat("nan", std::nanf("")));
        EXPECT_FALSE(store->SetString("changes kind", "was text"));
        // Writing a key with another kind replaces its value, so the text stored just before must
        // be gone.
        EXPECT_FALSE(store->SetInt("changes kind", 5));
        EXPECT_FALSE(store->SetString("' OR 1=1; DROP TABLE prefs; --", "kept literally"));
    }
    auto store = Open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetString("text"), odd_text);
    EXPECT_EQ(store->GetString("empty"), "");
    EXPECT_EQ(store->GetInt("min"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(store->GetInt("max"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(store->GetFloat("tenth"), 0.1f);
    EXPECT_EQ(store->GetFloat("inf"), -std::numeric_limits<float>::infinity());
    // NaN never equals itself, so the test asks first whether a value exists and then whether it
    // is NaN.
    ASSERT_TRUE(store->GetFloat("nan"));
    EXPECT_TRUE(std::isnan(*store->GetFloat("nan")));
    EXPECT_EQ(store->GetInt("changes kind"), 5);
    EXPECT_EQ(store->GetString("' OR 1=1; DROP TABLE prefs; --"), "kept literally");

    // One value per key: another kind's getter sees nothing; keys are case-sensitive.
    EXPECT_FALSE(store->GetString("changes kind"));
    EXPECT_FALSE(store->GetInt("tenth"));
    EXPECT_FALSE(store->GetFloat("text"));
    EXPECT_FALSE(store->GetInt("MIN"));
    EXPECT_TRUE(store->Has("empty"));
    EXPECT_FALSE(store->Has("Empty"));

    auto all = store->All();
    // Ten writes leave nine keys, since "changes kind" was written twice.
    EXPECT_EQ(all.size(), 9u);
    EXPECT_EQ(all.at("max"), Value(std::numeric_limits<std::int32_t>::max()));
    EXPECT_EQ(all.at("text"), Value(odd_text));
    EXPECT_TRUE(reports_.empty());
}

TEST_F(PrefsStoreTest, DeleteRemovesOneKeyAndDeleteAllEveryKey) {
    {
        auto store = Open();
        store->SetInt("a", 1);
        store->SetInt("b", 2);
        store->SetString("c", "3");
        EXPECT_FALSE(store->Delete("a"));
        // Deleting a key that does not exist is not an error.
        EXPECT_FALSE(store->Delete("never there"));
        EXPECT_FALSE(store->Has("a"));
        EXPECT_EQ(store->GetInt("b"), 2);
    }
    {
        auto store = Open();
        EXPECT_FALSE(store->Has("a"));
        EXPECT_EQ(store->All().size(), 2u);
        EXPECT_FALSE(store->DeleteAll());
    }
    EXPECT_TRUE(Open()->All().empty());
}

TEST_F(PrefsStoreTest, LargeTextRoundTrips) {
    const std::string big = Payload(7, 6'500'000);
    {
        auto store = Open();
        EXPECT_FALSE(store->SetString("LastGameKey", big));
        // The second write replaces a value of 6.5 million bytes with a longer one, so the
        // reopened store must show neither the old text nor a cut one.
        EXPECT_FALSE(store->SetString("LastGameKey", big + "more"));
    }
    auto store = Open();
    EXPECT_EQ(store->GetString("LastGameKey"), big + "more");
}

// A child writes and acknowledges each returned call through a pipe; the parent
// kills it at once and then reads. Every acknowledged value must be there, whole.
TEST_F(PrefsStoreTest, AcknowledgedWritesSurviveAKilledProcess) {
    struct Case {
        const char* name;
        std::size_t size;
        int acks_before_kill;
    };
    for (auto [name, size, acks] : {Case{"small", 8, 40}, Case{"large", 300'000, 6}}) {
        SCOPED_TRACE(name);
        fs::remove_all(dir_);
        { Open()->SetString("before", "earlier value"); }

        int pipe_fd[2];
        ASSERT_EQ(::pipe(pipe_fd), 0);
        // The store opened above is already closed here. An SQLite connection must not be carried
        // across a fork, so the child opens its own.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe_fd[0]);
            auto r = PrefsStore::Open(dir_, [](std::string_view) {});
            // _exit ends the child without running the test framework's cleanup or flushing output
            // buffers copied from the parent. The codes 3, 4 and 5 tell which step failed.
            if (!r.store) ::_exit(3);
            for (int i = 1;; ++i) {
                if (r.store->SetString("counter", Payload(i, size)) || r.store->SetInt("n", i)) ::_exit(4);
                // The round number is sent only after both setters have returned, so each number
                // the parent reads stands for two finished writes.
                if (::write(pipe_fd[1], &i, sizeof i) != sizeof i) ::_exit(5);
            }
        }
        ::close(pipe_fd[1]);
        int acked = 0;
        // Blocks until enough rounds are acknowledged, leaving the last round number in acked. The
        // parent has closed its own write end, so if the child dies early the read returns 0 and
        // the assertion fails instead of waiting forever.
        for (int got = 0; got < acks; ++got) ASSERT_EQ(::read(pipe_fd[0], &acked, sizeof acked), (ssize_t)sizeof acked);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipe_fd[0]);
        // Makes sure the kill ended the child, not one of its own error exits.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child exited on its own with " << WEXITSTATUS(status);

        auto store = Open();
        ASSERT_TRUE(store);
        auto n = store->GetInt("n");
        ASSERT_TRUE(n);
        // The child may finish more rounds between the last read and the kill, so n can be ahead
        // of acked but not behind it.
        EXPECT_GE(*n, acked);
        auto text = store->GetString("counter");
        ASSERT_TRUE(text);
        int round = std::stoi(*text);
        EXPECT_GE(round, *n);       // "counter" is written first in each round
        // A kill between the two writes of round 41 leaves "counter" at 41 and n at 40. A larger
        // gap would mean that a finished write was lost.
        EXPECT_LE(round, *n + 1);
        EXPECT_EQ(*text, Payload(round, size));
        EXPECT_EQ(store->GetString("before"), "earlier value");
        EXPECT_TRUE(reports_.empty()) << reports_.front();
    }
}

TEST_F(PrefsStoreTest, DamagedFileIsReportedMovedAsideAndReplaced) {
    struct Case {
        const char* name;
        void (*damage)(const fs::path& file);
    };
    const Case cases[] = {
        {"not a database",
         [](const fs::path& file) { std::ofstream(file, std::ios::binary) << "this is no database, just text"; }},
        {"overwritten pages",
         [](const fs::path& file) {
             std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
             // The first 4096 bytes stay intact, so the file still begins like a database and the
             // damage shows only further in.
             f.seekp(4096);
             f << std::string(3 * 4096, '\xab');
         }},
        {"a folder in its place", [](const fs::path& file) { fs::create_directories(file / "inside"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        reports_.clear();
        {
            auto store = Open();
            // Stores 100,000 bytes of text, far more than the 16,384 bytes the overwrite reaches,
            // so it hits pages in use.
            for (int i = 0; i < 200; ++i) store->SetString("key" + std::to_string(i), std::string(500, 'x'));
        }
        const fs::path file = dir_ / PrefsStore::kFileName;
        // A folder cannot be created while a file has its name.
        if (std::string(c.name) == "a folder in its place") fs::remove(file);
        c.damage(file);
        // Taken before the store opens again, because opening moves the damaged file away.
        const bool was_file = fs::is_regular_file(file);
        const std::string damaged_bytes = was_file ? ReadFile(file) : "";

        auto store = Open();
        ASSERT_TRUE(store);
        ASSERT_EQ(reports_.size(), 1u);
        EXPECT_NE(reports_[0].find("is damaged"), std::string::npos) << reports_[0];
        EXPECT_NE(reports_[0].find("moved it aside to prefs.db.damaged-"), std::string::npos) << reports_[0];

        std::vector<fs::path> aside;
        // The -wal and -shm names are SQLite's side files. They are skipped so that only the main
        // file is counted.
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename().string().starts_with("prefs.db.damaged-") &&
                !entry.path().filename().string().ends_with("-wal") &&
                !entry.path().filename().string().ends_with("-shm"))
                aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        if (was_file) {
            // The damaged file is kept byte for byte, so its contents can still be examined later.
            EXPECT_EQ(ReadFile(aside[0]), damaged_bytes);
        }

        EXPECT_TRUE(store->All().empty());
        EXPECT_FALSE(store->SetInt("fresh", 1));
        // Closes the store first, so the next line reads the value from disk through a new one.
        store.reset();
        EXPECT_EQ(Open()->GetInt("fresh"), 1);
        EXPECT_EQ(reports_.size(), 1u) << "the fresh store opens cleanly";
    }
}

TEST_F(PrefsStoreTest, UnusableFolderIsAnErrorAndMemoryStoreStillWorks) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "file") << "x";
    // The parent of this path is a plain file, so the folder cannot be created. The failure comes
    // back in r.error and is also reported once.
    auto r = PrefsStore::Open(dir_ / "file" / "sub", [this](std::string_view line) { reports_.emplace_back(line); });
    EXPECT_FALSE(r.store);
    EXPECT_NE(r.error.find("cannot create the folder"), std::string::npos) << r.error;
    EXPECT_EQ(reports_.size(), 1u);

    auto memory = PrefsStore::OpenInMemory();
    ASSERT_TRUE(memory.store) << memory.error;
    EXPECT_FALSE(memory.store->SetFloat("f", 2.5f));
    EXPECT_EQ(memory.store->GetFloat("f"), 2.5f);
}
