/* Every modelDescription.xml in models/ and tests/models/ against the FMI 2.0 rules
 * beyond the schema: each unit and display unit is defined in UnitDefinitions, every
 * index points at a ScalarVariable, Outputs lists exactly the outputs and Derivatives
 * exactly the state derivatives, each once and in index order, and InitialUnknowns is
 * exactly the set the standard prescribes. Importers refuse descriptions that break
 * these rules. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model_description_reader.h"

namespace {

namespace fs = std::filesystem;
using md::attribute;
using md::child;
using md::named;

// Looks one level deep only: a directory directly under either root counts when it holds a
// modelDescription.xml. A root that does not exist makes directory_iterator throw, so a wrong
// ZUN_SOURCE_DIR cannot pass as an empty list.
std::vector<std::string> description_files() {
    std::vector<std::string> out;
    for (const char* dir : {"models", "tests/models"}) {
        const fs::path root = fs::path(ZUN_SOURCE_DIR) / dir;
        for (const auto& entry : fs::directory_iterator(root)) {
            const fs::path file = entry.path() / "modelDescription.xml";
            if (entry.is_directory() && fs::exists(file)) out.push_back(file.string());
        }
    }
    // directory_iterator gives entries in an unspecified order; sorting keeps the order of the
    // test cases the same on every machine.
    std::sort(out.begin(), out.end());
    return out;
}

/* The unit names of UnitDefinitions, each with its display units. */
std::map<std::string, std::set<std::string>> read_units(xmlNode* root,
                                                        std::vector<std::string>& duplicates) {
    std::map<std::string, std::set<std::string>> units;
    xmlNode* list = child(root, "UnitDefinitions");
    // Without UnitDefinitions the map stays empty, so a unit named by a type or Real variable then
    // fails the lookup in the test.
    if (list == nullptr) return units;
    for (xmlNode* u = list->children; u != nullptr; u = u->next) {
        if (!named(u, "Unit")) continue;
        const std::string name = attribute(u, "name");
        // This has to come before units[name], which creates the entry. A repeated unit is
        // reported through duplicates, and its display units are merged into those of the first.
        if (units.count(name) != 0) duplicates.push_back(name);
        auto& display = units[name];
        for (xmlNode* d = u->children; d != nullptr; d = d->next) {
            if (named(d, "DisplayUnit")) display.insert(attribute(d, "name"));
        }
    }
    return units;
}

/* The unit and display unit of each Real SimpleType of TypeDefinitions. */
std::map<std::string, std::pair<std::string, std::string>> read_real_types(xmlNode* root) {
    std::map<std::string, std::pair<std::string, std::string>> types;
    xmlNode* list = child(root, "TypeDefinitions");
    if (list == nullptr) return types;
    for (xmlNode* t = list->children; t != nullptr; t = t->next) {
        if (!named(t, "SimpleType")) continue;
        // A SimpleType with no Real child gets no entry, so a variable that declares it inherits
        // no unit.
        if (xmlNode* real = child(t, "Real")) {
            types[attribute(t, "name")] = {attribute(real, "unit"), attribute(real, "displayUnit")};
        }
    }
    return types;
}

// Runs each rule once per description file; the parameter is the file's path, and the file is
// parsed anew for every test.
class ModelDescriptionRules : public ::testing::TestWithParam<std::string> {
  protected:
    // A fatal assertion here makes GoogleTest skip the test body, so the tests use root, structure
    // and variables without checking them again.
    void SetUp() override {
        doc = md::read_file(GetParam());
        ASSERT_NE(doc, nullptr);
        root = xmlDocGetRootElement(doc.get());
        ASSERT_NE(root, nullptr);
        variables = md::read_variables(root);
        ASSERT_FALSE(variables.empty());
        structure = child(root, "ModelStructure");
        ASSERT_NE(structure, nullptr);
    }
    int n() const { return static_cast<int>(variables.size()); }
    // Indices in the XML count from 1: index 1 is variables[0], and index n() is the last
    // variable.
    bool in_range(int index) const { return index >= 1 && index <= n(); }

    // root and structure point into this document's tree and are valid only as long as it is held.
    md::xml_doc doc;
    xmlNode* root = nullptr;
    xmlNode* structure = nullptr;
    std::vector<md::variable> variables;
};

TEST_P(ModelDescriptionRules, EveryUnitAndDisplayUnitIsDefined) {
    std::vector<std::string> duplicates;
    const auto units = read_units(root, duplicates);
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty vector.
    EXPECT_TRUE(duplicates.empty()) << "units defined twice: " << duplicates.front();
    /* A display unit must be one of its unit's DisplayUnits. */
    auto check = [&](const std::string& what, const std::string& unit, const std::string& display) {
        if (!unit.empty()) {
            EXPECT_EQ(units.count(unit), 1u) << "unit \"" << unit << "\" of " << what;
        }
        if (display.empty()) return;
        // The lookup is by the pair: a display unit that is defined only under some other unit
        // still fails.
        const auto it = units.find(unit);
        EXPECT_TRUE(it != units.end() && it->second.count(display) == 1)
            << "display unit \"" << display << "\" of " << what << " (unit \"" << unit << "\")";
    };
    const auto types = read_real_types(root);
    for (const auto& [name, type] : types) check("type " + name, type.first, type.second);
    for (const md::variable& v : variables) {
        if (v.type != "Real") continue;
        std::string unit = v.unit;
        // The variable's own unit wins over that of its declared type. The type's display unit is
        // not carried over, since the loop over the types has already checked it.
        if (unit.empty() && !v.declared_type.empty()) {
            const auto it = types.find(v.declared_type);
            if (it != types.end()) unit = it->second.first;
        }
        check("variable " + v.name, unit, v.display_unit);
    }
}

TEST_P(ModelDescriptionRules, EveryIndexPointsAtAVariable) {
    for (const md::variable& v : variables) {
        if (v.derivative == 0) continue;
        // Fatal, because the value is used as a subscript next: derivative=3 reads variables[2],
        // and an index out of range would read outside the vector.
        ASSERT_TRUE(in_range(v.derivative)) << v.name << " derivative=" << v.derivative;
        const md::variable& state = variables[static_cast<size_t>(v.derivative - 1)];
        EXPECT_EQ(state.type, "Real") << v.name;
        EXPECT_EQ(md::variability_of(state), "continuous") << v.name;
    }
    for (const char* list : {"Outputs", "Derivatives", "InitialUnknowns"}) {
        for (const md::unknown& u : md::read_unknowns(structure, list)) {
            EXPECT_TRUE(in_range(u.index)) << list << ": index " << u.index;
            for (int d : u.dependencies) {
                EXPECT_TRUE(in_range(d)) << list << ": dependency " << d << " of " << u.index;
            }
            // Dependency kinds may be left out altogether, but if there are some, there must be
            // one for each dependency.
            if (u.n_kinds != 0) {
                EXPECT_EQ(u.n_kinds, u.dependencies.size()) << list << ": index " << u.index;
            }
        }
    }
}

TEST_P(ModelDescriptionRules, ListsHoldExactlyWhatTheStandardPrescribes) {
    // Filled in a pass of its own because a state may be listed before its derivative. If variable
    // 2 has derivative=1, states holds 1, and index 2 goes into derivatives below.
    std::set<int> states;
    for (const md::variable& v : variables) {
        if (v.derivative != 0) states.insert(v.derivative);
    }
    std::vector<int> outputs, derivatives, initial_unknowns;
    for (int index = 1; index <= n(); ++index) {
        const md::variable& v = variables[static_cast<size_t>(index - 1)];
        const std::string initial = md::initial_of(v);
        const bool unknown_at_start = initial == "approx" || initial == "calculated";
        const std::string causality = md::causality_of(v);
        if (causality == "output") outputs.push_back(index);
        if (v.derivative != 0) derivatives.push_back(index);
        /* Outputs with initial approx or calculated, calculated parameters, and the
         * continuous states and state derivatives with initial approx or calculated;
         * each once, in index order. */
        if ((causality == "output" && unknown_at_start) || causality == "calculatedParameter" ||
            ((v.derivative != 0 || states.count(index) != 0) && unknown_at_start)) {
            // One condition and one push per index, so a variable that is both an output and a
            // state is still expected once.
            initial_unknowns.push_back(index);
        }
    }
    // Comparing whole vectors, built here in ascending order, makes a missing, extra, repeated or
    // misplaced entry fail.
    EXPECT_EQ(md::indices_of(md::read_unknowns(structure, "Outputs")), outputs);
    EXPECT_EQ(md::indices_of(md::read_unknowns(structure, "Derivatives")), derivatives);
    EXPECT_EQ(md::indices_of(md::read_unknowns(structure, "InitialUnknowns")), initial_unknowns);
}

// Names a case after the model's directory: models/A gives A and tests/models/A gives test_A,
// which keeps equal directory names in the two roots apart.
std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
    const fs::path file(info.param);
    std::string name = file.parent_path().filename().string();
    if (file.parent_path().parent_path().filename() == "models" &&
        file.parent_path().parent_path().parent_path().filename() == "tests") {
        name = "test_" + name;
    }
    for (char& ch : name) {
        // GoogleTest wants unique names of letters, digits and underscores. Directories a-b and
        // a.b in one root would both become a_b and clash. The cast is needed because isalnum is
        // undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

// The directories are scanned when the tests are registered, so a new model directory is picked up
// without a change here.
INSTANTIATE_TEST_SUITE_P(Repository, ModelDescriptionRules,
                         ::testing::ValuesIn(description_files()), case_name);

}  // namespace
