/* fmi2_me_instance: creating and freeing a component (importer memory, refusals,
 * resource-location conversion), the two information functions, and the FMU-state
 * functions, which this unit does not support. */
#include <cctype>
#include <cstring>
#include <string>

#include "fmi2_me.h"
#include "fmi2_me_firewall.h"
#include "zun_log.h"
#include "zun_me.h"
#include "zun_model.h"
#include "zun_resource.h"
#include "zun_util.h"

namespace {

/* The stop time of a component whose experiment defines none. */
constexpr fmi2Real default_stop_time = 1e20;

/* Messages of fmi2Instantiate go straight to the importer's logger, whatever the
 * loggingOn argument says: there is no runtime log yet. The importer finds its own
 * context through the componentEnvironment, as in every other logger call. */
void log_to_importer(const fmi2CallbackFunctions* functions, fmi2String instance_name,
                     const char* format, const char* argument = nullptr) {
    if (functions == nullptr || functions->logger == nullptr) return;
    functions->logger(functions->componentEnvironment, instance_name, fmi2Error, "ERROR", format,
                      argument);
}

char* copy_string(const fmi2CallbackFunctions* functions, const char* s) {
    const size_t n = std::strlen(s);
    char* copy = static_cast<char*>(functions->allocateMemory(n + 1, 1));
    if (copy != nullptr) std::memcpy(copy, s, n + 1);
    return copy;
}

void release(const fmi2CallbackFunctions* functions, void* p) {
    if (p != nullptr) functions->freeMemory(p);
}

/* Releases the component's own buffers (not the runtime inside it, not the record). */
void release_buffers(fmi2_me_t* comp, const fmi2CallbackFunctions* functions) {
    release(functions, comp->fmu_instance_name);
    release(functions, comp->fmu_GUID);
    release(functions, comp->zun.resource_location);
    release(functions, comp->event_info);
    release(functions, comp->work_real_array);
    release(functions, comp->work_int_array);
    comp->fmu_instance_name = nullptr;
    comp->fmu_GUID = nullptr;
    comp->zun.resource_location = nullptr;
    comp->event_info = nullptr;
    comp->work_real_array = nullptr;
    comp->work_int_array = nullptr;
}

int hex_value(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return ch - 'A' + 10;
}

bool is_separator(char ch) { return ch == '/' || ch == '\\'; }

}  // namespace

/* The callbacks record of the runtime, as instantiation and reset set it up: the
 * provisional build level 5, the logger bridge, no file copy. */
void fmi2_me_fill_callbacks(fmi2_me_t* comp, fmi2Boolean loggingOn) {
    zun_callbacks_t& cb = comp->zun.zun_callbacks;
    /* Any non-zero fmi2Boolean is true, also one whose low byte is zero. */
    cb.log_options.logging_on_flag = loggingOn != fmi2False ? 1 : 0;
    cb.log_options.log_level = 5;
    cb.log_options.copy_log_to_file_flag = 0;
    cb.emit_log = fmi2_me_emit_log;
    cb.is_log_category_emitted = fmi2_me_is_log_category_emitted;
    cb.allocate_memory = comp->fmi_functions->allocateMemory;
    cb.free_memory = comp->fmi_functions->freeMemory;
    cb.model_name = zun_get_model_identifier();
    cb.instance_name = comp->fmu_instance_name;
    cb.model_data = comp;
}

const char* fmi2_get_types_platform(void) { return "default"; }

const char* fmi2_get_version(void) { return "2.0"; }

int uri_to_path(char* path, const char* uri) {
    if (path == nullptr || uri == nullptr) return 1;
    if (std::strncmp(uri, "file://", 7) != 0) return 1;
    if (!is_separator(uri[7])) return 1;
    const size_t len = std::strlen(uri);
    if (len <= 8) return 1;
#ifdef _WIN32
    /* file:///C:/dir: the separator before the drive letter is not part of the path. */
    size_t from = 8;
#else
    /* file:///dir: the separator is the root of the absolute path and stays. */
    size_t from = 7;
#endif
    size_t n = 0;
    for (size_t i = from; i < len; ++i) {
        const char ch = uri[i];
        if (ch == '%') {
            if (i + 2 >= len || !std::isxdigit(static_cast<unsigned char>(uri[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
                return 1;
            }
            path[n++] = static_cast<char>(hex_value(uri[i + 1]) * 16 + hex_value(uri[i + 2]));
            i += 2;
        } else {
            path[n++] = ch;
        }
    }
    if (n > 0 && is_separator(path[n - 1])) --n;
    path[n] = '\0';
    return 0;
}

fmi2Status fmi2_me_instantiate(fmi2Component c, fmi2String instanceName, fmi2Type fmuType,
                               fmi2String fmuGUID, fmi2String fmuResourceLocation,
                               const fmi2CallbackFunctions* functions, fmi2Boolean /*visible*/,
                               fmi2Boolean loggingOn) {
    fmi2_me_t* comp = static_cast<fmi2_me_t*>(c);
    const char* name = instanceName != nullptr ? instanceName : "";
    const char* guid = fmuGUID != nullptr ? fmuGUID : "";

    comp->fmi_functions = functions;
    comp->fmu_instance_name = copy_string(functions, name);
    comp->fmu_GUID = copy_string(functions, guid);
    if (comp->fmu_instance_name == nullptr || comp->fmu_GUID == nullptr) {
        release_buffers(comp, functions);
        return fmi2Error;
    }
    fmi2_me_fill_callbacks(comp, loggingOn);

    /* Without a location the resources are looked up next to the library (the unit's
     * own binaries/<platform>/ directory); a given location must be a valid file URI. */
    char* path = nullptr;
    if (fmuResourceLocation == nullptr) {
        path = zun_locate_resources(functions->allocateMemory);
    } else {
        const size_t length = std::strlen(fmuResourceLocation);
        path = static_cast<char*>(functions->allocateMemory(length, 1));
        if (path == nullptr && length > 0) {
            /* The importer is out of memory: the location itself may be fine. */
            release_buffers(comp, functions);
            return fmi2Error;
        }
        if (path == nullptr || uri_to_path(path, fmuResourceLocation) != 0) {
            /* The URI is the importer's own text: shown as every log line shows text,
             * so that control characters and invalid UTF-8 never reach the logger. */
            std::string uri(zun_log_escape_text(fmuResourceLocation, nullptr, 0), '\0');
            zun_log_escape_text(fmuResourceLocation, &uri[0], uri.size() + 1);
            log_to_importer(functions, name,
                            "Invalid fmuResourceLocation <URI:%s>. Expected format: "
                            "'file:///absolute/path/resources'",
                            uri.c_str());
            release(functions, path);
            release_buffers(comp, functions);
            return fmi2Error;
        }
    }

    fmi2_me_set_stop_time(comp, default_stop_time);
    comp->fmu_type = fmuType;
    comp->fmu_mode = instantiatedMode;
    comp->initial_logging_on = loggingOn;
    comp->event_info =
        static_cast<zun_event_info_t*>(functions->allocateMemory(1, sizeof(zun_event_info_t)));
    if (comp->event_info == nullptr) {
        release(functions, path);
        release_buffers(comp, functions);
        return fmi2Error;
    }

    if (zun_me_init(&comp->zun.zun_callbacks, &comp->zun, guid, path) != 0) {
        /* A runtime that zun_me_init could not finish is already emptied. */
        comp->zun.resource_location = nullptr;
        release(functions, path);
        release_buffers(comp, functions);
        return fmi2Error;
    }

    const size_t n_z = static_cast<size_t>(zun_get_z_size(&comp->zun));
    comp->work_real_array =
        static_cast<fmi2Real*>(functions->allocateMemory(n_z, sizeof(fmi2Real)));
    comp->work_int_array =
        static_cast<fmi2Integer*>(functions->allocateMemory(n_z, sizeof(fmi2Integer)));
    if (n_z > 0 && (comp->work_real_array == nullptr || comp->work_int_array == nullptr)) {
        zun_delete(&comp->zun);
        release_buffers(comp, functions);
        return fmi2Error;
    }
    return fmi2OK;
}

fmi2Component fmi2_instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                               fmi2String fmuResourceLocation,
                               const fmi2CallbackFunctions* functions, fmi2Boolean visible,
                               fmi2Boolean loggingOn) {
    /* An importer may pass any integer as the type: compare it as an integer, since
     * a value outside the enumeration must not be read as an fmi2Type. */
    static_assert(sizeof(fmi2Type) == sizeof(int), "fmi2Type is passed as an int");
    int type = 0;
    std::memcpy(&type, &fmuType, sizeof type);
    return fmi2_me_firewall<fmi2Component>(
        nullptr, "fmi2Instantiate", nullptr, [&]() -> fmi2Component {
            if (type == fmi2CoSimulation) {
                log_to_importer(functions, instanceName,
                                "The model is not compiled as a Co-Simulation FMU.");
                return nullptr;
            }
            if (functions == nullptr || functions->allocateMemory == nullptr ||
                functions->freeMemory == nullptr) {
                log_to_importer(
                    functions, instanceName,
                    "Memory management functions allocateMemory/freeMemory are required.");
                return nullptr;
            }
            if (functions->logger == nullptr) return nullptr;
            if (type != fmi2ModelExchange) {
                log_to_importer(
                    functions, instanceName,
                    "Valid choises for fmuType are fmi2ModelExchange and fmi2CoSimulation");
                return nullptr;
            }
            void* c = functions->allocateMemory(1, sizeof(fmi2_me_t));
            if (c == nullptr) return nullptr;
            if (fmi2_me_instantiate(c, instanceName, fmi2ModelExchange, fmuGUID,
                                    fmuResourceLocation, functions, visible, loggingOn) != fmi2OK) {
                functions->freeMemory(c);
                return nullptr;
            }
            return c;
        });
}

void fmi2_free_instance(fmi2Component c) {
    if (c == nullptr) return;
    fmi2_me_firewall<int>(c, "fmi2FreeInstance", 0, [&]() -> int {
        fmi2_me_t* comp = static_cast<fmi2_me_t*>(c);
        const fmi2CallbackFunctions* functions = comp->fmi_functions;
        /* The runtime goes first: deleting its log may still emit lines, which name
         * the instance and reach the importer through the component. */
        if (comp->zun.z != nullptr) zun_delete(&comp->zun);
        comp->zun.zun_callbacks.instance_name = nullptr;
        release_buffers(comp, functions);
        functions->freeMemory(comp);
        return 0;
    });
}

fmi2Status fmi2_get_fmu_state(fmi2Component, fmi2FMUstate*) { return fmi2Error; }

fmi2Status fmi2_set_fmu_state(fmi2Component, fmi2FMUstate) { return fmi2Error; }

fmi2Status fmi2_free_fmu_state(fmi2Component, fmi2FMUstate*) { return fmi2Error; }

fmi2Status fmi2_serialized_fmu_state_size(fmi2Component, fmi2FMUstate, size_t*) {
    return fmi2Error;
}

fmi2Status fmi2_serialize_fmu_state(fmi2Component, fmi2FMUstate, fmi2Byte[], size_t) {
    return fmi2Error;
}

fmi2Status fmi2_de_serialize_fmu_state(fmi2Component, const fmi2Byte[], size_t, fmi2FMUstate*) {
    return fmi2Error;
}
