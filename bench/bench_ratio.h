/* bench_ratio: runs our code and the reference in alternating blocks of 1000 calls, so
 * that both see the same machine state, and reports the time per call of each and
 * their ratio (ours over reference) as counters. */
#ifndef BENCH_RATIO_H
#define BENCH_RATIO_H

#include <benchmark/benchmark.h>

#include <chrono>

template <class Ours, class Reference>
void bench_ratio(benchmark::State& state, Ours ours, Reference reference) {
    using bench_clock = std::chrono::steady_clock;
    constexpr int block = 1000;
    bench_clock::duration t_ours{}, t_reference{};
    for (auto _ : state) {
        const auto t0 = bench_clock::now();
        for (int i = 0; i < block; ++i) ours(i);
        const auto t1 = bench_clock::now();
        for (int i = 0; i < block; ++i) reference(i);
        const auto t2 = bench_clock::now();
        t_ours += t1 - t0;
        t_reference += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations()) * block;
    state.counters["ours_ns"] = std::chrono::duration<double, std::nano>(t_ours).count() / n;
    state.counters["reference_ns"] =
        std::chrono::duration<double, std::nano>(t_reference).count() / n;
    state.counters["ratio"] = std::chrono::duration<double>(t_ours).count() /
                              std::chrono::duration<double>(t_reference).count();
}

#endif
