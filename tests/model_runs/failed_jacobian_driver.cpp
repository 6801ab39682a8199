/* failed_jacobian_driver: the call sequences in which a Newton solve follows a failed
 * Jacobian evaluation, for the memory checker (the sanitizers cannot see inside
 * LAPACK, where a solve with factors that were never computed writes out of bounds):
 * - PumpNetwork: a tank level of -1e300 read in initialization mode, then a
 *   plausible level and the exit from initialization;
 * - HardBlocks: derivatives before initialization, where the block "domain" starts
 *   at c[1] = 0 and its Jacobian entry 0.5/sqrt(c[1]) is infinite; then a reset;
 * - PumpPipes: a tank level of -DBL_MAX at initialization, then a plausible level
 *   and termination.
 * Each call's status and the messages the unit reports with the status fmi2Error are
 * checked exactly; a later solve takes a fresh Jacobian and succeeds. Exits non-zero
 * on any difference. */
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "test_importer.h"

namespace {

int failures = 0;

/* One unit instance and the position of the first log line not yet checked. */
struct session {
    fmu_library lib;
    test_importer importer;
    fmi2Component c = nullptr;
    size_t from = 0;
    explicit session(const char* unit) : lib(unit) {
        c = instantiate(lib, importer);
        if (c == nullptr) {
            std::fprintf(stderr, "%s: instantiation failed\n", unit);
            ++failures;
        }
        from = importer.lines.size();
    }
    ~session() {
        if (c != nullptr) lib.fmi2FreeInstance(c);
    }
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    /* The call returned `expected` and reported exactly `errors` as error lines. */
    void check(const char* call, fmi2Status status, fmi2Status expected,
               const std::vector<std::string>& errors = {}) {
        if (status != expected) {
            std::fprintf(stderr, "%s %s: status %d, expected %d\n", lib.model_identifier.c_str(),
                         call, status, expected);
            ++failures;
        }
        std::vector<std::string> got;
        for (; from < importer.lines.size(); ++from)
            if (importer.lines[from].status == fmi2Error)
                got.push_back(importer.lines[from].message);
        if (got != errors) {
            std::fprintf(stderr, "%s %s: error lines differ; got:\n", lib.model_identifier.c_str(),
                         call);
            for (const std::string& m : got) std::fprintf(stderr, "  %s\n", m.c_str());
            ++failures;
        }
    }
    void finite(const char* what, const double* v, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (!std::isfinite(v[i])) {
                std::fprintf(stderr, "%s %s[%zu] is not finite\n", lib.model_identifier.c_str(),
                             what, i);
                ++failures;
            }
    }
};

std::string value(const char* name, const char* text) {
    return std::string("<value name=\"") + name + "\">" + text + "</value>";
}

std::string initial_failure(const char* what, const char* block) {
    return std::string("  <InitialEvaluation category=\"error\">") + what +
           " evaluation failed at initial point for " + value("block", block) +
           "</InitialEvaluation>";
}

const std::string t0 = "        0.0000000000000000E+00";

void pump_network() {
    session s("PumpNetwork");
    const fmi2ValueReference h = 55, outputs[] = {57, 58, 59, 60, 61, 62, 63};
    double out[7] = {};
    s.check("fmi2EnterInitializationMode", s.lib.fmi2EnterInitializationMode(s.c), fmi2OK);
    double level = -1e300;
    s.check("fmi2SetReal", s.lib.fmi2SetReal(s.c, &h, 1, &level), fmi2OK);
    s.check("fmi2GetReal", s.lib.fmi2GetReal(s.c, outputs, 7, out), fmi2Error,
            {initial_failure("Residual function", "pipes"), initial_failure("Jacobian", "pipes"),
             "<ModelEquationsEvaluationFailed category=\"error\">Error evaluating model "
             "equations.</ModelEquationsEvaluationFailed>"});
    level = 3.81;
    s.check("fmi2SetReal", s.lib.fmi2SetReal(s.c, &h, 1, &level), fmi2OK);
    s.check("fmi2ExitInitializationMode", s.lib.fmi2ExitInitializationMode(s.c), fmi2OK);
    s.check("fmi2GetReal", s.lib.fmi2GetReal(s.c, outputs, 7, out), fmi2OK);
    s.finite("outputs", out, 7);
    s.check("fmi2Terminate", s.lib.fmi2Terminate(s.c), fmi2OK);
}

void hard_blocks() {
    session s("HardBlocks");
    double der = 0.0;
    const std::string failed = "<Error category=\"error\">Evaluating the derivatives failed at " +
                               value("t", t0.c_str()) + "</Error>";
    const std::string kinsol_gave_up =
        "  <Error category=\"error\">Could not converge after re-scaling equations in " +
        value("block", "domain") + "</Error>";
    s.check("fmi2GetDerivatives", s.lib.fmi2GetDerivatives(s.c, &der, 1), fmi2Error,
            {initial_failure("Jacobian", "domain"), kinsol_gave_up, failed});
    /* The second read starts where the first left the block: the forced Jacobian
     * fails at once, in both attempts. */
    const std::string forced =
        "  <Error category=\"error\">Jacobian evaluation failed at initial "
        "point for " +
        value("block", "domain") + "</Error>";
    s.check("fmi2GetDerivatives", s.lib.fmi2GetDerivatives(s.c, &der, 1), fmi2Error,
            {forced, forced, failed});
    s.check("fmi2Reset", s.lib.fmi2Reset(s.c), fmi2OK);
}

void pump_pipes() {
    session s("PumpPipes");
    const fmi2ValueReference h = 14, outputs[] = {16, 17, 18, 19};
    double out[4] = {};
    double level = -DBL_MAX;
    s.check("fmi2SetReal", s.lib.fmi2SetReal(s.c, &h, 1, &level), fmi2OK);
    s.check("fmi2EnterInitializationMode", s.lib.fmi2EnterInitializationMode(s.c), fmi2Error,
            {initial_failure("Residual function", "flow_block"),
             initial_failure("Jacobian", "flow_block"), "Initialization failed."});
    level = 2.78;
    s.check("fmi2SetReal", s.lib.fmi2SetReal(s.c, &h, 1, &level), fmi2OK);
    s.check("fmi2Terminate", s.lib.fmi2Terminate(s.c), fmi2OK);
    s.check("fmi2GetReal", s.lib.fmi2GetReal(s.c, outputs, 4, out), fmi2OK);
    s.finite("outputs", out, 4);
}

}  // namespace

int main() {
    pump_network();
    hard_blocks();
    pump_pipes();
    if (failures != 0) std::fprintf(stderr, "%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
