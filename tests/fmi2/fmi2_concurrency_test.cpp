/* Separate Norvalde instances on separate threads at the same time give exactly the
 * results of running them one after another. */
#include <cstring>
#include <thread>

#include "fmi2_test_support.h"

namespace {

using namespace norvalde;

/* One simulation, different per seed: explicit Euler from perturbed start states with
 * a parameter change, a log level with traces for half of them, and a reset midway.
 * Returns every derivative read and the final outputs. */
std::vector<double> simulate(int seed) {
    fmu_library& lib = norvalde_library();
    test_importer importer;
    std::vector<double> trace;
    const std::string name = "inst" + std::to_string(seed);
    fmi2Component c = instantiate(lib, importer, name.c_str());
    // The empty trace is what reports this failure: the test asserts that the sequential trace is
    // not empty and that both sizes agree.
    if (c == nullptr) return trace;
    // Each pass adds 300 * (1 + nx) + 4 values to the trace. The second pass sets the parameter
    // and logging again because fmi2Reset returns the instance to its state after instantiation.
    for (int pass = 0; pass < 2; ++pass) {
        const double tu0 = 290.0 + seed;
        lib.fmi2SetReal(c, &Tu0, 1, &tu0);
        lib.fmi2SetupExperiment(c, fmi2True, 1e-6, 0.0, fmi2True, 86400.0);
        if (seed % 2 == 1) {
            const fmi2String categories[] = {"logLevel6"};
            lib.fmi2SetDebugLogging(c, fmi2True, 1, categories);
        }
        lib.fmi2EnterInitializationMode(c);
        lib.fmi2ExitInitializationMode(c);
        fmi2EventInfo info{};
        lib.fmi2NewDiscreteStates(c, &info);
        lib.fmi2EnterContinuousTimeMode(c);
        double x[nx];
        lib.fmi2GetContinuousStates(c, x, nx);
        // Seed 0 keeps the model's own start value, while seed 3 shifts it by 0.03.
        x[2] += 0.01 * seed;
        double time = 0.0;
        for (int step = 0; step < 300; ++step) {
            double der[nx];
            lib.fmi2SetTime(c, time);
            lib.fmi2SetContinuousStates(c, x, nx);
            trace.push_back(lib.fmi2GetDerivatives(c, der, nx));
            fmi2Boolean enter = fmi2False, terminate = fmi2False;
            lib.fmi2CompletedIntegratorStep(c, fmi2True, &enter, &terminate);
            // The derivatives belong to the time and states set above, so x moves only after they
            // are read.
            for (size_t i = 0; i < nx; ++i) {
                trace.push_back(der[i]);
                x[i] += 0.005 * der[i];
            }
            time += 0.005;
        }
        double y[4];
        const fmi2ValueReference outputs[] = {Td, Tu1, 64, 66};
        lib.fmi2GetReal(c, outputs, 4, y);
        trace.insert(trace.end(), y, y + 4);
        lib.fmi2Terminate(c);
        lib.fmi2Reset(c);
    }
    lib.fmi2FreeInstance(c);
    // Counted after fmi2FreeInstance, so messages logged while freeing are compared too.
    trace.push_back(static_cast<double>(importer.lines.size()));
    return trace;
}

TEST(Fmi2Concurrency, ParallelInstancesMatchSequentialRunsBitForBit) {
    constexpr int n = 8;
    std::vector<std::vector<double>> sequential(n), parallel(n);
    for (int i = 0; i < n; ++i) sequential[i] = simulate(i);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> threads;
        // i is captured by value because the loop changes it while threads run. Each thread
        // assigns only its own element of the presized vector, so no lock is needed.
        for (int i = 0; i < n; ++i) threads.emplace_back([&, i] { parallel[i] = simulate(i); });
        for (std::thread& t : threads) t.join();
        for (int i = 0; i < n; ++i) {
            ASSERT_FALSE(sequential[i].empty());
            // Equal sizes must hold before memcmp, which reads the sequential length from both
            // buffers.
            ASSERT_EQ(parallel[i].size(), sequential[i].size()) << i;
            // Comparing bytes tells 0.0 from -0.0 and lets identical NaNs match, unlike == on
            // doubles.
            EXPECT_EQ(std::memcmp(parallel[i].data(), sequential[i].data(),
                                  sequential[i].size() * sizeof(double)),
                      0)
                << "instance " << i << " round " << round;
        }
    }
    // If seeds gave equal traces, values leaking between instances could go unnoticed above.
    EXPECT_NE(sequential[0], sequential[1]);
}

}  // namespace
