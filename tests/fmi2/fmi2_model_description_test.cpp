/* The modelDescription.xml shipped with Norvalde against the unit itself: its GUID is
 * the one the library accepts, every declared start value is what fmi2Get* returns
 * after instantiation, and every variable it declares settable before initialization
 * is accepted. */
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <memory>

#include "fmi2_test_support.h"

namespace {

struct xml_doc_deleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using xml_doc = std::unique_ptr<xmlDoc, xml_doc_deleter>;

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
    for (xmlNode* n = parent->children; n != nullptr; n = n->next) {
        if (named(n, name)) return n;
    }
    return nullptr;
}

struct variable {
    std::string name, type, causality, variability, initial, start;
    bool has_start;
    fmi2ValueReference vr;
};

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
        v.vr = static_cast<fmi2ValueReference>(
            std::strtoul(attribute(sv, "valueReference").c_str(), nullptr, 10));
        for (xmlNode* t = sv->children; t != nullptr; t = t->next) {
            if (t->type != XML_ELEMENT_NODE) continue;
            v.type = reinterpret_cast<const char*>(t->name);
            v.has_start = has_attribute(t, "start");
            v.start = attribute(t, "start");
        }
        out.push_back(v);
    }
    return out;
}

/* Settable before initialization (instantiated mode): not a constant, and an exact or
 * approximate start value, or an input. */
bool settable_before_initialization(const variable& v) {
    if (v.variability == "constant") return false;
    if (v.causality == "input") return true;
    return v.has_start && (v.initial == "exact" || v.initial == "approx" || v.initial.empty()) &&
           v.causality != "calculatedParameter" && v.causality != "independent";
}

struct ModelDescription : NorvaldeTest {
    void SetUp() override {
        NorvaldeTest::SetUp();
        doc.reset(xmlReadFile((lib.root_dir + "/modelDescription.xml").c_str(), nullptr,
                              XML_PARSE_NONET));
        ASSERT_NE(doc, nullptr);
        root = xmlDocGetRootElement(doc.get());
        ASSERT_NE(root, nullptr);
        variables = read_variables(root);
        ASSERT_FALSE(variables.empty());
    }
    xml_doc doc;
    xmlNode* root = nullptr;
    std::vector<variable> variables;
};

TEST_F(ModelDescription, GuidIsTheOneTheLibraryAccepts) {
    const std::string guid = attribute(root, "guid");
    EXPECT_EQ(guid.size(), 32u);
    EXPECT_EQ(guid.find_first_not_of("0123456789abcdef"), std::string::npos);
    test_importer other;
    fmi2Component accepted =
        lib.fmi2Instantiate("guid", fmi2ModelExchange, guid.c_str(), lib.resource_uri.c_str(),
                            &other.functions, fmi2False, fmi2True);
    EXPECT_NE(accepted, nullptr);
    lib.fmi2FreeInstance(accepted);
    std::string altered = guid;
    altered[0] = altered[0] == '0' ? '1' : '0';
    EXPECT_EQ(lib.fmi2Instantiate("guid", fmi2ModelExchange, altered.c_str(),
                                  lib.resource_uri.c_str(), &other.functions, fmi2False, fmi2False),
              nullptr);
    xmlNode* me = child(root, "ModelExchange");
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(attribute(me, "modelIdentifier"), "Norvalde");
    EXPECT_EQ(child(root, "CoSimulation"), nullptr);
}

TEST_F(ModelDescription, DeclaredStartValuesAreWhatTheUnitReturns) {
    size_t checked = 0;
    for (const variable& v : variables) {
        if (!v.has_start) continue;
        ++checked;
        if (v.type == "Real") {
            double value = 0.0;
            ASSERT_EQ(lib.fmi2GetReal(c, &v.vr, 1, &value), fmi2OK) << v.name;
            EXPECT_EQ(value, std::strtod(v.start.c_str(), nullptr)) << v.name;
        } else if (v.type == "Integer") {
            fmi2Integer value = 0;
            ASSERT_EQ(lib.fmi2GetInteger(c, &v.vr, 1, &value), fmi2OK) << v.name;
            EXPECT_EQ(value, std::atoi(v.start.c_str())) << v.name;
        } else if (v.type == "Boolean") {
            fmi2Boolean value = 0;
            ASSERT_EQ(lib.fmi2GetBoolean(c, &v.vr, 1, &value), fmi2OK) << v.name;
            EXPECT_EQ(value != 0, v.start == "true" || v.start == "1") << v.name;
        } else if (v.type == "String") {
            fmi2String value = nullptr;
            ASSERT_EQ(lib.fmi2GetString(c, &v.vr, 1, &value), fmi2OK) << v.name;
            EXPECT_STREQ(value, v.start.c_str()) << v.name;
        } else {
            ADD_FAILURE() << v.name << " has the unknown type " << v.type;
        }
    }
    EXPECT_GT(checked, 39u) << "the options and the model's own start values";
    EXPECT_TRUE(importer.messages(fmi2Error).empty());
}

TEST_F(ModelDescription, SettableVariablesAreAcceptedBeforeInitialization) {
    size_t settable = 0;
    for (const variable& v : variables) {
        if (!settable_before_initialization(v)) continue;
        ++settable;
        fmi2Status status = fmi2Fatal;
        if (v.type == "Real") {
            const double value = std::strtod(v.start.c_str(), nullptr);
            status = lib.fmi2SetReal(c, &v.vr, 1, &value);
        } else if (v.type == "Integer") {
            const fmi2Integer value = std::atoi(v.start.c_str());
            status = lib.fmi2SetInteger(c, &v.vr, 1, &value);
        } else if (v.type == "Boolean") {
            const fmi2Boolean value = v.start == "true" || v.start == "1";
            status = lib.fmi2SetBoolean(c, &v.vr, 1, &value);
        } else if (v.type == "String") {
            const fmi2String value = v.start.c_str();
            status = lib.fmi2SetString(c, &v.vr, 1, &value);
        }
        EXPECT_EQ(status, fmi2OK) << v.name;
    }
    EXPECT_GT(settable, 39u);
    EXPECT_TRUE(importer.messages(fmi2Error).empty());
    initialize();
}

}  // namespace
