#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
    for (const char* bad : {"object.json", "broken.json", "huge.json", "missing.json", "bundle"}) {
        try {
            gms::MapStyle::fromFile(root / bad);
            ADD_FAILURE() << bad << " loaded";
        } catch (const gms::MapStyleError& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}

}  // namespace
