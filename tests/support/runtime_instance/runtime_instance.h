/* runtime_instance: a runtime instance for tests, built on a zero-filled zun_t the
 * way instantiation builds it (zun_new, the variable-access module, start values,
 * runtime options, pre values) on whichever model the test links. Its callbacks
 * capture every log line and filter categories by the FMI rule with logging on. */
#ifndef RUNTIME_INSTANCE_H
#define RUNTIME_INSTANCE_H

#include <string>
#include <vector>

#include "zun.h"

struct captured_line {
    zun_log_category_t category;
    zun_log_category_t severest_category;
    std::string message;
};

struct runtime_instance {
    /* Builds the instance as instantiation does; built is false when a step failed
     * (the instance is then emptied). */
    runtime_instance();
    ~runtime_instance();
    runtime_instance(const runtime_instance&) = delete;
    runtime_instance& operator=(const runtime_instance&) = delete;

    /* The captured messages, without the runtime header line. */
    std::vector<std::string> messages() const;
    void clear_log() { lines.clear(); }

    zun_real_t& z(int index) { return (*zun->z)[index]; }

    zun_t* zun = nullptr;
    bool built = false;
    std::vector<captured_line> lines;
};

/* Fills the callbacks of a zero-filled record: log level 5, logging on, capture into
 * lines. Exposed for tests that lay out an instance of their own with zun_init. */
void runtime_instance_fill_callbacks(zun_t* zun, std::vector<captured_line>* lines);

#endif
