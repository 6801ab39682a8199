/* Tests of resource lookup: the file and directory tests, cutting a library path to
 * its unit directory, and the messages and results of zun_load_resource for a good
 * location, a missing one, none, a path that does not fit and a name that climbs out. */
#include "zun_resource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime_instance.h"

namespace {

namespace fs = std::filesystem;

/* A temporary directory with a resources/ directory holding table.txt. */
struct resource_dir {
    resource_dir() {
        std::string pattern = fs::temp_directory_path().string() + "/zun-resource-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root = pattern;
        resources = root + "/resources";
        fs::create_directory(resources);
        std::ofstream(resources + "/table.txt") << "0 1\n";
    }
    ~resource_dir() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string root, resources;
};

std::string string_value(const std::string& s) { return "\"" + s + "\""; }

TEST(ResourceFiles, ExistenceTests) {
    resource_dir dir;
    EXPECT_EQ(zun_file_exists((dir.resources + "/table.txt").c_str()), 1);
    EXPECT_EQ(zun_file_exists((dir.resources + "/none.txt").c_str()), 0);
    EXPECT_EQ(zun_file_exists(nullptr), 0);
    EXPECT_EQ(zun_dir_exists(dir.resources.c_str()), 1);
    EXPECT_EQ(zun_dir_exists((dir.resources + "/table.txt").c_str()), 0);
    EXPECT_EQ(zun_dir_exists((dir.root + "/none").c_str()), 0);
    EXPECT_EQ(zun_dir_exists(nullptr), 0);
}

TEST(ResourceFiles, FindParentDirCutsAtMostThreeComponents) {
    struct path_case {
        const char* path;
        const char* dir;
        int found;
        const char* cut;
    };
    const path_case cases[] = {
        {"/unit/binaries/win64/model.dll", "binaries", 1, "/unit"},
        {"C:\\unit\\binaries\\win64\\model.dll", "binaries", 1, "C:\\unit"},
        {"/unit/binaries/model.so", "binaries", 1, "/unit"},
        /* binaries is the fourth component from the end: not searched. */
        {"/unit/binaries/a/b/model.so", "binaries", 0, "/unit/binaries"},
        /* The separator at the first character is the root, not a component start. */
        {"/binaries/linux64/model.so", "binaries", 0, "/binaries"},
        {"model.so", "binaries", 0, "model.so"},
        {"", "binaries", 0, ""},
    };
    for (const path_case& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(zun_find_parent_dir(path.data(), c.dir), c.found) << c.path;
        EXPECT_STREQ(path.c_str(), c.cut) << c.path;
    }
}

/* The test executable is not inside a unit: no binaries directory above it. */
TEST(ResourceFiles, LocateResourcesOutsideAUnitIsNull) {
    EXPECT_EQ(zun_locate_resources(std::calloc), nullptr);
    EXPECT_EQ(zun_locate_resources(nullptr), nullptr);
}

struct LoadResource : ::testing::Test {
    runtime_instance inst;
    resource_dir dir;
    char res[ZUN_RESOURCE_PATH_MAX] = {};

    void SetUp() override {
        ASSERT_TRUE(inst.built);
        inst.clear_log();
    }
    void TearDown() override { inst.zun->resource_location = nullptr; }
    void use_location(std::string& location) {
        inst.zun->resource_location = location.data();
        inst.zun->resource_location_verified = 0;
    }
};

TEST_F(LoadResource, ExistingLocationIsTestedOncePerInstance) {
    std::string location = dir.resources;
    use_location(location);
    zun_load_resource(inst.zun, res, "/table.txt");
    EXPECT_EQ(std::string(res), dir.resources + "/table.txt");
    EXPECT_EQ(inst.zun->resource_location_verified, 1);
    EXPECT_TRUE(inst.messages().empty());

    /* Once verified, a vanished directory is no longer noticed as such: only the
     * file is missing. */
    fs::remove_all(dir.resources);
    zun_load_resource(inst.zun, res, "/table.txt");
    EXPECT_EQ(std::string(res), dir.resources + "/table.txt");
    EXPECT_EQ(inst.messages(),
              (std::vector<std::string>{"<Error category=\"error\">Could not locate resource "
                                        "<value name=\"File\">" +
                                        string_value(dir.resources + "/table.txt") +
                                        "</value></Error>"}));
}

TEST_F(LoadResource, MissingFileKeepsThePath) {
    std::string location = dir.resources;
    use_location(location);
    zun_load_resource(inst.zun, res, "/sub/none.txt");
    EXPECT_EQ(std::string(res), dir.resources + "/sub/none.txt");
    EXPECT_EQ(inst.messages().size(), 1u);
}

TEST_F(LoadResource, MissingLocationGivesTheBareNameAndOneErrorPerCall) {
    std::string location = dir.root + "/no such dir";
    use_location(location);
    const std::string error =
        "<Error category=\"error\">Resource location does not exist "
        "<value name=\"Path\">" +
        string_value(location) + "</value></Error>";
    zun_load_resource(inst.zun, res, "/table.txt");
    EXPECT_STREQ(res, "/table.txt");
    EXPECT_EQ(inst.messages(), (std::vector<std::string>{error}));
    zun_load_resource(inst.zun, res, "/table.txt");
    EXPECT_EQ(inst.messages(), (std::vector<std::string>{error, error}));
    EXPECT_EQ(inst.zun->resource_location_verified, 0);
}

TEST_F(LoadResource, NoLocation) {
    inst.zun->resource_location = nullptr;
    zun_load_resource(inst.zun, res, "/table.txt");
    EXPECT_STREQ(res, "/table.txt");
    EXPECT_EQ(inst.messages(),
              (std::vector<std::string>{
                  "<Error category=\"error\">Resource location unavailable.</Error>"}));
}

TEST_F(LoadResource, PathOfTheLimitOrLongerIsRefused) {
    std::string location = dir.resources;
    use_location(location);
    /* location + file of exactly 259 characters still fits with its terminator. */
    const std::string fits = "/" + std::string(258 - location.size(), 'a');
    zun_load_resource(inst.zun, res, fits.c_str());
    EXPECT_EQ(std::string(res), location + fits);
    inst.clear_log();
    const std::string too_long = fits + "b";
    zun_load_resource(inst.zun, res, too_long.c_str());
    EXPECT_STREQ(res, "");
    EXPECT_EQ(inst.messages(),
              (std::vector<std::string>{"<Error category=\"error\">File path too long: "
                                        "<value name=\"Path\">" +
                                        string_value(location) + "</value>, <value name=\"File\">" +
                                        string_value(too_long) + "</value></Error>"}));
}

/* A bare file name that does not fit the caller's buffer is not copied into it. */
TEST_F(LoadResource, OverlongBareNameIsNotCopied) {
    inst.zun->resource_location = nullptr;
    const std::string name = "/" + std::string(400, 'x');
    std::strcpy(res, "old");
    zun_load_resource(inst.zun, res, name.c_str());
    EXPECT_STREQ(res, "");
}

TEST_F(LoadResource, NameThatClimbsOutIsRefused) {
    std::string location = dir.resources;
    use_location(location);
    for (const char* file : {"/../secret.txt", "/a/../../x", "\\..\\x", ".."}) {
        inst.clear_log();
        zun_load_resource(inst.zun, res, file);
        EXPECT_STREQ(res, "") << file;
        EXPECT_EQ(inst.messages().size(), 1u) << file;
    }
    inst.clear_log();
    zun_load_resource(inst.zun, res, "/..table.txt");
    EXPECT_EQ(std::string(res), location + "/..table.txt");
}

}  // namespace
