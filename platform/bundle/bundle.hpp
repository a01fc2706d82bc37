#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

/// A folder of the application's resources, looked up by name and extension.
///
/// A lookup never leaves the folder: a name or extension that could name a path elsewhere (a
/// separator, "." or "..", a NUL) finds nothing, and so does a file that resolves, through
/// symbolic links, to a place outside the folder. Any thread.
class Bundle {
  public:
    explicit Bundle(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& folder() const { return folder_; }

    /// The regular file "`name`.`extension`" (just `name` for an empty extension) directly in
    /// the folder; none when there is no such file or the lookup would leave the folder.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view extension) const;

    /// The application's loaded bundles, in the order they were registered.
    static std::vector<Bundle> allBundles();
    /// Adds `folder` at the end of the loaded bundles; a folder already there stays where it is.
    static void registerBundle(const std::filesystem::path& folder);
    /// Removes `folder` from the loaded bundles; nothing when it is not there.
    static void unregisterBundle(const std::filesystem::path& folder);

  private:
    std::filesystem::path folder_;
};

}  // namespace platform
