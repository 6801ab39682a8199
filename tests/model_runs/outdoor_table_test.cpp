/* The OutdoorTable unit: its outdoor-temperature table is a file in the unit's
 * resources. Found through the resource URI (also one with percent-escapes and
 * spaces), through the unit's own library location when the importer passes no URI,
 * and a missing directory is one error per call. fmi2sim simulates the unit against
 * the closed-form integral of the table. */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "sim_process.h"
#include "test_importer.h"

namespace {

namespace fs = std::filesystem;

constexpr fmi2ValueReference H = 3, Te = 4;
constexpr double Tb = 291.15;

/* The rows of resources/outdoor_temperature.txt. */
const double table_time[] = {0.0, 21600.0, 43200.0, 54000.0, 64800.0, 86400.0};
const double table_temperature[] = {270.15, 268.15, 276.15, 279.15, 277.15, 271.15};
constexpr int rows = 6;

double exact_Te(double t) {
    if (t <= table_time[0]) return table_temperature[0];
    for (int i = 1; i < rows; ++i) {
        if (t <= table_time[i]) {
            const double w = (t - table_time[i - 1]) / (table_time[i] - table_time[i - 1]);
            return table_temperature[i - 1] + w * (table_temperature[i] - table_temperature[i - 1]);
        }
    }
    return table_temperature[rows - 1];
}

/* The integral of Tb - Te from 0 to t: Te is linear on each segment, so the trapezoid
 * rule over the segment pieces is exact. */
double exact_H(double t) {
    double h = 0.0;
    double from = 0.0;
    for (int i = 1; i < rows && from < t; ++i) {
        const double to = std::min(t, table_time[i]);
        h += (to - from) * (Tb - 0.5 * (exact_Te(from) + exact_Te(to)));
        from = to;
    }
    if (t > from) h += (t - from) * (Tb - table_temperature[rows - 1]);
    return h;
}

fmu_library& library() {
    static fmu_library lib("OutdoorTable");
    return lib;
}

/* A scratch copy of the unit's resources in a directory whose name needs escaping. */
struct odd_resource_dir {
    odd_resource_dir() {
        parent = dir.path + "/Outdoor data 100%";
        fs::create_directories(parent);
        fs::copy(library().root_dir + "/resources", parent + "/resources");
    }
    scratch_dir dir;
    std::string parent;
};

struct OutdoorTableTest : ::testing::Test {
    fmu_library& lib = library();
    test_importer importer;
    fmi2Component c = nullptr;

    void TearDown() override {
        if (c != nullptr) lib.fmi2FreeInstance(c);
    }
    fmi2Component make(const char* uri) {
        c = lib.fmi2Instantiate("inst", fmi2ModelExchange, lib.guid.c_str(), uri,
                                &importer.functions, fmi2False, fmi2True);
        return c;
    }
    void initialize() {
        ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(lib.fmi2EnterInitializationMode(c), fmi2OK);
        ASSERT_EQ(lib.fmi2ExitInitializationMode(c), fmi2OK);
        fmi2EventInfo info{};
        ASSERT_EQ(lib.fmi2NewDiscreteStates(c, &info), fmi2OK);
        ASSERT_EQ(lib.fmi2EnterContinuousTimeMode(c), fmi2OK);
    }
    /* Te read at times across the table, between rows, on rows and past the end. */
    void expect_the_table() {
        for (double t : {0.0, 1000.0, 21600.0, 30000.0, 54000.0, 60000.0, 86400.0, 90000.0}) {
            ASSERT_EQ(lib.fmi2SetTime(c, t), fmi2OK);
            double te = 0.0;
            ASSERT_EQ(lib.fmi2GetReal(c, &Te, 1, &te), fmi2OK);
            EXPECT_NEAR(te, exact_Te(t), 1e-12) << t;
        }
        EXPECT_TRUE(importer.messages(fmi2Error).empty());
    }
    size_t count(const std::string& text) const {
        size_t n = 0;
        for (const auto& line : importer.lines) n += line.message.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(OutdoorTableTest, FoundThroughTheResourceUri) {
    ASSERT_NE(make(lib.resource_uri.c_str()), nullptr);
    initialize();
    expect_the_table();
}

/* Without a URI the runtime finds binaries/linux64/OutdoorTable.so's unit directory. */
TEST_F(OutdoorTableTest, FoundThroughTheLibraryLocationWithoutUri) {
    ASSERT_NE(make(nullptr), nullptr);
    initialize();
    expect_the_table();
}

TEST_F(OutdoorTableTest, UriWithPercentEscapesAndSpaces) {
    odd_resource_dir odd;
    const std::string escaped = "file://" + odd.dir.path + "/Outdoor%20data%20100%25/resources/";
    const std::string spaces = "file://" + odd.dir.path + "/Outdoor data 100%25/resources";
    for (const std::string& uri : {escaped, spaces}) {
        ASSERT_NE(make(uri.c_str()), nullptr) << uri;
        initialize();
        expect_the_table();
        /* Proof that the copy was read: the unit's own table is not used. */
        lib.fmi2FreeInstance(c);
        c = nullptr;
    }
    fs::remove(odd.parent + "/resources/outdoor_temperature.txt");
    ASSERT_NE(make(escaped.c_str()), nullptr);
    ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    EXPECT_EQ(lib.fmi2EnterInitializationMode(c), fmi2Error);
    EXPECT_EQ(count("Could not locate resource <value name=\"File\">\"" + odd.parent +
                    "/resources/outdoor_temperature.txt\"</value>"),
              1u);
}

/* A location that does not exist: every call that needs the table fails with one
 * "does not exist" error, and the instance survives to be freed. */
TEST_F(OutdoorTableTest, MissingDirectoryIsOneErrorPerCall) {
    scratch_dir dir;
    const std::string missing = dir.path + "/nowhere/resources";
    const std::string uri = "file://" + missing;
    ASSERT_NE(make(uri.c_str()), nullptr);
    EXPECT_TRUE(importer.messages(fmi2Error).empty());
    const std::string error =
        "<Error category=\"error\">Resource location does not exist "
        "<value name=\"Path\">\"" +
        missing + "\"</value></Error>";
    ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    EXPECT_EQ(lib.fmi2EnterInitializationMode(c), fmi2Error);
    EXPECT_EQ(count(error), 1u);
    /* The importer may try again: the same single error. */
    EXPECT_EQ(lib.fmi2EnterInitializationMode(c), fmi2Error);
    EXPECT_EQ(count(error), 2u);
    EXPECT_EQ(importer.messages(fmi2Error),
              (std::vector<std::string>{error, "Initialization failed.", error,
                                        "Initialization failed."}));
}

TEST(OutdoorTableSimulation, FmiSimMatchesTheIntegralOfTheTable) {
    scratch_dir dir;
    const std::string csv = dir.file("outdoor.csv");
    const sim_result r =
        run_fmi2sim({built_fmu("OutdoorTable"), "--output-interval", "3600", "--output", csv}, dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const csv_table t = parse_csv(read_file(csv));
    ASSERT_EQ(t.names, (std::vector<std::string>{"time", "H", "Te"}));
    ASSERT_EQ(t.rows.size(), 25u);
    for (const auto& row : t.rows) {
        EXPECT_NEAR(row[2], exact_Te(row[0]), 1e-9) << row[0];
        /* Tolerance 1e-8 with the nominal 1e6 of H; kinks at the rows cost CVODE a
         * few local errors each. */
        EXPECT_NEAR(row[1], exact_H(row[0]), 1e-6 * 1e6) << row[0];
    }
}

/* A unit whose resources lack the table: fmi2sim fails with the lookup's error. */
TEST(OutdoorTableSimulation, MissingTableFailsTheRun) {
    scratch_dir dir;
    const std::string root = built_fmu_dir("OutdoorTable");
    const std::string fmu = dir.file("NoTable.fmu");
    write_zip(fmu, {{"modelDescription.xml", read_file(root + "/modelDescription.xml")},
                    {"binaries/linux64/OutdoorTable.so",
                     read_file(root + "/binaries/linux64/OutdoorTable.so")},
                    {"resources/readme.txt", "no table here\n"}});
    const sim_result r = run_fmi2sim({fmu, "--output", dir.file("out.csv")}, dir);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("Could not locate resource"), std::string::npos) << r.err;
}

}  // namespace
