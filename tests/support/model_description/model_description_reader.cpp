/* model_description_reader: libxml2 reading of modelDescription.xml for the tests. */
#include "model_description_reader.h"

#include <libxml/parser.h>

#include <cstdlib>
#include <sstream>

namespace md {

// Reads a model description through libxml2 into plain structs and supplies the table of permitted
// initial values. The returned xml_doc owns the tree, and the node pointers that child hands out
// borrow from it, so it must outlive them; read_variables and read_unknowns copy their text and do
// not depend on it afterwards. A missing list gives an empty vector, and a missing attribute gives
// an empty string, which turns into 0 where a number is expected.
xml_doc read_file(const std::string& path) {
    return xml_doc(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET));
}

std::string attribute(xmlNode* node, const char* name) {
    // xmlGetProp returns an allocated copy, which has to be released with xmlFree once s has taken
    // the text.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return "";
    std::string s(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return s;
}

bool has_attribute(xmlNode* node, const char* name) {
    return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

bool named(xmlNode* node, const char* name) {
    // Text and comment nodes sit between elements in the child list and carry names of their own,
    // so the node type is checked as well as the name.
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

xmlNode* child(xmlNode* parent, const char* name) {
    for (xmlNode* n = parent->children; n != nullptr; n = n->next)
        if (named(n, name)) return n;
    return nullptr;
}

std::vector<variable> read_variables(xmlNode* root) {
    std::vector<variable> out;
    xmlNode* list = child(root, "ModelVariables");
    if (list == nullptr) return out;
    for (xmlNode* sv = list->children; sv != nullptr; sv = sv->next) {
        if (!named(sv, "ScalarVariable")) continue;
        variable v;
        v.name = attribute(sv, "name");
        v.causality = attribute(sv, "causality");
        v.variability = attribute(sv, "variability");
        v.initial = attribute(sv, "initial");
        // Value references are unsigned 32-bit numbers; one such as 2147483648 would not fit the
        // int that atoi returns.
        v.vr = static_cast<uint32_t>(
            std::strtoul(attribute(sv, "valueReference").c_str(), nullptr, 10));
        for (xmlNode* t = sv->children; t != nullptr; t = t->next) {
            if (t->type != XML_ELEMENT_NODE) continue;
            v.type = reinterpret_cast<const char*>(t->name);
            // Kept apart from the text because start="" is a legitimate start value for a String
            // and would otherwise look like an absent attribute.
            v.has_start = has_attribute(t, "start");
            v.start = attribute(t, "start");
            v.derivative = std::atoi(attribute(t, "derivative").c_str());
            v.unit = attribute(t, "unit");
            v.display_unit = attribute(t, "displayUnit");
            v.declared_type = attribute(t, "declaredType");
        }
        out.push_back(v);
    }
    return out;
}

// The order within each list matters: initial_of returns the first entry as the default, so moving
// "calculated" behind "exact" would change the result for variables without an initial attribute.
const std::map<std::pair<std::string, std::string>, std::vector<std::string>>& allowed_initial() {
    static const std::map<std::pair<std::string, std::string>, std::vector<std::string>> table = {
        {{"parameter", "fixed"}, {"exact"}},
        {{"parameter", "tunable"}, {"exact"}},
        {{"calculatedParameter", "fixed"}, {"calculated", "approx"}},
        {{"calculatedParameter", "tunable"}, {"calculated", "approx"}},
        {{"input", "discrete"}, {}},
        {{"input", "continuous"}, {}},
        {{"output", "constant"}, {"exact"}},
        {{"output", "discrete"}, {"calculated", "exact", "approx"}},
        {{"output", "continuous"}, {"calculated", "exact", "approx"}},
        {{"local", "constant"}, {"exact"}},
        {{"local", "fixed"}, {"calculated", "approx"}},
        {{"local", "tunable"}, {"calculated", "approx"}},
        {{"local", "discrete"}, {"calculated", "exact", "approx"}},
        {{"local", "continuous"}, {"calculated", "exact", "approx"}},
        {{"independent", "continuous"}, {}},
    };
    return table;
}

std::string causality_of(const variable& v) { return v.causality.empty() ? "local" : v.causality; }

std::string variability_of(const variable& v) {
    return v.variability.empty() ? "continuous" : v.variability;
}

std::string initial_of(const variable& v) {
    if (!v.initial.empty()) return v.initial;
    // The lookup uses the defaulted attributes. A variable with none of the three becomes local
    // and continuous and yields "calculated"; a parameter without a variability becomes parameter
    // and continuous, which has no entry, and yields "".
    const auto it = allowed_initial().find({causality_of(v), variability_of(v)});
    return it == allowed_initial().end() || it->second.empty() ? "" : it->second.front();
}

std::vector<unknown> read_unknowns(xmlNode* structure, const char* list_name) {
    std::vector<unknown> out;
    xmlNode* list = child(structure, list_name);
    if (list == nullptr) return out;
    for (xmlNode* u = list->children; u != nullptr; u = u->next) {
        if (!named(u, "Unknown")) continue;
        // An absent dependencies attribute and an empty one both leave the vector empty, but FMI
        // reads the first as dependence on everything and the second as dependence on nothing. The
        // flag keeps them distinguishable.
        unknown x{
            std::atoi(attribute(u, "index").c_str()), {}, 0, has_attribute(u, "dependencies")};
        std::istringstream deps(attribute(u, "dependencies"));
        // Reading stops at the first token that is not an integer; "1 2 5" gives three entries.
        for (int d; deps >> d;) x.dependencies.push_back(d);
        std::istringstream kinds(attribute(u, "dependenciesKind"));
        for (std::string k; kinds >> k;) ++x.n_kinds;
        out.push_back(x);
    }
    return out;
}

// Keeps document order and duplicates, so a test can check both.
std::vector<int> indices_of(const std::vector<unknown>& list) {
    std::vector<int> out;
    for (const unknown& u : list) out.push_back(u.index);
    return out;
}

}  // namespace md
