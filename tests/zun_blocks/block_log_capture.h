/* block_log_capture: a runtime log on callbacks that record every emitted line, for
 * tests of the block solver object without an instance (and without the FMI layer,
 * whose category rule it follows); and the renderings of values in log lines. */
#ifndef BLOCK_LOG_CAPTURE_H
#define BLOCK_LOG_CAPTURE_H

#include <cstdio>
#include <string>
#include <vector>

#include "zun_log.h"

struct block_log_capture {
    explicit block_log_capture(int log_level = 3) {
        cb.log_options.logging_on_flag = 1;
        cb.log_options.log_level = log_level;
        cb.emit_log = record;
        cb.is_log_category_emitted = shown;
        cb.model_name = "Blocks";
        cb.instance_name = "inst";
        cb.model_data = this;
        log = zun_log_init(&cb);
    }
    ~block_log_capture() { zun_log_delete(log); }
    block_log_capture(const block_log_capture&) = delete;
    block_log_capture& operator=(const block_log_capture&) = delete;

    /* The emitted lines, indentation included, without the runtime header line. */
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (!is_header(l)) out.push_back(l);
        return out;
    }
    std::vector<int> categories() const {
        std::vector<int> out;
        for (size_t i = 0; i < lines.size(); ++i)
            if (!is_header(lines[i])) out.push_back(line_categories[i]);
        return out;
    }
    static bool is_header(const std::string& l) {
        return l.compare(l.find_first_not_of(' '), 12, "<ZUNRuntime>") == 0;
    }
    void clear() {
        lines.clear();
        line_categories.clear();
    }

    /* Errors always; warnings above level 2; information above level 3. */
    static int shown(zun_callbacks_t* c, zun_log_category_t category) {
        const int level = c->log_options.log_level;
        if (!c->log_options.logging_on_flag) return 0;
        return category == logWarning ? level > 2 : category == logInfo ? level > 3 : 1;
    }
    static void record(zun_callbacks_t* c, zun_log_category_t category, zun_log_category_t,
                       const char* message) {
        auto* self = static_cast<block_log_capture*>(c->model_data);
        self->lines.push_back(message);
        self->line_categories.push_back(category);
    }

    zun_callbacks_t cb{};
    zun_log_t* log = nullptr;
    std::vector<std::string> lines;
    std::vector<int> line_categories;
};

/* A real value as the log renders it. */
inline std::string r(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%30.16E", x);
    return text;
}

/* A named value node holding a real, an integer or a string as rendered (a bare
 * word as it is; anything else quoted and escaped by the caller). */
inline std::string vr(const char* name, double x) {
    return std::string("<value name=\"") + name + "\">" + r(x) + "</value>";
}
inline std::string vi(const char* name, int x) {
    return std::string("<value name=\"") + name + "\">" + std::to_string(x) + "</value>";
}
inline std::string vidx(const char* name, int x) {
    return std::string("<value name=\"") + name + "\" flags=\"index\">" + std::to_string(x) +
           "</value>";
}
inline std::string vs(const char* name, const char* s) {
    return std::string("<value name=\"") + name + "\">" + s + "</value>";
}

/* The indentation of a line emitted inside depth open nodes. */
inline std::string indent(int depth) { return std::string(static_cast<size_t>(2 * depth), ' '); }

#endif
