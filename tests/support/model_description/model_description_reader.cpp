/* model_description_reader: libxml2 reading of modelDescription.xml for the tests. */
#include "model_description_reader.h"

#include <libxml/parser.h>

#include <cstdlib>

namespace md {

// Wraps a libxml2 tree in small lookup helpers and turns the variable list into plain structs. The
// xml_doc owns the nodes, so it must outlive every xmlNode pointer passed to the helpers, while
// the strings and variables they return are independent copies. read_variables expects the root
// element and combines the other helpers.
xml_doc read_file(const std::string& path) {
    return xml_doc(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET));
}

// xmlGetProp returns a new allocation, so the value is copied and then released with xmlFree. An
// empty attribute looks the same as an absent one here; has_attribute tells them apart.
std::string attribute(xmlNode* node, const char* name) {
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
        // A missing valueReference becomes 0, because strtoul returns 0 for an empty string.
        v.vr = static_cast<uint32_t>(
            std::strtoul(attribute(sv, "valueReference").c_str(), nullptr, 10));
        // FMI 2.0 expresses the type as the name of a child element, such as Real, which also
        // carries start and derivative. Whitespace between elements appears as text nodes and is
        // skipped.
        for (xmlNode* t = sv->children; t != nullptr; t = t->next) {
            if (t->type != XML_ELEMENT_NODE) continue;
            v.type = reinterpret_cast<const char*>(t->name);
            v.has_start = has_attribute(t, "start");
            v.start = attribute(t, "start");
            v.derivative = std::atoi(attribute(t, "derivative").c_str());
        }
        out.push_back(v);
    }
    return out;
}

}  // namespace md
