/* runtime_instance: builds and releases a test runtime instance and captures its
 * log lines. */
#include "runtime_instance.h"

#include <cstdlib>

#include "fmi2_me.h"
#include "zun_me.h"
#include "zun_model.h"

namespace {

// Supplies the callbacks and the lifetime of a test runtime instance. The constructor
// zero-allocates the record, fills its callbacks and only then initializes it, so that lines
// logged during initialization are captured too. Each emitted line goes through model_data into
// the instance's vector, which messages reads back.
void capture_line(zun_callbacks_t* callbacks, zun_log_category_t category,
                  zun_log_category_t severest_category, const char* message) {
    auto* lines = static_cast<std::vector<captured_line>*>(callbacks->model_data);
    lines->push_back({category, severest_category, message});
}

void* allocate(size_t count, size_t size) { return std::calloc(count, size); }

}  // namespace

void runtime_instance_fill_callbacks(zun_t* zun, std::vector<captured_line>* lines) {
    zun_callbacks_t& cb = zun->zun_callbacks;
    cb.log_options.logging_on_flag = 1;
    cb.log_options.log_level = 5;
    cb.log_options.copy_log_to_file_flag = 0;
    cb.emit_log = capture_line;
    cb.is_log_category_emitted = fmi2_me_is_log_category_emitted;
    cb.allocate_memory = allocate;
    cb.free_memory = std::free;
    cb.model_name = zun_get_model_identifier();
    cb.instance_name = "test";
    // The record keeps a bare pointer, so the vector must stay at its address for as long as the
    // runtime may log.
    cb.model_data = lines;
}

runtime_instance::runtime_instance() {
    zun = static_cast<zun_t*>(std::calloc(1, sizeof(zun_t)));
    if (zun == nullptr) return;
    runtime_instance_fill_callbacks(zun, &lines);
    /* Instantiation's own runtime side; a failure leaves the instance emptied. */
    built = zun_me_init(&zun->zun_callbacks, zun, C_GUID, nullptr) == 0;
}

runtime_instance::~runtime_instance() {
    if (zun == nullptr) return;
    // A failed build is already emptied, so only the record itself, allocated here, is left to
    // free.
    if (built) zun_delete(zun);
    std::free(zun);
}

std::vector<std::string> runtime_instance::messages() const {
    std::vector<std::string> out;
    for (const captured_line& l : lines) {
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        if (l.message.rfind("<ZUNRuntime>", 0) == 0) continue;
        out.push_back(l.message);
    }
    return out;
}
