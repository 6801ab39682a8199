/* model_description: parsing modelDescription.xml with libxml2. */
#include "model_description.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sim_error.h"

namespace {

// Turns modelDescription.xml into a model_description, throwing sim_error at the first problem
// found. read_model_description parses the file into a libxml2 tree and walks it through child and
// attribute, with required, parse_unsigned and optional_real checking the values. Variables are
// collected before ModelStructure, because its indices refer to positions in that list. The
// remaining functions query the finished result by name, type or settability.
struct doc_deleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct ctxt_deleter {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

// The node type is tested first because whitespace and comments between elements are also nodes in
// the tree.
bool is_element(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// Looks at direct children only and returns the first match, so a repeated section is ignored
// after its first occurrence. The parent must not be null.
const xmlNode* child(const xmlNode* parent, const char* name) {
    for (const xmlNode* n = parent->children; n != nullptr; n = n->next) {
        if (is_element(n, name)) return n;
    }
    return nullptr;
}

// An absent attribute gives nullopt while an empty one gives "", and callers rely on the
// difference. xmlGetProp returns a copy that the caller owns, hence the xmlFree.
std::optional<std::string> attribute(const xmlNode* n, const char* name) {
    xmlChar* value = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return std::nullopt;
    std::string s = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return s;
}

[[noreturn]] void invalid(const std::string& what) {
    throw sim_error("invalid modelDescription.xml: " + what);
}

// Only absence is an error here; an empty value is returned as it is.
std::string required(const xmlNode* n, const char* name, const std::string& where) {
    auto value = attribute(n, name);
    if (!value) invalid(where + " has no attribute " + name);
    return *value;
}

unsigned long parse_unsigned(const std::string& text, const std::string& what) {
    // strtoul sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // strtoul would wrap "-1" to a huge value, stops quietly at the "a" of "12abc", and leaves end
    // at the terminator for empty text, so each case has its own test. The explicit limit matters
    // where unsigned long has 64 bits: 4294967296 parses without ERANGE but does not fit 32 bits.
    if (text.empty() || text[0] == '-' || *end != '\0' || errno == ERANGE || value > 0xFFFFFFFFul) {
        invalid(what + " '" + text + "' is not an unsigned integer");
    }
    return value;
}

// An absent attribute is not an error and stays nullopt; a present one must be a complete finite
// number.
std::optional<double> optional_real(const xmlNode* n, const char* name) {
    auto text = attribute(n, name);
    if (!text) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    // strtod accepts "inf" and "nan" as valid text, so isfinite has to reject them; "1e999"
    // overflows and sets ERANGE.
    if (text->empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
        invalid(std::string("DefaultExperiment ") + name + " '" + *text + "' is not a number");
    }
    return value;
}

/* The 1-based indices of the Unknown elements below ModelStructure/<section>. */
std::vector<size_t> unknown_indices(const xmlNode* structure, const char* section, size_t n_vars) {
    std::vector<size_t> result;
    // A null structure or a missing section yields an empty list, not an error.
    const xmlNode* s = structure != nullptr ? child(structure, section) : nullptr;
    if (s == nullptr) return result;
    for (const xmlNode* u = s->children; u != nullptr; u = u->next) {
        if (!is_element(u, "Unknown")) continue;
        const std::string where = std::string("ModelStructure/") + section + "/Unknown";
        const unsigned long index = parse_unsigned(required(u, "index", where), where + " index");
        // Index 0 must be caught before the subtraction below, which would wrap it to the largest
        // size_t.
        if (index < 1 || index > n_vars) {
            invalid(where + " index " + std::to_string(index) + " is outside ModelVariables (1.." +
                    std::to_string(n_vars) + ")");
        }
        // The file counts from 1 and the result from 0, so index 3 is stored as 2 and addresses
        // md.variables directly.
        result.push_back(index - 1);
    }
    return result;
}

}  // namespace

model_description read_model_description(const std::string& path) {
    // Opening the file first gives a file that cannot be opened its own message instead of a
    // parser error.
    FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr) throw sim_error("the FMU has no modelDescription.xml");
    std::fclose(probe);

    std::unique_ptr<xmlParserCtxt, ctxt_deleter> ctxt(xmlNewParserCtxt());
    if (!ctxt) throw sim_error("cannot create an XML parser");
    // NONET forbids network access while parsing. The other two flags keep libxml2 from printing
    // its own messages, which are taken from the context below and put into the exception.
    std::unique_ptr<xmlDoc, doc_deleter> doc(
        xmlCtxtReadFile(ctxt.get(), path.c_str(), nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* e = xmlCtxtGetLastError(ctxt.get());
        std::string message = (e != nullptr && e->message != nullptr) ? e->message : "parse error";
        // libxml2 ends its messages with a newline, which would break the one-line error report.
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
            message.pop_back();
        }
        const int line = e != nullptr ? e->line : 0;
        invalid("line " + std::to_string(line) + ": " + message);
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || !is_element(root, "fmiModelDescription")) {
        invalid("the root element is not fmiModelDescription");
    }
    model_description md;
    md.fmi_version = required(root, "fmiVersion", "fmiModelDescription");
    // The comparison is on the exact text, so "2.0.1" is rejected as well as "3.0".
    if (md.fmi_version != "2.0") {
        invalid("fmiVersion is '" + md.fmi_version + "', fmi2sim simulates FMI 2.0 units");
    }
    md.model_name = required(root, "modelName", "fmiModelDescription");
    md.guid = required(root, "guid", "fmiModelDescription");
    const std::string indicators = attribute(root, "numberOfEventIndicators").value_or("0");
    md.n_event_indicators = parse_unsigned(indicators, "numberOfEventIndicators");

    const xmlNode* me = child(root, "ModelExchange");
    if (me == nullptr)
        invalid("the FMU does not support Model Exchange (no ModelExchange element)");
    md.model_identifier = required(me, "modelIdentifier", "ModelExchange");
    if (md.model_identifier.empty() || md.model_identifier.find('/') != std::string::npos) {
        invalid("ModelExchange modelIdentifier '" + md.model_identifier + "' is not a file name");
    }

    if (const xmlNode* cats = child(root, "LogCategories")) {
        for (const xmlNode* c = cats->children; c != nullptr; c = c->next) {
            if (is_element(c, "Category")) {
                md.log_categories.push_back(required(c, "name", "LogCategories/Category"));
            }
        }
    }
    if (const xmlNode* de = child(root, "DefaultExperiment")) {
        md.start_time = optional_real(de, "startTime");
        md.stop_time = optional_real(de, "stopTime");
        md.tolerance = optional_real(de, "tolerance");
    }

    const xmlNode* vars = child(root, "ModelVariables");
    if (vars == nullptr) invalid("no ModelVariables element");
    // Parallel to md.variables. The index is kept unchecked for now because a derivative may name
    // a state that is listed further down, when the number of variables is not yet known.
    std::vector<std::optional<size_t>> derivative_of;  // per variable: 1-based state index
    for (const xmlNode* n = vars->children; n != nullptr; n = n->next) {
        if (!is_element(n, "ScalarVariable")) continue;
        model_variable v;
        // Until the name has been read, messages identify the variable by its 1-based position,
        // the same counting ModelStructure uses.
        const std::string where = "ScalarVariable " + std::to_string(md.variables.size() + 1);
        v.name = required(n, "name", where);
        const std::string named = "ScalarVariable '" + v.name + "'";
        v.vr = static_cast<fmi2ValueReference>(
            parse_unsigned(required(n, "valueReference", named), named + " valueReference"));
        v.causality = attribute(n, "causality").value_or("local");
        v.variability = attribute(n, "variability").value_or("continuous");
        v.initial = attribute(n, "initial").value_or("");
        const xmlNode* type_node = nullptr;
        int type_count = 0;
        for (const xmlNode* t = n->children; t != nullptr; t = t->next) {
            // Child elements that are not one of the five types are skipped without an error.
            if (t->type != XML_ELEMENT_NODE) continue;
            static const std::pair<const char*, var_type> types[] = {
                {"Real", var_type::real},
                {"Integer", var_type::integer},
                {"Boolean", var_type::boolean},
                {"String", var_type::string},
                {"Enumeration", var_type::enumeration}};
            for (const auto& [tname, tkind] : types) {
                if (is_element(t, tname)) {
                    v.type = tkind;
                    type_node = t;
                    ++type_count;
                }
            }
        }
        // This also guarantees that type_node is not null for the attribute reads that follow.
        if (type_count != 1) invalid(named + " needs exactly one type element");
        v.start = attribute(type_node, "start");
        std::optional<size_t> derivative;
        if (auto d = attribute(type_node, "derivative")) {
            derivative = parse_unsigned(*d, named + " derivative");
        }
        // Both vectors grow together once per ScalarVariable, so one index serves both.
        derivative_of.push_back(derivative);
        md.variables.push_back(std::move(v));
    }

    const xmlNode* structure = child(root, "ModelStructure");
    if (structure == nullptr) invalid("no ModelStructure element");
    const size_t n_vars = md.variables.size();
    // Follows each listed derivative to its state. If variable 1 is h and variable 2 is its
    // derivative with derivative="1", then Unknown index="2" arrives as 1, derivative_of[1] is 1,
    // and states receives 0, the position of h.
    for (size_t index : unknown_indices(structure, "Derivatives", n_vars)) {
        const auto& state = derivative_of[index];
        if (!state || *state < 1 || *state > n_vars) {
            invalid("the derivative '" + md.variables[index].name +
                    "' in ModelStructure/Derivatives names no state");
        }
        md.states.push_back(*state - 1);
    }
    md.n_states = md.states.size();
    md.outputs = unknown_indices(structure, "Outputs", n_vars);
    return md;
}

// Linear search. The pointer refers into md.variables, so it is valid only while md lives and that
// vector is not changed.
const model_variable* find_variable(const model_description& md, const std::string& name) {
    for (const auto& v : md.variables) {
        if (v.name == name) return &v;
    }
    return nullptr;
}

const char* var_type_name(var_type type) {
    switch (type) {
        case var_type::real:
            return "Real";
        case var_type::integer:
            return "Integer";
        case var_type::boolean:
            return "Boolean";
        case var_type::string:
            return "String";
        case var_type::enumeration:
            return "Enumeration";
    }
    // Reached only for a value outside the enumerators, since each of them returns above.
    return "?";
}

bool is_settable_before_initialization(const model_variable& v) {
    // Tested first, so a constant stays unsettable even when its initial is "exact".
    if (v.variability == "constant" || v.causality == "independent") return false;
    if (v.causality == "input") return true;
    std::string initial = v.initial;
    if (initial.empty()) {
        // Defaults of the FMI 2.0 table: parameters are exact, calculated parameters and
        // non-constant outputs and locals are calculated.
        initial = v.causality == "parameter" ? "exact" : "calculated";
    }
    // With initial absent, a parameter becomes "exact" and passes, while a local becomes
    // "calculated" and does not.
    return initial == "exact" || initial == "approx";
}
