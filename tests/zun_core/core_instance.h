/* core_instance: a runtime instance built by the fake model in zero-filled memory,
 * as the FMI layer builds one, with a log callback that records every emitted line
 * and the FMI layer's category rule. */
#ifndef CORE_INSTANCE_H
#define CORE_INSTANCE_H

#include <cstdlib>
#include <string>
#include <vector>

#include "fake_model.h"
#include "fmi2_me.h"
#include "zun.h"
#include "zun_log.h"
#include "zun_model.h"

struct emitted_line {
    zun_log_category_t category;
    zun_log_category_t severest;
    std::string text;
};

/* Owns one instance; the destructor deletes it (zun_delete) and frees the record. */
struct core_instance {
    explicit core_instance(int log_level = 3) {
        zun = static_cast<zun_t*>(calloc(1, sizeof(zun_t)));
        zun_callbacks_t& cb = zun->zun_callbacks;
        cb.log_options.logging_on_flag = 1;
        cb.log_options.log_level = log_level;
        cb.emit_log = &core_instance::emit;
        cb.is_log_category_emitted = fmi2_me_is_log_category_emitted;
        cb.model_name = "FakeModel";
        cb.instance_name = "inst";
        cb.model_data = this;
        zun_t* p = zun;
        built = zun_new(&p, &cb);
    }
    ~core_instance() {
        zun_delete(zun);
        free(zun);
    }
    core_instance(const core_instance&) = delete;
    core_instance& operator=(const core_instance&) = delete;

    /* Emitted lines after the ZUNRuntime header line. */
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.text.rfind("<ZUNRuntime>", 0) != 0) out.push_back(l.text);
        return out;
    }

    zun_real_t* z() const { return *zun->z; }

    static void emit(zun_callbacks_t* cb, zun_log_category_t c, zun_log_category_t severest,
                     const char* message) {
        static_cast<core_instance*>(cb->model_data)->lines.push_back({c, severest, message});
    }

    zun_t* zun = nullptr;
    int built = -1;
    std::vector<emitted_line> lines;
};

#endif
