#pragma once

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hv {

/// The core SDK's dictionary that any thread may read and write without a lock of its own:
/// readers share, writers are exclusive. The label names it in diagnostics.
template <class Key, class Value>
class HVThreadSafeDictionary {
  public:
    explicit HVThreadSafeDictionary(std::string queueLabel) : label_(std::move(queueLabel)) {}

    void set(const Key& key, Value value) {
        std::unique_lock lock(mutex_);
        entries_.insert_or_assign(key, std::move(value));
    }

    std::optional<Value> get(const Key& key) const {
        std::shared_lock lock(mutex_);
        const auto it = entries_.find(key);
        if (it == entries_.end()) return std::nullopt;
        return it->second;
    }

    std::vector<Value> values() const {
        std::shared_lock lock(mutex_);
        std::vector<Value> out;
        out.reserve(entries_.size());
        for (const auto& [key, value] : entries_) out.push_back(value);
        return out;
    }

    /// The entries as key and value, in no particular order.
    std::vector<std::pair<Key, Value>> items() const {
        std::shared_lock lock(mutex_);
        return {entries_.begin(), entries_.end()};
    }

    /// Inserts `key` with `value` unless present; true when it was inserted.
    bool insert(const Key& key, Value value) {
        std::unique_lock lock(mutex_);
        return entries_.emplace(key, std::move(value)).second;
    }

    bool contains(const Key& key) const {
        std::shared_lock lock(mutex_);
        return entries_.contains(key);
    }

    std::size_t size() const {
        std::shared_lock lock(mutex_);
        return entries_.size();
    }

    void removeAll() {
        std::unique_lock lock(mutex_);
        entries_.clear();
    }

    const std::string& label() const { return label_; }

  private:
    std::string label_;
    mutable std::shared_mutex mutex_;
    std::unordered_map<Key, Value> entries_;
};

}  // namespace hv
