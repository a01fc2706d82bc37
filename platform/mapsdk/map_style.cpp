#include "platform/mapsdk/map_style.hpp"

#include <fcntl.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

namespace gms {
namespace {

MapStyleError failure(const std::filesystem::path& path, const std::string& why) {
    return MapStyleError("map style " + path.string() + ": " + why);
}

std::string unreadable(int error) { return "unreadable: " + std::generic_category().message(error); }

}  // namespace

MapStyle MapStyle::fromFile(const std::filesystem::path& path) {
    // Non-blocking, so that a FIFO at `path` fails as no regular file rather than waiting for a
    // writer.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) throw failure(path, errno == ENOENT ? std::string("no such file") : unreadable(errno));
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    return fromDescriptor(descriptor, path);
}

MapStyle MapStyle::fromDescriptor(int descriptor, const std::filesystem::path& path) {
    struct ::stat status {};
    if (::fstat(descriptor, &status) != 0) throw failure(path, unreadable(errno));
    if (!S_ISREG(status.st_mode)) throw failure(path, "not a regular file");
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    if (size > kMaxFileBytes) {
        throw failure(path,
                      "too large: " + std::to_string(size) + " bytes, more than " + std::to_string(kMaxFileBytes));
    }
    // Read to its end, whatever its size was a moment ago, and one byte past the limit at most:
    // enough to tell a file that grew too large.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == text.size()) {
            if (length > kMaxFileBytes) throw failure(path, "too large");
            text.resize(std::min(2 * length, kMaxFileBytes + 1));
        }
        const auto got = ::pread(descriptor, text.data() + length, text.size() - length, static_cast<off_t>(length));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw failure(path, unreadable(errno));
        }
        length += static_cast<std::size_t>(got);
    }
    text.resize(length);

    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (const auto code = parser.parse(text).get(root))
        throw failure(path, std::string("not JSON: ") + simdjson::error_message(code));
    if (root.type() != simdjson::dom::element_type::ARRAY) throw failure(path, "not a list of style rules");
    return MapStyle(std::move(text));
}

}  // namespace gms
