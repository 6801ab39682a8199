/* model_description_reader: reads a unit's modelDescription.xml with libxml2 for the
 * tests that check it against the model (element helpers and the ScalarVariable
 * list with the attributes the checks use). */
#ifndef MODEL_DESCRIPTION_READER_H
#define MODEL_DESCRIPTION_READER_H

#include <libxml/tree.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace md {

struct xml_doc_deleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using xml_doc = std::unique_ptr<xmlDoc, xml_doc_deleter>;

/* The document, or null when the file is missing or not well-formed XML. */
xml_doc read_file(const std::string& path);

/* The attribute's value, "" when absent. */
std::string attribute(xmlNode* node, const char* name);
bool has_attribute(xmlNode* node, const char* name);
/* An element of that name. */
bool named(xmlNode* node, const char* name);
/* The first child element of that name, or null. */
xmlNode* child(xmlNode* parent, const char* name);

struct variable {
    std::string name, type, causality, variability, initial, start;
    std::string unit, display_unit, declared_type; /* "" when absent */
    bool has_start = false;
    uint32_t vr = 0;
    int derivative = 0; /* 1-based index of the state, 0 when none */
};

/* The ScalarVariables of ModelVariables, in document order. */
std::vector<variable> read_variables(xmlNode* root);

/* The initial values FMI 2.0 allows for a (causality, variability), the first one
 * being the default; no entry: the combination is not allowed. An empty list means
 * that the attribute must be absent. */
const std::map<std::pair<std::string, std::string>, std::vector<std::string>>& allowed_initial();

/* The attributes with the standard's defaults filled in ("" for no initial). */
std::string causality_of(const variable& v);
std::string variability_of(const variable& v);
std::string initial_of(const variable& v);

/* One Unknown of a ModelStructure list. */
struct unknown {
    int index;
    std::vector<int> dependencies;
    size_t n_kinds; /* entries of dependenciesKind */
    bool has_dependencies;
};

/* The Unknowns of the list of that name under ModelStructure (empty when absent). */
std::vector<unknown> read_unknowns(xmlNode* structure, const char* list_name);
std::vector<int> indices_of(const std::vector<unknown>& list);

}  // namespace md

#endif
