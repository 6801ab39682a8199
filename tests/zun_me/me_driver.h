/* me_driver: a small Model Exchange simulation loop on the test importer, for the
 * event tests. It drives a unit only through its fmi2 functions: initialization
 * with the initial event, RK4 steps (exact for polynomial trajectories of degree
 * four or less), state events located by bisection of the step, time events, and
 * the event iteration one fmi2NewDiscreteStates call at a time. */
#ifndef ME_DRIVER_H
#define ME_DRIVER_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_importer.h"

/* One handled event as the importer saw it. */
struct handled_event {
    double time;
    bool time_event;         /* entered for the announced next event time */
    int calls;               /* fmi2NewDiscreteStates calls until converged */
    bool values_changed;     /* valuesOfContinuousStatesChanged */
    bool next_event_defined; /* nextEventTimeDefined after the event */
    double next_event_time;
};

/* How the importer treats the event-info record it hands to fmi2NewDiscreteStates,
 * which is an output of the unit: kept from call to call within an event, zeroed
 * before every call, or filled with garbage before every call. */
enum class event_record { reused, zeroed, garbage };

/* One instance of a unit with its importer. The component is freed on destruction. */
struct me_instance {
    explicit me_instance(const std::string& model_identifier);
    ~me_instance();
    me_instance(const me_instance&) = delete;
    me_instance& operator=(const me_instance&) = delete;

    /* Sizes the loop uses (states, event indicators). */
    void set_sizes(size_t nx, size_t ni);

    /* fmi2SetupExperiment, fmi2EnterInitializationMode, fmi2ExitInitializationMode
     * and the initial event iteration; the component is left in continuous-time
     * mode. Returns the status of the first failing call, else fmi2OK. */
    fmi2Status initialize(bool tolerance_defined = false, double tolerance = 0.0);

    /* fmi2SetupExperiment (no tolerance, start 0), fmi2EnterInitializationMode and
     * fmi2ExitInitializationMode: the component is left in event mode at the initial
     * event, before its first fmi2NewDiscreteStates. Returns the first failing status,
     * else fmi2OK. */
    fmi2Status enter_initial_event();

    /* Runs fmi2NewDiscreteStates until no new discrete states are needed (at most
     * max_calls calls), preparing the record as `record` says. Returns the status
     * of the last call; *calls is the number of calls made. */
    fmi2Status iterate_event(fmi2EventInfo& info, int* calls, int max_calls = 100);

    /* Integrates from the current time to t_end with step h (1e-5 for the first
     * step and the first after each event), handling state and time events, calling
     * fmi2CompletedIntegratorStep after every accepted (also partial) step. Stops early after
     * max_events events, on a failing call (whose status is returned), or when on_event returns
     * false. */
    fmi2Status simulate(double t_end, double h, size_t max_events = 1000,
                        const std::function<bool(const handled_event&)>& on_event = nullptr);

    double real(fmi2ValueReference vr);
    int integer(fmi2ValueReference vr);
    bool boolean(fmi2ValueReference vr);
    std::vector<double> states();
    std::vector<double> indicators();

    /* Messages of the given status logged since the instance was created. */
    std::vector<std::string> messages(fmi2Status status) const;

    std::unique_ptr<fmu_library> lib;
    test_importer importer;
    fmi2Component c = nullptr;
    size_t nx = 0;
    size_t ni = 0;
    event_record record = event_record::reused;
    double time = 0.0;
    fmi2EventInfo last_info{};
    std::vector<handled_event> events;

  private:
    fmi2Status handle_event(bool time_event);
    /* One RK4 step of length dt from (t, x); leaves time and states of the unit at
     * the end point and returns the states there. */
    std::vector<double> rk4(double t, const std::vector<double>& x, double dt, fmi2Status* status);
};

#endif
