#pragma once
// A map bounded by the total cost of its values (bytes of pixels, say): the
// least recently used entries leave first. Values are usually shared
// pointers, so an entry that leaves stays alive for whoever still holds it.

#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

namespace engine::render {

template <class Key, class Value, class Hash = std::hash<Key>>
class LruCache {
 public:
  explicit LruCache(std::size_t limit) : limit_(limit) {}

  // The value for key, now the most recently used; nullptr when absent.
  Value* Find(const Key& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->value;
  }

  // Stores (or replaces) the value and drops old entries until the total fits.
  // A value costing more than the whole limit is not kept.
  void Put(const Key& key, Value value, std::size_t cost) {
    Erase(key);
    if (cost > limit_) return;
    order_.push_front(Entry{key, std::move(value), cost});
    index_.emplace(key, order_.begin());
    total_ += cost;
    Trim();
  }

  void Erase(const Key& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return;
    total_ -= it->second->cost;
    order_.erase(it->second);
    index_.erase(it);
  }

  void SetLimit(std::size_t limit) {
    limit_ = limit;
    Trim();
  }

  void Clear() {
    index_.clear();
    order_.clear();
    total_ = 0;
  }

  std::size_t size() const { return index_.size(); }
  std::size_t total_cost() const { return total_; }
  std::size_t limit() const { return limit_; }

 private:
  struct Entry {
    Key key;
    Value value;
    std::size_t cost;
  };

  void Trim() {
    while (total_ > limit_ && !order_.empty()) {
      const Entry& last = order_.back();
      total_ -= last.cost;
      index_.erase(last.key);
      order_.pop_back();
    }
  }

  std::size_t limit_;
  std::size_t total_ = 0;
  std::list<Entry> order_;  // most recent first
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
};

}  // namespace engine::render
