#include "platform/bundle/bundle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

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

class Descriptor {
  public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : descriptor_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    ~Descriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    int get() const { return descriptor_; }
    int release() { return std::exchange(descriptor_, -1); }
    explicit operator bool() const { return descriptor_ >= 0; }

  private:
    int descriptor_;
};

std::string procPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// Where the open file lies now, as the kernel names it; none when the system does not tell.
std::optional<std::filesystem::path> placeOf(const Descriptor& file) {
    std::array<char, 4096> place;
    const auto length = ::readlink(procPath(file.get()).c_str(), place.data(), place.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= place.size()) return std::nullopt;
    return std::filesystem::path(std::string(place.data(), static_cast<std::size_t>(length)));
}

// Non-blocking, so that a FIFO put in a folder does not hold a lookup until a writer comes.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The file that the link `name` in `folder` leads to, opened for reading when it lies within the
// folder. The link is followed without opening what it reaches, which is checked by where it
// lies and then opened as that very file: changing the link meanwhile changes nothing.
Descriptor openLinked(const Descriptor& folder, const char* name) {
    const Descriptor reached(::openat(folder.get(), name, O_PATH | O_CLOEXEC));
    if (!reached) return Descriptor(-1);
    const auto root = placeOf(folder);
    const auto place = placeOf(reached);
    struct ::stat status {};
    if (!root || !place || !isWithin(*place, *root) || ::fstat(reached.get(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return Descriptor(-1);
    }
    return Descriptor(::open(procPath(reached.get()).c_str(), kReadFlags));
}

FileIdentity identityOf(const struct ::stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
            static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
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

BundleResource::BundleResource(BundleResource&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)), identity_(other.identity_) {}

BundleResource& BundleResource::operator=(BundleResource&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    std::swap(path_, other.path_);
    std::swap(identity_, other.identity_);
    return *this;
}

BundleResource::~BundleResource() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::optional<BundleResource> Bundle::openResource(std::string_view name, std::string_view extension) const {
    if (name.empty() || name == "." || name == ".." || !isPlainFileNamePart(name) || !isPlainFileNamePart(extension)) {
        return std::nullopt;
    }
    std::string fileName(name);
    if (!extension.empty()) fileName.append(".").append(extension);
    const Descriptor folder(::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::nullopt;
    // A name that is no link, opened within the open folder, is the file itself: it cannot lead
    // out of the folder.
    Descriptor file(::openat(folder.get(), fileName.c_str(), kReadFlags | O_NOFOLLOW));
    if (!file && errno == ELOOP) file = openLinked(folder, fileName.c_str());
    struct ::stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return BundleResource(file.release(), folder_ / fileName, identityOf(status));
}

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view extension) const {
    const auto resource = openResource(name, extension);
    if (!resource) return std::nullopt;
    return resource->path();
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
