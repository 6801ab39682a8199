/* Parallel parameter study: 64 one-day runs of Norvalde (fmi2sim --sweep over Td0,
 * output every minute) with --jobs 1 against --jobs equal to the cores this process may
 * use, in one run. Counters: the two wall times, the speed-up and the speed-up per core
 * (1 would be perfect scaling). fmi2sim runs as a subprocess, as a user runs it. */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// Times whole fmi2sim processes, from just before the spawn until the child has been reaped. The
// benchmark writes one study file into a scratch directory, and each iteration runs it first with
// one job and then with one per usable core, adding up the two times. The results land inside the
// scratch directory too, so its destructor clears everything, also after a failed run.
extern char** environ;

namespace {

constexpr int runs = 64;

/* A scratch directory, removed by the destructor. */
struct scratch_dir {
    scratch_dir() {
        std::string pattern =
            std::filesystem::temp_directory_path().string() + "/bench-sweep-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so path may be taken from pattern only after the
        // call.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~scratch_dir() {
        std::error_code ec;
        // With the error code argument a failed removal is ignored instead of thrown out of the
        // destructor.
        std::filesystem::remove_all(path, ec);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    std::string path;
};

// Destroys the file actions on every way out of run_study, including its throws.
struct spawn_actions {
    spawn_actions() { posix_spawn_file_actions_init(&actions); }
    ~spawn_actions() { posix_spawn_file_actions_destroy(&actions); }
    spawn_actions(const spawn_actions&) = delete;
    spawn_actions& operator=(const spawn_actions&) = delete;
    posix_spawn_file_actions_t actions;
};

int cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the affinity mask, not the machine: a process pinned to 4 of 16 cores gets 4. If the
    // mask cannot be read, the study falls back to one job.
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

/* Runs the study with this many jobs; returns its wall time in seconds. */
double run_study(const scratch_dir& dir, int jobs) {
    const std::string out = dir.path + "/out-" + std::to_string(jobs);
    std::vector<std::string> args = {FMI2SIM_EXE,
                                     NORVALDE_FMU,
                                     "--sweep",
                                     dir.path + "/study.csv",
                                     "--jobs",
                                     std::to_string(jobs),
                                     "--output-dir",
                                     out,
                                     "--stop-time",
                                     "86400",
                                     "--output-interval",
                                     "60"};
    std::vector<char*> argv;
    // These pointers refer into the strings of args, which must stay unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    spawn_actions sa;
    posix_spawn_file_actions_addopen(&sa.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&sa.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, FMI2SIM_EXE, &sa.actions, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start fmi2sim");
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The exit status means something only after a normal exit, so death by a signal is tested
    // first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the study failed with --jobs " + std::to_string(jobs));
    }
    return seconds;
}

void sweep_speedup(benchmark::State& state) {
    scratch_dir dir;
    {
        // The inner scope closes and so flushes the file before fmi2sim reads it.
        std::ofstream study(dir.path + "/study.csv");
        study << "Td0\n";
        // Td0 runs from 340.0 to 346.3 in steps of 0.1.
        for (int i = 0; i < runs; ++i) study << 340.0 + 0.1 * i << "\n";
    }
    const int n = cores();
    double serial = 0.0;
    double parallel = 0.0;
    try {
        for (auto _ : state) {
            serial += run_study(dir, 1);
            parallel += run_study(dir, n);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        // Leaves before the counters, which would otherwise be computed from incomplete times.
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    // For example, 64 s serial and 10 s parallel on 8 cores give a speed-up of 6.4 and 0.8 per
    // core.
    const double speedup = serial / parallel;
    state.counters["cores"] = n;
    state.counters["jobs_1_s"] = serial / iterations;
    state.counters["jobs_cores_s"] = parallel / iterations;
    state.counters["speedup"] = speedup;
    state.counters["per_core"] = speedup / n;
}

// Real time is used because the work happens in child processes, outside this process's own CPU
// time.
BENCHMARK(sweep_speedup)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
