#pragma once
// Pictures from the network: an HTTP(S) GET, decoded (PNG or JPEG) into a
// texture. Results arrive between frames (from HttpClient::Poll), never in
// the call that asked.
//
//   auto* images = engine::ui::LoadHelper::instance;       // the app's one
//   images->LoadTexture(url).Then([icon](const engine::ui::TextureResult& r) {
//     if (r) icon->SetSprite(*r);                           // else keep the default
//   });
//   // or, in a routine:  auto task = images->LoadTexture(url);
//   //                    co_await engine::WaitUntil([task] { return task.done(); });
//
// LoadTexture keeps what it fetched: in memory (most recent first) and, with
// a cache folder, on disk across runs; two asks for one URL share one GET.
// LoadAsyncTexture always downloads. Nothing is retried: a failed download or
// undecodable data completes the task with the error.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result/Result.hpp"
#include "engine/ui/Sprite.hpp"

namespace engine::net {
class HttpClient;
}

namespace engine::ui {

using TextureResult = base::Result<Sprite>;

// A load in progress or finished; copies refer to the same load.
class TextureTask {
 public:
  bool done() const { return state_ && state_->result.has_value(); }
  // Only once done.
  const TextureResult& result() const { return *state_->result; }
  // Runs `fn` when the load is done (at once when it already is).
  void Then(std::function<void(const TextureResult&)> fn) const;

 private:
  friend class LoadHelper;
  struct State {
    std::optional<TextureResult> result;
    std::vector<std::function<void(const TextureResult&)>> waiting;
  };
  void Finish(TextureResult r) const;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

struct LoadOptions {
  // Where fetched pictures are kept across runs; empty: memory only.
  std::filesystem::path cacheFolder;
  // A picture on disk older than this is fetched again.
  std::chrono::hours maxAge{24 * 7};
  std::size_t memoryEntries = 64;
};

class LoadHelper {
 public:
  // The app's loader (the composition root makes it), or null.
  static LoadHelper* instance;

  // Both must outlive it. The first one made becomes `instance`.
  LoadHelper(net::HttpClient& http, render::Renderer& renderer, LoadOptions options = {});
  ~LoadHelper();
  LoadHelper(const LoadHelper&) = delete;
  LoadHelper& operator=(const LoadHelper&) = delete;

  // From the caches, or downloaded (and then kept); logs "returning texture".
  TextureTask LoadTexture(const std::string& url);
  // A GET of `url`, decoded; no cache.
  TextureTask LoadAsyncTexture(const std::string& url);

  // GETs sent so far (cache hits send none).
  std::size_t downloads() const { return downloads_; }

 private:
  struct Entry {
    Sprite sprite;
    std::list<std::string>::iterator age;
  };
  std::optional<Sprite> FromMemory(const std::string& url);
  std::optional<Sprite> FromDisk(const std::string& url);
  void Keep(const std::string& url, const Sprite& sprite);
  void Store(const std::string& url, const std::string& bytes) const;
  std::filesystem::path DiskPath(const std::string& url) const;
  TextureResult Make(const std::string& bytes);
  TextureTask Download(const std::string& url, bool store);

  net::HttpClient& http_;
  render::Renderer& renderer_;
  LoadOptions options_;
  std::unordered_map<std::string, Entry> memory_;
  std::list<std::string> ages_;  // most recent first
  std::unordered_map<std::string, TextureTask> inFlight_;
  std::size_t downloads_ = 0;
  // Replies may come after the loader is gone (they then do nothing).
  std::shared_ptr<LoadHelper*> alive_;
};

}  // namespace engine::ui
