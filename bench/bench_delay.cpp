/* Benchmark of the delay buffer in the pattern of a fixed delay during integration:
 * per step a read with the current input as temporary sample, then the recorded
 * sample with the history trimmed to max_delay. With the remembered read position
 * and the ring, a step must cost the same whatever the length of the history (the
 * argument: samples inside max_delay). */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "zun.h"
#include "zun_delay_buffer.h"

namespace {

struct BenchBuffer {
    zun_t* zun = nullptr;
    zun_delaybuffer_t buffer{};
    zun_delay_position_t position{};
    double t = 0.0;
    const double h = 1e-3;
    explicit BenchBuffer(long window) {
        zun = static_cast<zun_t*>(calloc(1, sizeof(zun_t)));
        zun->events_epsilon = 1e-10;
        zun_delaybuffer_new(zun, &buffer);
        buffer.max_delay = static_cast<double>(window) * h;
        for (long k = 0; k <= window; ++k) step();
    }
    ~BenchBuffer() {
        zun_delaybuffer_delete(&buffer);
        free(zun);
    }
    BenchBuffer(const BenchBuffer&) = delete;
    BenchBuffer& operator=(const BenchBuffer&) = delete;

    /* One integrator step: read the value max_delay ago, then record the input. */
    double step() {
        t += h;
        const double y_in = std::sin(t);
        const bool added = zun_delaybuffer_record(zun, &buffer, t, y_in, 1, 0) == 0;
        const double y =
            zun_delaybuffer_evaluate(&buffer, 0, t - buffer.max_delay + 0.5 * h, &position);
        if (added) zun_delaybuffer_discard_right(&buffer);
        zun_delaybuffer_record_sample(zun, &buffer, t, y_in, 0);
        return y;
    }
};

void BM_DelayStep(benchmark::State& state) {
    BenchBuffer b(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(b.step());
}
BENCHMARK(BM_DelayStep)->Arg(100)->Arg(10000)->Arg(1000000);

/* For contrast, a read in the middle of the history (as a variable delay reads)
 * started from the head each time instead of from the remembered position. */
void BM_DelayStepReadNearMiddle(benchmark::State& state) {
    BenchBuffer b(state.range(0));
    for (auto _ : state) {
        b.position.curr_interval = b.buffer.head_index;
        b.t += b.h;
        const double y_in = std::sin(b.t);
        benchmark::DoNotOptimize(
            zun_delaybuffer_evaluate(&b.buffer, 0, b.t - 0.5 * b.buffer.max_delay, &b.position));
        zun_delaybuffer_record_sample(b.zun, &b.buffer, b.t, y_in, 0);
    }
}
BENCHMARK(BM_DelayStepReadNearMiddle)->Arg(100)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
