/*
 * Turns a URL into a sprite, trying memory, then disk, then a download already under way, and only
 * then a new GET. Download creates a TextureTask whose shared state the HTTP callback completes;
 * that callback decodes the reply, fills both caches when asked to, and finally runs the waiting
 * functions. Memory is a map paired with a list in order of use, and the two must change together.
 * Disk copies hold the bytes as received, so they pass through the same Make as a fresh reply.
 */
#include "engine/ui/LoadHelper.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "base/log/Log.hpp"
#include "base/sigv4/SigV4.hpp"
#include "engine/net/HttpClient.hpp"
#include "engine/render/ImageDecode.hpp"

namespace engine::ui {

namespace {
const log::Channel kLog("images");
}

LoadHelper* LoadHelper::instance = nullptr;

void TextureTask::Then(std::function<void(const TextureResult&)> fn) const {
  if (!fn) return;
  if (done()) {
    fn(*state_->result);
    return;
  }
  state_->waiting.push_back(std::move(fn));
}

void TextureTask::Finish(TextureResult r) const {
  if (done()) return;
  state_->result = std::move(r);
  // The result is set and the list moved out before any function runs, so one that calls Then on
  // this task is answered at once and cannot disturb the loop.
  auto waiting = std::move(state_->waiting);
  state_->waiting.clear();
  for (auto& fn : waiting) fn(*state_->result);
}

LoadHelper::LoadHelper(net::HttpClient& http, render::Renderer& renderer, LoadOptions options)
    : http_(http), renderer_(renderer), options_(std::move(options)), alive_(std::make_shared<LoadHelper*>(this)) {
  if (!instance) instance = this;
}

LoadHelper::~LoadHelper() {
  *alive_ = nullptr;
  if (instance == this) instance = nullptr;
}

TextureTask LoadHelper::LoadTexture(const std::string& url) {
  TextureTask task;
  // Holds its own copy of the URL, since it may run long after this call has returned.
  auto returning = [url](const TextureResult& r) {
    if (r) kLog.Debug("returning texture " + url);
  };
  if (auto sprite = FromMemory(url)) {
    task.Finish(*sprite);
    returning(task.result());
    return task;
  }
  if (auto sprite = FromDisk(url)) {
    Keep(url, *sprite);
    task.Finish(*sprite);
    returning(task.result());
    return task;
  }
  if (auto it = inFlight_.find(url); it != inFlight_.end()) return it->second;
  TextureTask download = Download(url, true);
  download.Then(returning);
  // Had the reply come inside Send, the erase in Download would already have run, and an entry
  // added now would stay in the map for good.
  if (!download.done()) inFlight_.emplace(url, download);
  return download;
}

TextureTask LoadHelper::LoadAsyncTexture(const std::string& url) { return Download(url, false); }

TextureTask LoadHelper::Download(const std::string& url, bool store) {
  TextureTask task;
  ++downloads_;
  // The callback keeps a weak reference instead of this: once the loader is destroyed the lock
  // fails, and the task stays unfinished.
  std::weak_ptr<LoadHelper*> alive = alive_;
  http_.Send(net::Request(net::Method::Get, url), [alive, task, url, store](net::Response response) {
    auto holder = alive.lock();
    LoadHelper* self = holder ? *holder : nullptr;
    if (!self) return;
    // Leaves the map before Finish runs the waiting functions, so one that asks for the same URL
    // after a failure starts a new GET instead of joining this finished one.
    if (store) self->inFlight_.erase(url);
    if (response.TransportFailed()) {
      task.Finish(base::fail("download of " + url + " failed: " + response.error));
    } else if (!response.Succeeded()) {
      task.Finish(base::fail("download of " + url + " failed: HTTP " + std::to_string(response.status)));
    } else {
      TextureResult made = self->Make(response.body);
      if (made && store) {
        self->Keep(url, *made);
        self->Store(url, response.body);
      }
      task.Finish(std::move(made));
    }
    // Reads the task and not self, because a function run by Finish may have destroyed the loader.
    if (!task.result()) kLog.Warning(task.result().error());
  });
  return task;
}

TextureResult LoadHelper::Make(const std::string& bytes) {
  auto decoded = render::DecodeImage(bytes);
  if (!decoded) return base::fail(decoded.error());
  // The row stride is width * 4, four bytes to a pixel.
  render::TexturePtr texture =
      renderer_.CreateTexture(decoded->width, decoded->height, decoded->pixels.data(), decoded->width * 4);
  if (!texture || texture->width() <= 0) return base::fail("cannot make a texture: " + renderer_.last_error());
  return Sprite{texture, std::nullopt};
}

std::optional<Sprite> LoadHelper::FromMemory(const std::string& url) {
  auto it = memory_.find(url);
  if (it == memory_.end()) return std::nullopt;
  // splice moves the list node without invalidating iterators, so the one stored in the entry
  // stays good.
  ages_.splice(ages_.begin(), ages_, it->second.age);
  return it->second.sprite;
}

void LoadHelper::Keep(const std::string& url, const Sprite& sprite) {
  if (options_.memoryEntries == 0) return;
  if (auto it = memory_.find(url); it != memory_.end()) {
    it->second.sprite = sprite;
    ages_.splice(ages_.begin(), ages_, it->second.age);
    return;
  }
  // The list goes first because the entry stores an iterator to its new front node.
  ages_.push_front(url);
  memory_.emplace(url, Entry{sprite, ages_.begin()});
  // Evicts from the least recently used end. The limit is at least 1 here, so the picture just
  // added survives.
  while (memory_.size() > options_.memoryEntries) {
    memory_.erase(ages_.back());
    ages_.pop_back();
  }
}

// The file is named by a hash of the URL, so no part of the URL reaches the path.
std::filesystem::path LoadHelper::DiskPath(const std::string& url) const {
  return options_.cacheFolder / (sigv4::Sha256Hex(url) + ".img");
}

std::optional<Sprite> LoadHelper::FromDisk(const std::string& url) {
  if (options_.cacheFolder.empty()) return std::nullopt;
  const std::filesystem::path path = DiskPath(url);
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  // Age counts from when the file was written; reading it does not renew it.
  if (std::filesystem::file_time_type::clock::now() - written > options_.maxAge) {
    std::filesystem::remove(path, ec);
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TextureResult made = Make(bytes);
  if (!made) {
    // A damaged copy is dropped and fetched again.
    std::filesystem::remove(path, ec);
    return std::nullopt;
  }
  return *made;
}

void LoadHelper::Store(const std::string& url, const std::string& bytes) const {
  if (options_.cacheFolder.empty()) return;
  std::error_code ec;
  // The error is not looked at here: if the folder cannot be made, opening the file below fails
  // and is logged.
  std::filesystem::create_directories(options_.cacheFolder, ec);
  const std::filesystem::path path = DiskPath(url);
  // Written aside and renamed, so a crash never leaves half a picture under the name.
  const std::filesystem::path part = path.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      kLog.Warning("cannot keep the picture in " + options_.cacheFolder.string());
      std::filesystem::remove(part, ec);
      return;
    }
  }
  // The stream was closed at the end of its block, so its buffer is written out before the file
  // takes its final name.
  std::filesystem::rename(part, path, ec);
  if (ec) std::filesystem::remove(part, ec);
}

}  // namespace engine::ui
