#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/bundle/bundle.hpp"
#include "platform/mapsdk/map_style.hpp"

namespace {

namespace fs = std::filesystem;
using platform::Bundle;

// A bundle folder holding "style.json", with a file beside the folder that no lookup may reach.
class BundleFolder : public ::testing::Test {
  protected:
    BundleFolder() {
        root = fs::temp_directory_path() /
               ("halvora-bundle-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root / "bundle" / "sub");
        write(root / "bundle" / "style.json", "[]");
        write(root / "bundle" / "sub" / "inner.json", "[]");
        write(root / "secret.json", "[]");
    }
    ~BundleFolder() override { fs::remove_all(root); }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    fs::path root;
};

TEST_F(BundleFolder, FindsAResourceByNameAndExtension) {
    const Bundle bundle(root / "bundle");
    EXPECT_EQ(bundle.pathForResource("style", "json"), root / "bundle" / "style.json");
    EXPECT_EQ(bundle.pathForResource("style", "txt"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("sub", ""), std::nullopt);  // a folder is no resource
}

// Names and extensions from outside must never lead out of the folder, or below it.
TEST_F(BundleFolder, NoNameOrExtensionLeadsOutOfTheFolder) {
    const Bundle bundle(root / "bundle");
    const std::pair<std::string, std::string> escapes[] = {
        {"../secret", "json"},
        {"..", ""},
        {".", "json"},
        {"sub/inner", "json"},
        {"style", "json/../../secret.json"},
        {"", "json"},
        {"..\\secret", "json"},
        {std::string("style\0x", 7), "json"},
        {"/etc/passwd", ""},
        {"style", std::string("js\0on", 5)},
    };
    for (const auto& [name, extension] : escapes)
        EXPECT_EQ(bundle.pathForResource(name, extension), std::nullopt) << name << " . " << extension;
}

// A link inside the folder that points outside it finds nothing.
TEST_F(BundleFolder, ALinkOutOfTheFolderIsNotFollowed) {
    fs::create_symlink(root / "secret.json", root / "bundle" / "link.json");
    EXPECT_EQ(Bundle(root / "bundle").pathForResource("link", "json"), std::nullopt);
}

// What an open resource holds, read from its start.
std::string contentOf(const platform::BundleResource& resource) {
    std::string text(4096, '\0');
    const auto length = ::pread(resource.descriptor(), text.data(), text.size(), 0);
    text.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    return text;
}

struct Lookup {
    const char* name;
    // Makes "res.json" in the bundle folder, whose files "sub/inner.json" and "style.json" and
    // the file "secret.json" beside it hold their own names.
    std::function<void(const fs::path& bundle)> prepare;
    std::optional<std::string> found;  // what the found resource holds
};

void PrintTo(const Lookup& c, std::ostream* os) { *os << c.name; }

class OpeningAResource : public BundleFolder, public ::testing::WithParamInterface<Lookup> {};

// Links are followed as long as they end within the folder; a FIFO does not hold the lookup.
TEST_P(OpeningAResource, FindsOnlyRegularFilesWithinTheFolder) {
    const auto bundle = root / "bundle";
    write(bundle / "sub" / "inner.json", "inner");
    write(bundle / "style.json", "style");
    write(root / "secret.json", "secret");
    GetParam().prepare(bundle);
    const auto resource = Bundle(bundle).openResource("res", "json");
    ASSERT_EQ(resource.has_value(), GetParam().found.has_value());
    if (!resource) return;
    EXPECT_EQ(contentOf(*resource), *GetParam().found);
    EXPECT_EQ(resource->path(), bundle / "res.json");
    EXPECT_EQ(Bundle(bundle).pathForResource("res", "json"), bundle / "res.json");
}

INSTANTIATE_TEST_SUITE_P(
    Bundle, OpeningAResource,
    ::testing::Values(
        Lookup{"PlainFile", [](const fs::path& b) { std::ofstream(b / "res.json") << "res"; }, "res"},
        Lookup{"LinkWithin", [](const fs::path& b) { fs::create_symlink("sub/inner.json", b / "res.json"); }, "inner"},
        Lookup{"AbsoluteLinkWithin", [](const fs::path& b) { fs::create_symlink(b / "style.json", b / "res.json"); },
               "style"},
        Lookup{"LinkOutAndBackIn",
               [](const fs::path& b) { fs::create_symlink("../bundle/sub/inner.json", b / "res.json"); }, "inner"},
        Lookup{"LinkOut", [](const fs::path& b) { fs::create_symlink("../secret.json", b / "res.json"); },
               std::nullopt},
        Lookup{"LinkToALinkOut",
               [](const fs::path& b) {
                   fs::create_symlink("../secret.json", b / "out.json");
                   fs::create_symlink("out.json", b / "res.json");
               },
               std::nullopt},
        Lookup{"Folder", [](const fs::path& b) { fs::create_directory(b / "res.json"); }, std::nullopt},
        Lookup{"LinkToAFolder", [](const fs::path& b) { fs::create_symlink("sub", b / "res.json"); }, std::nullopt},
        Lookup{"Fifo", [](const fs::path& b) { ASSERT_EQ(::mkfifo((b / "res.json").c_str(), 0600), 0); }, std::nullopt},
        Lookup{"LinkToAFifo",
               [](const fs::path& b) {
                   ASSERT_EQ(::mkfifo((b / "pipe").c_str(), 0600), 0);
                   fs::create_symlink("pipe", b / "res.json");
               },
               std::nullopt},
        Lookup{"Missing", [](const fs::path&) {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The lookup checks an open file, not a name: once found, a resource reads what was checked,
// even when its name is then turned into a link out of the folder.
TEST_F(BundleFolder, AFoundResourceReadsWhatTheLookupChecked) {
    write(root / "bundle" / "style.json", R"(["inside"])");
    write(root / "secret.json", R"(["secret"])");
    const auto resource = Bundle(root / "bundle").openResource("style", "json");
    ASSERT_TRUE(resource);
    fs::remove(root / "bundle" / "style.json");
    fs::create_symlink(root / "secret.json", root / "bundle" / "style.json");
    EXPECT_EQ(gms::MapStyle::fromDescriptor(resource->descriptor(), resource->path()).json(), R"(["inside"])");
}

TEST(BundleRegistry, KeepsTheOrderOfRegistrationWithoutDuplicates) {
    Bundle::registerBundle("/b1");
    Bundle::registerBundle("/b2");
    Bundle::registerBundle("/b1");
    std::vector<fs::path> folders;
    for (const auto& bundle : Bundle::allBundles()) folders.push_back(bundle.folder());
    EXPECT_EQ(folders, (std::vector<fs::path>{"/b1", "/b2"}));
    Bundle::unregisterBundle("/b1");
    Bundle::unregisterBundle("/b2");
    EXPECT_TRUE(Bundle::allBundles().empty());
}

// A style loads only from a readable file holding a JSON list of rules, of bounded size.
TEST_F(BundleFolder, AMapStyleLoadsOnlyFromAListOfRules) {
    write(root / "good.json", R"([{"stylers":[{"saturation":-100}]}])");
    EXPECT_EQ(gms::MapStyle::fromFile(root / "good.json").json(), R"([{"stylers":[{"saturation":-100}]}])");
    write(root / "object.json", R"({"stylers":[]})");
    write(root / "broken.json", "[{");
    write(root / "huge.json", "[" + std::string(gms::MapStyle::kMaxFileBytes, ' ') + "]");
    ASSERT_EQ(::mkfifo((root / "fifo.json").c_str(), 0600), 0);
    for (const char* bad : {"object.json", "broken.json", "huge.json", "missing.json", "bundle", "fifo.json"}) {
        try {
            gms::MapStyle::fromFile(root / bad);
            ADD_FAILURE() << bad << " loaded";
        } catch (const gms::MapStyleError& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}

}  // namespace
