#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

/// Which file an open file is, and how it stood when it was opened: its device and inode, its
/// size and the time its content last changed. Equal identities mean the same file, unchanged as
/// far as the file system tells.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

/// A resource of a bundle, open for reading. The lookup checked this open file, not a name:
/// reading it reads what was checked, whatever is done to the name meanwhile. Closes the file
/// when destroyed. Move-only; one thread at a time.
class BundleResource {
  public:
    BundleResource(BundleResource&& other) noexcept;
    BundleResource& operator=(BundleResource&& other) noexcept;
    BundleResource(const BundleResource&) = delete;
    BundleResource& operator=(const BundleResource&) = delete;
    ~BundleResource();

    /// Where it was found: the bundle's folder and the resource's file name. For messages: the
    /// name may lead elsewhere by now.
    const std::filesystem::path& path() const { return path_; }
    /// The open file, read-only and non-blocking. It stays the resource's: not to be closed.
    int descriptor() const { return descriptor_; }
    /// The file as it was when opened.
    const FileIdentity& identity() const { return identity_; }

  private:
    friend class Bundle;
    BundleResource(int descriptor, std::filesystem::path path, const FileIdentity& identity)
        : descriptor_(descriptor), path_(std::move(path)), identity_(identity) {}

    int descriptor_ = -1;
    std::filesystem::path path_;
    FileIdentity identity_;
};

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
    /// the folder, or reached from there through links that end inside it, opened; none when
    /// there is no such file or the lookup would leave the folder. A link is followed only where
    /// the system can tell where an open file lies (/proc/self/fd); without that, a link finds
    /// nothing.
    std::optional<BundleResource> openResource(std::string_view name, std::string_view extension) const;

    /// The path of what openResource finds; none when it finds nothing. The path only names
    /// the file: read through openResource, since the name may lead elsewhere by the time a
    /// caller opens it.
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
