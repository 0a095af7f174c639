/*
 * Runs the texture loader against a small HTTP server on loopback and counts the requests that
 * reach it. A load returns a task at once; the test then alternates Wait and Poll on the shared
 * client until the task is done. Pictures found in memory or in the cache folder give a task that
 * is already done and add no hit. Each test has its own folder, and a second loader on the same
 * folder stands for a later run of the program.
 */
#include "engine/ui/LoadHelper.hpp"

#include <gtest/gtest.h>

#include <cairo.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "engine/net/HttpClient.hpp"
#include "engine/render/Renderer.hpp"

namespace {

using engine::ui::LoadHelper;
using engine::ui::LoadOptions;
using engine::ui::TextureTask;

// A small PNG made with cairo: w x h, one colour.
std::string Png(int w, int h) {
  // The 5 x 3 picture served from this has unequal sides, so swapped width and height would show
  // in the size checks.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 1, 0.5, 0, 1);
  cairo_paint(cr);
  // The context is released before the surface is written out, and the surface only after the
  // write has filled the string.
  cairo_destroy(cr);
  std::string out;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int length) {
        // Cairo may hand over the PNG in several pieces, so each call appends to the string passed
        // as closure.
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(s);
  return out;
}

// Icons on loopback: /icon.png (5x3), /missing (404), /garbage (200, not a picture).
class IconServer {
 public:
  // The handlers run on the server's threads while the tests read the counter, which is why it is
  // atomic. Binding before the thread starts means the port is known as soon as the constructor
  // returns.
  IconServer() {
    server_.Get("/icon.png", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content(Png(5, 3), "image/png");
    });
    server_.Get("/missing", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.status = 404;
    });
    server_.Get("/garbage", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content("<html>not a picture</html>", "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Listening blocks until the server is stopped, so it needs a thread of its own. The loop
    // after it holds the constructor back until the server runs, so no test can send a request too
    // early.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~IconServer() {
    // Stopping makes the listen call return; joining first would wait for ever, and destroying a
    // thread that is not joined ends the program.
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::atomic<int> hits{0};

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class LoadHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs and other tests out of each other's cache.
    folder = std::filesystem::temp_directory_path() /
             ("loadhelper-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same name may have left, so every test starts without
    // cached files.
    std::filesystem::remove_all(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Polls until the task is done (or a generous number of rounds passed).
  void Await(const TextureTask& task) {
    // At 5 ms a round this waits about 20 seconds at most, so a lost reply fails the test instead
    // of hanging it.
    for (int i = 0; i < 4000 && !task.done(); ++i) {
      http.Wait(std::chrono::milliseconds(5));
      http.Poll();
    }
    ASSERT_TRUE(task.done());
  }

  // Members are destroyed in reverse order, so the client goes before the server it talks to. The
  // loaders are locals of the tests and go before the client and the renderer they use.
  IconServer server;
  engine::net::HttpClient http;
  std::unique_ptr<engine::render::Renderer> renderer = engine::render::Renderer::CreateHeadless(64, 64);
  std::filesystem::path folder;
};

TEST_F(LoadHelperTest, ADownloadBecomesATextureOfThePicturesSize) {
  LoadHelper images(http, *renderer);
  TextureTask task = images.LoadTexture(server.Url("/icon.png"));
  EXPECT_FALSE(task.done());  // never in the call that asked
  Await(task);
  ASSERT_TRUE(task.result()) << task.result().error();
  EXPECT_EQ(task.result()->width(), 5);
  EXPECT_EQ(task.result()->height(), 3);
}

TEST_F(LoadHelperTest, FailuresCompleteTheTaskWithTheReasonAndAreNotKept) {
  struct Case {
    std::string url, expected;
  };
  // In turn: an error status, a body that is no picture, a port where this server does not listen,
  // and a URL that is not HTTP. The expected text needs only to occur somewhere in the error.
  const Case cases[] = {
      {server.Url("/missing"), "HTTP 404"},
      {server.Url("/garbage"), "cannot decode"},
      {"http://127.0.0.1:1/icon.png", "failed"},
      {"file:///etc/passwd", "failed"},
  };
  LoadHelper images(http, *renderer, LoadOptions{folder});
  for (const Case& c : cases) {
    TextureTask task = images.LoadTexture(c.url);
    Await(task);
    ASSERT_FALSE(task.result()) << c.url;
    EXPECT_NE(task.result().error().find(c.expected), std::string::npos) << c.url << ": " << task.result().error();
  }
  // Nothing was kept: asking again downloads again.
  const int before = server.hits;
  Await(images.LoadTexture(server.Url("/missing")));
  EXPECT_EQ(server.hits, before + 1);
  // The folder may be absent or empty; either way no failed reply was written to it.
  EXPECT_FALSE(std::filesystem::exists(folder) && !std::filesystem::is_empty(folder));
}

TEST_F(LoadHelperTest, ACacheHitSendsNoRequest) {
  {
    // The block ends this loader's life, and its textures in memory with it, so the later loader
    // can only answer from disk.
    LoadHelper images(http, *renderer, LoadOptions{folder});
    // Two asks while the first is on its way share one GET.
    TextureTask first = images.LoadTexture(server.Url("/icon.png"));
    TextureTask second = images.LoadTexture(server.Url("/icon.png"));
    Await(first);
    Await(second);
    ASSERT_TRUE(second.result());
    EXPECT_EQ(server.hits, 1);
    // In memory: done at once, the same texture.
    TextureTask again = images.LoadTexture(server.Url("/icon.png"));
    ASSERT_TRUE(again.done());
    // Comparing the texture itself shows that it was reused, not decoded a second time.
    EXPECT_EQ(again.result()->texture, first.result()->texture);
    EXPECT_EQ(images.downloads(), 1u);
    // LoadAsyncTexture always downloads.
    Await(images.LoadAsyncTexture(server.Url("/icon.png")));
    EXPECT_EQ(server.hits, 2);
  }
  // The next run finds it on disk.
  LoadHelper nextRun(http, *renderer, LoadOptions{folder});
  TextureTask fromDisk = nextRun.LoadTexture(server.Url("/icon.png"));
  // There is no Await here: a copy on disk completes the task within the call.
  ASSERT_TRUE(fromDisk.done());
  ASSERT_TRUE(fromDisk.result());
  EXPECT_EQ(fromDisk.result()->width(), 5);
  EXPECT_EQ(server.hits, 2);
  EXPECT_EQ(nextRun.downloads(), 0u);
}

TEST_F(LoadHelperTest, ADamagedOrStaleCopyOnDiskIsFetchedAgain) {
  {
    LoadHelper images(http, *renderer, LoadOptions{folder});
    Await(images.LoadTexture(server.Url("/icon.png")));
  }
  ASSERT_EQ(server.hits, 1);
  // The loader picks the file names, so every file in the folder is overwritten. The temporary
  // stream closes at the end of the statement, which puts the bytes on disk before the next loader
  // looks.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ofstream(entry.path(), std::ios::trunc) << "half a pict";
  }
  LoadHelper damaged(http, *renderer, LoadOptions{folder});
  TextureTask task = damaged.LoadTexture(server.Url("/icon.png"));
  Await(task);
  EXPECT_TRUE(task.result());
  EXPECT_EQ(server.hits, 2);

  LoadOptions stale{folder};
  // With an age limit of zero even a copy written a moment ago is too old, so the third request
  // must go out.
  stale.maxAge = std::chrono::hours(0);
  LoadHelper old(http, *renderer, stale);
  Await(old.LoadTexture(server.Url("/icon.png")));
  EXPECT_EQ(server.hits, 3);
}

TEST_F(LoadHelperTest, AReplyAfterTheLoaderIsGoneDoesNothing) {
  // Declared outside the block so that the task outlives its loader.
  TextureTask task;
  {
    LoadHelper images(http, *renderer);
    task = images.LoadTexture(server.Url("/icon.png"));
  }
  // Keeps polling until the client has nothing pending, so the reply has been dealt with before
  // the check that the task stayed open.
  for (int i = 0; i < 400 && http.Pending() > 0; ++i) {
    http.Wait(std::chrono::milliseconds(5));
    http.Poll();
  }
  EXPECT_FALSE(task.done());
}

}  // namespace
