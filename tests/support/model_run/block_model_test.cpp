/* block_model_test: the shared fixture of the block test models. */
#include "block_model_test.h"

// Takes a test model through instantiation, initialization and derivative reads, with simulate as
// a separate route through run_fmi2sim and its CSV output. Each library is loaded once per
// identifier and shared within the process, while SetUp creates an instance for the test and
// TearDown frees it. initialize has to run before derivatives_at, as it leaves the instance in
// continuous-time mode.
fmu_library& block_model_library(const std::string& model_identifier) {
    static std::map<std::string, std::unique_ptr<fmu_library>> loaded;
    std::unique_ptr<fmu_library>& lib = loaded[model_identifier];
    if (!lib) lib = std::make_unique<fmu_library>(model_identifier);
    return *lib;
}

void BlockModelTest::SetUp() {
    lib = &block_model_library(model());
    c = instantiate(*lib, importer);
    ASSERT_NE(c, nullptr);
}

void BlockModelTest::TearDown() {
    // GoogleTest still runs TearDown after a fatal failure in SetUp, so c can be null here.
    if (c != nullptr) lib->fmi2FreeInstance(c);
}

void BlockModelTest::initialize(const std::map<fmi2ValueReference, double>& reals,
                                const std::map<fmi2ValueReference, int>& integers,
                                double tolerance) {
    // A failed ASSERT returns from initialize only; the calling test carries on unless it checks
    // for fatal failures itself.
    for (const auto& [vr, value] : reals) ASSERT_EQ(lib->fmi2SetReal(c, &vr, 1, &value), fmi2OK);
    for (const auto& [vr, value] : integers)
        ASSERT_EQ(lib->fmi2SetInteger(c, &vr, 1, &value), fmi2OK);
    // A tolerance of zero or less is passed as undefined.
    ASSERT_EQ(lib->fmi2SetupExperiment(c, tolerance > 0.0, tolerance, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(lib->fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(lib->fmi2ExitInitializationMode(c), fmi2OK);
    fmi2EventInfo info{};
    // Set by hand so that the loop runs at least once; the unit then clears it when its discrete
    // states have settled.
    info.newDiscreteStatesNeeded = fmi2True;
    while (info.newDiscreteStatesNeeded) ASSERT_EQ(lib->fmi2NewDiscreteStates(c, &info), fmi2OK);
    ASSERT_EQ(lib->fmi2EnterContinuousTimeMode(c), fmi2OK);
}

fmi2Status BlockModelTest::derivatives_at(double time, const std::vector<double>& x,
                                          std::vector<double>* der) {
    if (lib->fmi2SetTime(c, time) != fmi2OK) return fmi2Error;
    if (lib->fmi2SetContinuousStates(c, x.data(), x.size()) != fmi2OK) return fmi2Error;
    der->assign(x.size(), 0.0);
    return lib->fmi2GetDerivatives(c, der->data(), x.size());
}

double BlockModelTest::real(fmi2ValueReference vr) {
    double value = 0.0;
    EXPECT_EQ(lib->fmi2GetReal(c, &vr, 1, &value), fmi2OK);
    return value;
}

std::vector<std::string> BlockModelTest::messages_since(size_t from) const {
    std::vector<std::string> out;
    for (size_t i = from; i < importer.lines.size(); ++i) {
        // Leaves out messages containing this tag. from is an index into importer.lines, typically
        // its size before the calls of interest.
        if (importer.lines[i].message.find("<ZUNRuntime>") == std::string::npos)
            out.push_back(importer.lines[i].message);
    }
    return out;
}

simulation simulate(const std::string& model_identifier, const std::vector<std::string>& args) {
    scratch_dir dir;
    const std::string csv = dir.file("out.csv");
    std::vector<std::string> all = {built_fmu(model_identifier), "--output", csv};
    all.insert(all.end(), args.begin(), args.end());
    simulation s;
    s.result = run_fmi2sim(all, dir);
    // The CSV is parsed whatever the run returned, so check result before relying on table.
    s.table = parse_csv(read_file(csv));
    return s;
}
