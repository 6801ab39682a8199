/* test_importer: loading a built unit by dlopen and resolving its 35 functions, the
 * importer callbacks (a logger that formats and records every call, a zeroing
 * allocator with a process-wide count of live allocations). */
#include "test_importer.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Loads a built unit into the process and gives it callbacks whose effects a test can inspect. The
// fmu_library constructor reads the GUID from the model description before it opens the shared
// object, then binds its function pointers, so a fully constructed object has them all resolved.
// instantiate hands a test_importer's callback table to the unit, whose logger calls then become
// entries in that importer's lines. Allocations are counted in one atomic shared by all importers.
std::atomic<long> live_allocations{0};

/* A logger call without an environment (a unit that does not pass the importer's
 * componentEnvironment) belongs to the importer that is instantiating on this
 * thread: the one passed to instantiate(), else the importer constructed last on
 * this thread. The line records the environment actually received. */
thread_local test_importer* instantiating_importer = nullptr;
thread_local test_importer* latest_importer = nullptr;

// Only a successful calloc is counted, so a failed request needs no matching free to bring the
// count back to zero.
void* allocate_memory(size_t nobj, size_t size) {
    void* p = std::calloc(nobj, size);
    if (p != nullptr) ++live_allocations;
    return p;
}

// Null returns before the decrement because allocate_memory never counted it; otherwise the count
// would drift below the true number. Other pointers must come from allocate_memory, since both the
// count and std::free rely on that.
void free_memory(void* obj) {
    if (obj == nullptr) return;
    --live_allocations;
    std::free(obj);
}

void logger(fmi2ComponentEnvironment env, fmi2String instance_name, fmi2Status status,
            fmi2String category, fmi2String message, ...) {
    va_list args;
    va_start(args, message);
    // vsnprintf consumes the argument list it is given, so the measuring pass works on a copy and
    // args stays unread for the writing pass.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, message, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The size includes the terminator, which lands on the string's own closing null: for "t=5", n
    // is 3 and the size is 4. A negative n, meaning a formatting error, leaves the message empty.
    if (n > 0) std::vsnprintf(&text[0], text.size() + 1, message, args);
    va_end(args);
    const fmi2ComponentEnvironment received = env;
    if (env == nullptr) env = instantiating_importer ? instantiating_importer : latest_importer;
    if (env == nullptr) return;
    static_cast<test_importer*>(env)->lines.push_back(
        {instance_name ? instance_name : "", status, category ? category : "", text, received});
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/* The guid attribute of the fmiModelDescription root element. */
std::string read_guid(const std::string& model_description) {
    const std::string xml = read_file(model_description);
    const size_t root = xml.find("<fmiModelDescription");
    // The search starts at the root element so that a guid in an earlier XML comment is not picked
    // up. It is a plain text search and needs the attribute written with double quotes and no
    // spaces around the equals sign; the 6 added below skips guid=" itself.
    const size_t at = xml.find("guid=\"", root == std::string::npos ? 0 : root);
    if (at == std::string::npos) throw std::runtime_error("no guid in " + model_description);
    const size_t begin = at + 6;
    const size_t end = xml.find('"', begin);
    return xml.substr(begin, end - begin);
}

template <class F>
void resolve(void* handle, const char* name, F*& target) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("missing symbol ") + name);
    target = reinterpret_cast<F*>(symbol);
}

}  // namespace

fmu_library::fmu_library(const std::string& id)
    : model_identifier(id), root_dir(std::string(ZUN_FMU_DIR) + "/" + id) {
    resource_uri = "file://" + root_dir + "/resources";
    guid = read_guid(root_dir + "/modelDescription.xml");
    const std::string so = root_dir + "/binaries/linux64/" + id + ".so";
    // RTLD_NOW makes an unresolved reference fail here instead of at a later call. RTLD_LOCAL
    // keeps the unit's symbols out of the lookup for libraries loaded afterwards, which matters
    // because units share the same fmi2 names.
    handle = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
// One token supplies both the symbol string and the member, so a pointer cannot be bound to a
// differently named function.
#define ZUN_RESOLVE(name) resolve(handle, #name, name)
    ZUN_RESOLVE(fmi2GetTypesPlatform);
    ZUN_RESOLVE(fmi2GetVersion);
    ZUN_RESOLVE(fmi2SetDebugLogging);
    ZUN_RESOLVE(fmi2Instantiate);
    ZUN_RESOLVE(fmi2FreeInstance);
    ZUN_RESOLVE(fmi2SetupExperiment);
    ZUN_RESOLVE(fmi2EnterInitializationMode);
    ZUN_RESOLVE(fmi2ExitInitializationMode);
    ZUN_RESOLVE(fmi2Terminate);
    ZUN_RESOLVE(fmi2Reset);
    ZUN_RESOLVE(fmi2GetReal);
    ZUN_RESOLVE(fmi2GetInteger);
    ZUN_RESOLVE(fmi2GetBoolean);
    ZUN_RESOLVE(fmi2GetString);
    ZUN_RESOLVE(fmi2SetReal);
    ZUN_RESOLVE(fmi2SetInteger);
    ZUN_RESOLVE(fmi2SetBoolean);
    ZUN_RESOLVE(fmi2SetString);
    ZUN_RESOLVE(fmi2GetFMUstate);
    ZUN_RESOLVE(fmi2SetFMUstate);
    ZUN_RESOLVE(fmi2FreeFMUstate);
    ZUN_RESOLVE(fmi2SerializedFMUstateSize);
    ZUN_RESOLVE(fmi2SerializeFMUstate);
    ZUN_RESOLVE(fmi2DeSerializeFMUstate);
    ZUN_RESOLVE(fmi2GetDirectionalDerivative);
    ZUN_RESOLVE(fmi2EnterEventMode);
    ZUN_RESOLVE(fmi2NewDiscreteStates);
    ZUN_RESOLVE(fmi2EnterContinuousTimeMode);
    ZUN_RESOLVE(fmi2CompletedIntegratorStep);
    ZUN_RESOLVE(fmi2SetTime);
    ZUN_RESOLVE(fmi2SetContinuousStates);
    ZUN_RESOLVE(fmi2GetDerivatives);
    ZUN_RESOLVE(fmi2GetEventIndicators);
    ZUN_RESOLVE(fmi2GetContinuousStates);
    ZUN_RESOLVE(fmi2GetNominalsOfContinuousStates);
#undef ZUN_RESOLVE
}

fmu_library::~fmu_library() {
    if (handle != nullptr) dlclose(handle);
}

// The table stores this object's address, so the importer must stay in place and outlive the
// instances that use it.
test_importer::test_importer() {
    functions.logger = logger;
    functions.allocateMemory = allocate_memory;
    functions.freeMemory = free_memory;
    functions.stepFinished = nullptr;
    functions.componentEnvironment = this;
    latest_importer = this;
}

// Clears this thread's fallback pointers so that a later logger call without an environment is
// dropped instead of reaching a destroyed object. An importer constructed earlier is not
// reinstated as the latest.
test_importer::~test_importer() {
    if (latest_importer == this) latest_importer = nullptr;
    if (instantiating_importer == this) instantiating_importer = nullptr;
}

std::vector<std::string> test_importer::messages() const {
    std::vector<std::string> out;
    for (const logged_line& line : lines) out.push_back(line.message);
    return out;
}

std::vector<std::string> test_importer::messages(fmi2Status status) const {
    std::vector<std::string> out;
    for (const logged_line& line : lines) {
        if (line.status == status) out.push_back(line.message);
    }
    return out;
}

long live_importer_allocations() { return live_allocations.load(); }

fmi2Component instantiate(const fmu_library& lib, test_importer& importer,
                          const char* instance_name, fmi2Boolean logging_on) {
    // Set only for the duration of the call. If importer A was constructed before B, a line
    // without an environment goes to A while A is instantiating, and to B once the call has
    // returned.
    instantiating_importer = &importer;
    fmi2Component c =
        lib.fmi2Instantiate(instance_name, fmi2ModelExchange, lib.guid.c_str(),
                            lib.resource_uri.c_str(), &importer.functions, fmi2False, logging_on);
    instantiating_importer = nullptr;
    return c;
}
