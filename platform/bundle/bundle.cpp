#include "platform/bundle/bundle.hpp"

#include <algorithm>
#include <mutex>
#include <string>

namespace platform {
namespace {

bool isPlainFileNamePart(std::string_view text) {
    return text.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Whether `inner` lies within `outer`, both absolute and free of "." and "..".
bool isWithin(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end()) break;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return i != inner.end();
}

struct Registry {
    std::mutex mutex;
    std::vector<std::filesystem::path> folders;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view extension) const {
    if (name.empty() || name == "." || name == ".." || !isPlainFileNamePart(name) || !isPlainFileNamePart(extension)) {
        return std::nullopt;
    }
    std::string fileName(name);
    if (!extension.empty()) fileName.append(".").append(extension);
    const auto candidate = folder_ / fileName;
    std::error_code error;
    if (!std::filesystem::is_regular_file(candidate, error)) return std::nullopt;
    const auto resolved = std::filesystem::canonical(candidate, error);
    if (error) return std::nullopt;
    const auto root = std::filesystem::canonical(folder_, error);
    if (error || !isWithin(resolved, root)) return std::nullopt;
    return candidate;
}

std::vector<Bundle> Bundle::allBundles() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return {r.folders.begin(), r.folders.end()};
}

void Bundle::registerBundle(const std::filesystem::path& folder) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (std::find(r.folders.begin(), r.folders.end(), folder) == r.folders.end()) r.folders.push_back(folder);
}

void Bundle::unregisterBundle(const std::filesystem::path& folder) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.folders, folder);
}

}  // namespace platform
