/* The FMI layer over a model whose functions can be made to fail and whose calls are
 * counted (the fake model): a failed start-value evaluation at instantiation and at
 * reset, a failing directional-derivative function, and the external-object
 * destructor running once per runtime. The fmi2_ functions are called directly with
 * the test importer's callbacks. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_model.h"
#include "fmi2_me.h"
#include "test_importer.h"

namespace {

const char* const fake_guid = "0123456789abcdef0123456789abcdef";

struct FailingModel : ::testing::Test {
    void SetUp() override { fake_model_reset(); }
    void TearDown() override {
        if (c != nullptr) fmi2_free_instance(c);
        fake_model_reset();
        EXPECT_EQ(live_importer_allocations(), allocations_before);
    }
    fmi2Component instantiate(fmi2Boolean logging_on = fmi2True) {
        return fmi2_instantiate("inst", fmi2ModelExchange, fake_guid, nullptr, &importer.functions,
                                fmi2False, logging_on);
    }
    /* Messages received from index from on, without the runtime header line. */
    std::vector<std::string> messages_since(size_t from) const {
        std::vector<std::string> out;
        for (size_t i = from; i < importer.lines.size(); ++i) {
            const std::string& m = importer.lines[i].message;
            if (m.rfind("<ZUNRuntime>", 0) != 0) out.push_back(m);
        }
        return out;
    }

    long allocations_before = live_importer_allocations();
    test_importer importer;
    fmi2Component c = nullptr;
};

TEST_F(FailingModel, FailedStartValuesRefuseInstantiationAndReleaseEverything) {
    fake_model().init_eval_independent = [](zun_t*) { return -1; };
    EXPECT_EQ(instantiate(), nullptr);
    EXPECT_EQ(messages_since(0),
              std::vector<std::string>{"<SetStartValuesFailed category=\"error\">Error evaluating "
                                       "independent parameters and start values"
                                       "</SetStartValuesFailed>"});
    /* TearDown checks that no importer allocation is left. */
}

TEST_F(FailingModel, ResetWhoseRebuildFailsLeavesOnlyFreeInstance) {
    c = instantiate();
    ASSERT_NE(c, nullptr);
    fake_model().init_eval_independent = [](zun_t*) { return -1; };
    size_t from = importer.lines.size();
    EXPECT_EQ(fmi2_reset(c), fmi2Error);
    EXPECT_EQ(messages_since(from),
              std::vector<std::string>{"<SetStartValuesFailed category=\"error\">Error evaluating "
                                       "independent parameters and start values"
                                       "</SetStartValuesFailed>"});

    /* Every call but fmi2FreeInstance is refused with one message to the logger. */
    const fmi2ValueReference vr = 61;
    double value = 0.0;
    from = importer.lines.size();
    EXPECT_EQ(fmi2_get_real(c, &vr, 1, &value), fmi2Error);
    EXPECT_EQ(fmi2_enter_initialization_mode(c), fmi2Error);
    ASSERT_EQ(importer.lines.size(), from + 2);
    EXPECT_EQ(importer.lines[from].message,
              "fmi2GetReal: the instance could not be rebuilt by fmi2Reset; only fmi2FreeInstance "
              "is accepted.");
    EXPECT_EQ(importer.lines[from].status, fmi2Error);
    EXPECT_EQ(importer.lines[from].category, "ERROR");
    EXPECT_EQ(importer.lines[from + 1].message,
              "fmi2EnterInitializationMode: the instance could not be rebuilt by fmi2Reset; only "
              "fmi2FreeInstance is accepted.");

    /* Once the cause is gone a further reset builds the runtime again. */
    fake_model().init_eval_independent = nullptr;
    EXPECT_EQ(fmi2_reset(c), fmi2OK);
    EXPECT_EQ(fmi2_get_real(c, &vr, 1, &value), fmi2OK);
}

TEST_F(FailingModel, FailingDirectionalDerivativeStillWritesTheOutputs) {
    c = instantiate();
    ASSERT_NE(c, nullptr);
    fake_model().ode_derivatives_dir_der = [](zun_t*) { return -1; };
    const fmi2ValueReference known[] = {61};
    const fmi2ValueReference unknown[] = {54, 61};
    const double seed[] = {2.5};
    double out[2] = {-1.0, -1.0};
    const size_t from = importer.lines.size();
    EXPECT_EQ(fmi2_get_directional_derivative(c, unknown, 2, known, 1, seed, out), fmi2Error);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 2.5);
    EXPECT_EQ(messages_since(from),
              std::vector<std::string>{"<Error category=\"error\">Evaluating the directional "
                                       "derivatives failed at <value name=\"t\">        "
                                       "0.0000000000000000E+00</value>.</Error>"});
}

/* An importer allocator that fails once allocations_left calls have succeeded. */
int allocations_left = 0;
fmi2CallbackAllocateMemory counted_allocate = nullptr;
void* failing_allocate(size_t nobj, size_t size) {
    if (allocations_left-- <= 0) return nullptr;
    return counted_allocate(nobj, size);
}

/* Whichever importer allocation of instantiation fails, the result is null, nothing
 * stays allocated and no message blames the arguments. */
TEST_F(FailingModel, InstantiationOutOfImporterMemoryReleasesEverything) {
    counted_allocate = importer.functions.allocateMemory;
    importer.functions.allocateMemory = failing_allocate;
    int successes = 0;
    for (int n = 0; n < 12; ++n) {
        SCOPED_TRACE(n);
        allocations_left = n;
        importer.lines.clear();
        fmi2Component d =
            fmi2_instantiate("inst", fmi2ModelExchange, fake_guid, "file:///tmp/resources",
                             &importer.functions, fmi2False, fmi2True);
        for (const logged_line& line : importer.lines) {
            EXPECT_EQ(line.message.find("Invalid fmuResourceLocation"), std::string::npos);
        }
        if (d == nullptr) {
            EXPECT_EQ(live_importer_allocations(), allocations_before);
            continue;
        }
        ++successes;
        fmi2_free_instance(d);
        EXPECT_EQ(live_importer_allocations(), allocations_before);
    }
    EXPECT_EQ(successes, 12 - 7) << "seven importer allocations per instance";
}

/* The external objects are destroyed once per runtime: by fmi2Terminate, else when
 * the runtime is deleted (fmi2Reset, fmi2FreeInstance). */
TEST_F(FailingModel, ExternalObjectDestructorRunsOncePerRuntime) {
    const struct {
        const char* name;
        std::vector<fmi2Status (*)(fmi2Component)> calls;
        int after_calls; /* destructor runs before fmi2FreeInstance */
        int after_free;
    } cases[] = {
        {"free only", {}, 0, 1},
        {"terminate, free", {fmi2_terminate}, 1, 1},
        {"terminate twice, free", {fmi2_terminate, fmi2_terminate}, 1, 1},
        {"terminate, reset, free", {fmi2_terminate, fmi2_reset}, 1, 2},
        {"reset, free", {fmi2_reset}, 1, 2},
        {"reset, terminate, free", {fmi2_reset, fmi2_terminate}, 2, 2},
    };
    for (const auto& t : cases) {
        fake_model_reset();
        c = instantiate();
        ASSERT_NE(c, nullptr) << t.name;
        for (auto call : t.calls) EXPECT_EQ(call(c), fmi2OK) << t.name;
        EXPECT_EQ(fake_model().calls.destruct_external_objs, t.after_calls) << t.name;
        fmi2_free_instance(c);
        c = nullptr;
        EXPECT_EQ(fake_model().calls.destruct_external_objs, t.after_free) << t.name;
    }
}

}  // namespace
