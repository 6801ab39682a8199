/* zun_log_file: the runtime log file. Opened on demand in the current directory
 * while file copying is switched on, it receives exactly the lines handed to the
 * emit_log callback, with the hash-mark doubling undone, inside a ZUNLog root. */
#include <cstdio>
#include <string>

#include "zun_log_internal.h"

namespace zun_log_impl {

namespace {

/* "<model>_<instance>.xml", or "<model>_runtime_log.xml" without an instance name.
 * The instance name is one plain name component: path separators become '_', so
 * the file always lies in the current directory. */
std::string log_file_name(const zun_callbacks_t* cb) {
    std::string name = cb->model_name != nullptr ? cb->model_name : "";
    const char* inst = cb->instance_name;
    if (inst != nullptr && *inst != '\0') {
        name += '_';
        for (; *inst != '\0'; ++inst) name += (*inst == '/' || *inst == '\\') ? '_' : *inst;
        name += ".xml";
    } else {
        name += "_runtime_log.xml";
    }
    return name;
}

/* "##" is written as one hash mark; a single hash mark stays as it is. */
void fputs_unescape_hashmarks(const char* s, FILE* f) {
    while (*s != '\0') {
        std::fputc(*s, f);
        if (s[0] == '#' && s[1] == '#') ++s;
        ++s;
    }
}

}  // namespace

void create_log_file_if_needed(zun_log_t* log) {
    if (log->log_file != nullptr || log->options->copy_log_to_file_flag == 0) return;
    std::string name = log_file_name(log->zun_callbacks);
    FILE* f = std::fopen(name.c_str(), "w");
    if (f == nullptr) {
        std::fprintf(stderr, "Could not open runtime log file %s", name.c_str());
        /* No further attempt until the option is set again. */
        log->options->copy_log_to_file_flag = 0;
        return;
    }
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", f);
    std::fputs("<ZUNLog category=\"info\">\n", f);
    log->log_file = f;
}

void file_logger(zun_log_t* log, zun_log_category_t c, const char* msg) {
    FILE* f = log->log_file;
    if (c == logError) std::fputs("<!-- ERROR:   --> ", f);
    if (c == logWarning) std::fputs("<!-- WARNING: --> ", f);
    fputs_unescape_hashmarks(msg, f);
    std::fputc('\n', f);
    /* Flushed per line: the file is complete up to the last line if the process dies. */
    std::fflush(f);
}

void finish_log_file(zun_log_t* log) {
    if (log->log_file == nullptr) return;
    std::fputs("</ZUNLog>\n", log->log_file);
    std::fclose(log->log_file);
    log->log_file = nullptr;
}

}  // namespace zun_log_impl
