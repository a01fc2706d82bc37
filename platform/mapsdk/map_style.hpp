#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace gms {

/// A map style that could not be loaded: the file is missing or unreadable, too large, or not
/// a style (a JSON array of style rules). The message names the file.
class MapStyleError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// A map style: the JSON text of its style rules, checked when loaded. Any thread.
class MapStyle {
  public:
    /// Styles are a few kilobytes; a file beyond this is refused rather than read whole.
    static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

    /// Loads the style in the regular file at `path`. Throws MapStyleError.
    static MapStyle fromFile(const std::filesystem::path& path);
    /// Loads the style in `descriptor`, a regular file open for reading, read whole from its
    /// start (its offset is neither used nor moved); `path` names it in errors. The descriptor
    /// stays the caller's. Throws MapStyleError.
    static MapStyle fromDescriptor(int descriptor, const std::filesystem::path& path);

    const std::string& json() const { return json_; }

  private:
    explicit MapStyle(std::string json) : json_(std::move(json)) {}
    std::string json_;
};

}  // namespace gms
