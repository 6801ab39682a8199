/* sim_logger: formatting and printing of the unit's log messages. */
#include "sim_logger.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// Turns a printf-style message from the unit into one printed line. sim_logger drops plain fmi2OK
// messages unless the context asks for all, formats the rest, lets expand_variable_references
// replace the coded variables by names from the model description, and adds the status, category
// and instance name. The line goes through the progress bar when the context has one and straight
// to stderr otherwise. The logger keeps no state between calls.
bool type_matches(char tag, var_type type) {
    switch (tag) {
        case 'r':
            return type == var_type::real;
        case 'i':
            return type == var_type::integer || type == var_type::enumeration;
        case 'b':
            return type == var_type::boolean;
        case 's':
            return type == var_type::string;
        default:
            return false;
    }
}

// The type is compared as well because FMI value references are unique only within a base type.
// When several variables share type and reference, the first in the model description gives the
// name.
const model_variable* variable_by_reference(const model_description& md, char tag,
                                            fmi2ValueReference vr) {
    for (const auto& v : md.variables) {
        if (v.vr == vr && type_matches(tag, v.type)) return &v;
    }
    return nullptr;
}

}  // namespace

std::string expand_variable_references(const model_description& md, const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '#') {
            out += text[i++];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '#') {
            out += '#';
            i += 2;
            continue;
        }
        // #<t><digits>#
        size_t j = i + 2;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        // For "#r12#" at i = 0 the digits end at j = 4, where the closing hash stands, and
        // scanning goes on at 5. Ten digits are enough for a 32-bit reference and keep std::stoull
        // from overflowing; a larger value such as 9999999999 is rejected just below.
        const bool well_formed = i + 1 < text.size() && j > i + 2 && j < text.size() &&
                                 text[j] == '#' && j - (i + 2) <= 10;
        if (well_formed) {
            const unsigned long long vr = std::stoull(text.substr(i + 2, j - (i + 2)));
            const model_variable* v =
                vr <= 0xFFFFFFFFull
                    ? variable_by_reference(md, text[i + 1], static_cast<fmi2ValueReference>(vr))
                    : nullptr;
            if (v != nullptr) {
                out += v->name;
                i = j + 1;
                continue;
            }
        }
        // Only this one character is copied, so a later hash can still open a reference: in
        // "#x5#r1#" the unknown tag x stays as text and "#r1#" is still looked up.
        out += text[i++];
    }
    return out;
}

const char* fmi2_status_name(fmi2Status status) {
    switch (status) {
        case fmi2OK:
            return "fmi2OK";
        case fmi2Warning:
            return "fmi2Warning";
        case fmi2Discard:
            return "fmi2Discard";
        case fmi2Error:
            return "fmi2Error";
        case fmi2Fatal:
            return "fmi2Fatal";
        case fmi2Pending:
            return "fmi2Pending";
    }
    return "fmi2Status?";
}

extern "C" void sim_logger(fmi2ComponentEnvironment env, fmi2String instance_name,
                           fmi2Status status, fmi2String category, fmi2String message, ...) {
    try {
        const auto* ctx = static_cast<const sim_logger_context*>(env);
        if (ctx != nullptr && !ctx->show_all && status == fmi2OK) return;
        std::string text;
        if (message != nullptr) {
            va_list args;
            va_start(args, message);
            // Measuring the length consumes an argument list, so the first pass works on a copy
            // and the second on the original.
            va_list copy;
            va_copy(copy, args);
            const int n = std::vsnprintf(nullptr, 0, message, copy);
            va_end(copy);
            // A negative length means the format could not be processed; the line is then still
            // printed, with an empty text.
            if (n >= 0) {
                std::vector<char> buffer(static_cast<size_t>(n) + 1);
                std::vsnprintf(buffer.data(), buffer.size(), message, args);
                text.assign(buffer.data(), static_cast<size_t>(n));
            }
            va_end(args);
        }
        // Expansion follows formatting, so references that arrive through the arguments are
        // replaced too, and a percent sign in a variable name is never read as a format.
        if (ctx != nullptr && ctx->md != nullptr) text = expand_variable_references(*ctx->md, text);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        const std::string line = std::string("[") + fmi2_status_name(status) + "] " +
                                 (category != nullptr ? category : "") + " " +
                                 (instance_name != nullptr ? instance_name : "") + ": " + text;
        if (ctx != nullptr && ctx->progress != nullptr) {
            progress_print_line(*ctx->progress, line);
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
        }
    } catch (...) {
        // Nothing may unwind into the unit; a message that cannot be printed is lost.
    }
}
