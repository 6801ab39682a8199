/* block_model_test: what the tests of the block test models share: the built unit
 * loaded once per model, one importer and instance per test with initialization to
 * continuous-time mode, logger lines without the runtime's header, and a simulation
 * through fmi2sim whose CSV columns come back by name. */
#ifndef BLOCK_MODEL_TEST_H
#define BLOCK_MODEL_TEST_H

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim_process.h"
#include "test_importer.h"

/* The unit of a model identifier, loaded at its first use and kept for the process. */
fmu_library& block_model_library(const std::string& model_identifier);

struct BlockModelTest : ::testing::Test {
    virtual const char* model() const = 0;

    fmu_library* lib = nullptr;
    test_importer importer;
    fmi2Component c = nullptr;

    void SetUp() override;
    void TearDown() override;

    /* Setup (tolerance given or none, start 0), initialization and the initial event,
     * ending in continuous-time mode; parameters are set before initialization. */
    void initialize(const std::map<fmi2ValueReference, double>& reals = {},
                    const std::map<fmi2ValueReference, int>& integers = {}, double tolerance = 0.0);
    /* One importer step: time and states set, derivatives read. */
    fmi2Status derivatives_at(double time, const std::vector<double>& x, std::vector<double>* der);
    double real(fmi2ValueReference vr);
    /* Logger messages from position from on, without the runtime's header lines. Reports
     * of a block solve are indented by the solve's (hidden) information node. */
    std::vector<std::string> messages_since(size_t from) const;
};

/* fmi2sim on the built model with extra arguments; the CSV (or empty on failure)
 * and stderr. */
struct simulation {
    sim_result result;
    csv_table table;
    std::vector<double> column(const std::string& name) const { return table.values(name); }
};
simulation simulate(const std::string& model_identifier, const std::vector<std::string>& args);

#endif
