/* fmu_unit: dlopen of the unit's library and lookup of the fmi2 functions. */
#include "fmu_unit.h"

#include <dlfcn.h>

#include <filesystem>

#include "sim_error.h"

// Loads the unit's library and fills one function pointer for each name in FMI2SIM_FUNCTIONS, so a
// constructed object has them all. The pointers are valid only while the object lives, since the
// destructor unloads the library.
fmu_unit::fmu_unit(const std::string& unpacked_dir, const std::string& model_identifier) {
    const std::string relative = "binaries/linux64/" + model_identifier + ".so";
    const std::string path = unpacked_dir + "/" + relative;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw sim_error("the FMU has no binary " + relative + " for this platform");
    }
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the library's symbols from later loaded ones.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw sim_error("cannot load " + relative + ": " +
                        (why != nullptr ? why : "unknown error"));
    }
    try {
#define FMI2SIM_RESOLVE(name)                                                  \
    name = reinterpret_cast<name##TYPE*>(dlsym(handle, #name));                \
    if (name == nullptr) {                                                     \
        throw sim_error("the binary " + relative + " does not export " #name); \
    }
        FMI2SIM_FUNCTIONS(FMI2SIM_RESOLVE)
#undef FMI2SIM_RESOLVE
    } catch (...) {
        // The destructor does not run when a constructor throws, so the library is closed here.
        dlclose(handle);
        handle = nullptr;
        throw;
    }
}

fmu_unit::~fmu_unit() {
    if (handle != nullptr) dlclose(handle);
}
