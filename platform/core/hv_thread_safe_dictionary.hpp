#pragma once

#include <algorithm>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace hv {

/// The core SDK's dictionary that any thread may read and write without a lock of its own:
/// readers share, writers are exclusive. The label names it in diagnostics. The entries sit in
/// one array in insertion order and are found by a scan: the dictionaries it serves hold a few
/// dozen entries at most, where a scan of one block beats following a hash table's nodes.
template <class Key, class Value>
class HVThreadSafeDictionary {
  public:
    explicit HVThreadSafeDictionary(std::string queueLabel) : label_(std::move(queueLabel)) {}

    void set(const Key& key, Value value) {
        std::unique_lock lock(mutex_);
        if (const auto it = find(key); it != entries_.end()) {
            it->second = std::move(value);
        } else {
            entries_.emplace_back(key, std::move(value));
        }
    }

    std::optional<Value> get(const Key& key) const {
        std::shared_lock lock(mutex_);
        const auto it = find(key);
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
        return entries_;
    }

    /// Inserts `key` with `value` unless present; true when it was inserted.
    bool insert(const Key& key, Value value) {
        std::unique_lock lock(mutex_);
        if (find(key) != entries_.end()) return false;
        entries_.emplace_back(key, std::move(value));
        return true;
    }

    bool contains(const Key& key) const {
        std::shared_lock lock(mutex_);
        return find(key) != entries_.end();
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
    // Shared by the const and the mutable callers, which get the matching iterator.
    template <class Self>
    static auto find(Self& self, const Key& key) {
        return std::find_if(self.entries_.begin(), self.entries_.end(), [&](const auto& e) { return e.first == key; });
    }
    auto find(const Key& key) { return find(*this, key); }
    auto find(const Key& key) const { return find(*this, key); }

    std::string label_;
    mutable std::shared_mutex mutex_;
    std::vector<std::pair<Key, Value>> entries_;
};

}  // namespace hv
