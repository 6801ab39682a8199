/* fmi2_me_firewall: the C++ firewall at the FMI boundary. Every fmi2_ function runs
 * its body through fmi2_me_firewall, so that no C++ exception ever crosses into the
 * importer; an unexpected one is logged once and turned into fmi2Error. Also the
 * component checks shared by the fmi2_me sources. */
#ifndef FMI2_ME_FIREWALL_H
#define FMI2_ME_FIREWALL_H

#include <exception>

#include "fmi2_me.h"

/* Runs body() and returns its result; an exception gives fallback after one error
 * report (fmi2_me_report_exception). */
template <class Result, class Body>
inline Result fmi2_me_firewall(fmi2Component c, const char* function, Result fallback,
                               Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        fmi2_me_report_exception(c, function, e.what());
    } catch (...) {
        fmi2_me_report_exception(c, function, "unknown exception");
    }
    return fallback;
}

/* The usual form: null component -> fmi2Fatal; a component whose runtime could not be
 * rebuilt (z released) -> fmi2Error; otherwise body(component) inside the firewall. */
template <class Body>
inline fmi2Status fmi2_me_call(fmi2Component c, const char* function, Body&& body) noexcept {
    if (c == nullptr) return fmi2Fatal;
    fmi2_me_t* comp = static_cast<fmi2_me_t*>(c);
    if (comp->zun.z == nullptr) {
        fmi2_me_report_unusable(comp, function);
        return fmi2Error;
    }
    return fmi2_me_firewall(c, function, fmi2Error, [&]() -> fmi2Status { return body(comp); });
}

/* Maps a runtime result to the FMI status: 0 -> fmi2OK, anything else fmi2Error. */
inline fmi2Status fmi2_me_status(int result) { return result == 0 ? fmi2OK : fmi2Error; }

#endif
