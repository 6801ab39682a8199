/* The modelDescription.xml shipped with Norvalde against the unit itself: its GUID is
 * the one the library accepts, every declared start value is what fmi2Get* returns
 * after instantiation, every variable it declares settable before initialization is
 * accepted, the attribute combinations and the model structure follow the FMI 2.0
 * rules, and the declared dependencies are the ones the unit's values show. */
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "fmi2_test_support.h"
#include "model_description_reader.h"

namespace {

using md::attribute;
using md::causality_of;
using md::child;
using md::has_attribute;
using md::indices_of;
using md::initial_of;
using md::named;
using md::read_unknowns;
using md::variability_of;
using unknown = md::unknown;
using variable = md::variable;

/* Settable before initialization (instantiated mode): not a constant, and an exact or
 * approximate start value, or an input. */
bool settable_before_initialization(const variable& v) {
    // Refused before causality is looked at, so even an input is not settable when it is constant.
    if (v.variability == "constant") return false;
    if (v.causality == "input") return true;
    // Reads the raw initial field, not initial_of, so a variable that has a start but states no
    // initial passes as well. With a start, "exact", "approx" and an absent initial lead to true;
    // "calculated" leads to false.
    return v.has_start && (v.initial == "exact" || v.initial == "approx" || v.initial.empty()) &&
           v.causality != "calculatedParameter" && v.causality != "independent";
}

struct ModelDescription : NorvaldeTest {
    void SetUp() override {
        NorvaldeTest::SetUp();
        doc = md::read_file(lib.root_dir + "/modelDescription.xml");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use root
        // and variables without checking them again.
        ASSERT_NE(doc, nullptr);
        root = xmlDocGetRootElement(doc.get());
        ASSERT_NE(root, nullptr);
        variables = md::read_variables(root);
        ASSERT_FALSE(variables.empty());
    }
    // Owns the parsed tree. root and the nodes found through it point into this document and are
    // valid only while it is held.
    md::xml_doc doc;
    xmlNode* root = nullptr;
    // Kept in document order, because the description refers to a variable by its position in this
    // list, counted from 1.
    std::vector<variable> variables;
};

TEST_F(ModelDescription, GuidIsTheOneTheLibraryAccepts) {
    const std::string guid = attribute(root, "guid");
    // The GUID is expected as 32 bare lower-case hex digits, so braces, dashes or capitals fail
    // here.
    EXPECT_EQ(guid.size(), 32u);
    EXPECT_EQ(guid.find_first_not_of("0123456789abcdef"), std::string::npos);
    // A separate importer for the extra instances. It must outlive them, since they are handed a
    // pointer to its callback functions.
    test_importer other;
    fmi2Component accepted =
        lib.fmi2Instantiate("guid", fmi2ModelExchange, guid.c_str(), lib.resource_uri.c_str(),
                            &other.functions, fmi2False, fmi2True);
    EXPECT_NE(accepted, nullptr);
    lib.fmi2FreeInstance(accepted);
    std::string altered = guid;
    // The replacement has to differ from what was there: a leading '0' becomes '1', and anything
    // else, such as 'a', becomes '0'. Length and alphabet stay valid, so a refusal can only come
    // from the comparison of the value.
    altered[0] = altered[0] == '0' ? '1' : '0';
    EXPECT_EQ(lib.fmi2Instantiate("guid", fmi2ModelExchange, altered.c_str(),
                                  lib.resource_uri.c_str(), &other.functions, fmi2False, fmi2False),
              nullptr);
    xmlNode* me = child(root, "ModelExchange");
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(attribute(me, "modelIdentifier"), "Norvalde");
    // The unit is described for model exchange only, which is why the tests instantiate it with
    // fmi2ModelExchange.
    EXPECT_EQ(child(root, "CoSimulation"), nullptr);
}

TEST_F(ModelDescription, DeclaredStartValuesAreWhatTheUnitReturns) {
    // Counts the variables really compared. Without the lower bound after the loop, a description
    // that lost its start attributes would pass with nothing checked.
    size_t checked = 0;
    for (const variable& v : variables) {
        if (!v.has_start) continue;
        ++checked;
        if (v.type == "Real") {
            double value = 0.0;
            ASSERT_EQ(lib.fmi2GetReal(c, &v.vr, 1, &value), fmi2OK) << v.name;
            // Compared without tolerance: the decimal text in the XML must parse to the very same
            // double that the unit holds.
            EXPECT_EQ(value, std::strtod(v.start.c_str(), nullptr)) << v.name;
        } else if (v.type == "Integer") {
            fmi2Integer value = 0;
            ASSERT_EQ(lib.fmi2GetInteger(c, &v.vr, 1, &value), fmi2OK) << v.name;
            EXPECT_EQ(value, std::atoi(v.start.c_str())) << v.name;
        } else if (v.type == "Boolean") {
            fmi2Boolean value = 0;
            ASSERT_EQ(lib.fmi2GetBoolean(c, &v.vr, 1, &value), fmi2OK) << v.name;
            // An XML boolean may be written as "true" or "1"; both count as true and any other
            // text as false.
            EXPECT_EQ(value != 0, v.start == "true" || v.start == "1") << v.name;
        } else if (v.type == "String") {
            fmi2String value = nullptr;
            ASSERT_EQ(lib.fmi2GetString(c, &v.vr, 1, &value), fmi2OK) << v.name;
            // The string belongs to the unit and may not survive the next call into it, so it is
            // compared at once and not kept.
            EXPECT_STREQ(value, v.start.c_str()) << v.name;
        } else {
            // Not fatal, so the remaining variables are still checked.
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
        // Starts as a failure so that a variable of an unhandled type, for which no setter runs,
        // is reported by the check below.
        fmi2Status status = fmi2Fatal;
        if (v.type == "Real") {
            // The declared start is written back, not a new value, so the unit still holds its
            // described configuration when it is initialized at the end.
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
    // Comes last because the setters above are tried in instantiated mode, which this call leaves.
    // It also shows that the unit can still be initialized after all those writes.
    initialize();
}

/* The importer offers the declared log categories to fmi2SetDebugLogging and runs the
 * default experiment: both are accepted as declared. */
TEST_F(ModelDescription, LogCategoriesAndDefaultExperimentAreAccepted) {
    xmlNode* list = child(root, "LogCategories");
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    for (xmlNode* n = list->children; n != nullptr; n = n->next) {
        // The children of the list also include the whitespace text nodes between the elements, so
        // only nodes named Category are taken.
        if (named(n, "Category")) names.push_back(attribute(n, "name"));
    }
    // Comparing vectors checks the order as well as the names.
    EXPECT_EQ(names, (std::vector<std::string>{"logLevel1", "logLevel2", "logLevel3", "logLevel4",
                                               "logLevel5", "logLevel6"}));
    for (const std::string& name : names) {
        const fmi2String category = name.c_str();
        EXPECT_EQ(lib.fmi2SetDebugLogging(c, fmi2True, 1, &category), fmi2OK) << name;
    }

    xmlNode* experiment = child(root, "DefaultExperiment");
    ASSERT_NE(experiment, nullptr);
    EXPECT_EQ(attribute(experiment, "startTime"), "0");
    EXPECT_EQ(attribute(experiment, "stopTime"), "86400");
    const double tolerance = std::strtod(attribute(experiment, "tolerance").c_str(), nullptr);
    EXPECT_GT(tolerance, 0.0);
    // The experiment must be set up before initialization mode is entered. The stop time is passed
    // as defined, which gives the limit tested below.
    ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2True, tolerance, 0.0, fmi2True, 86400.0), fmi2OK);
    ASSERT_EQ(lib.fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(lib.fmi2ExitInitializationMode(c), fmi2OK);
    // The stop time itself is still a valid time; one millisecond beyond it is refused.
    EXPECT_EQ(lib.fmi2SetTime(c, 86400.0), fmi2OK);
    EXPECT_EQ(lib.fmi2SetTime(c, 86400.001), fmi2Error);
}

/* --- FMI 2.0 rules of the description. --- */

struct ModelStructure : ModelDescription {
    void SetUp() override {
        ModelDescription::SetUp();
        xmlNode* structure = child(root, "ModelStructure");
        ASSERT_NE(structure, nullptr);
        outputs = read_unknowns(structure, "Outputs");
        derivatives = read_unknowns(structure, "Derivatives");
        initial_unknowns = read_unknowns(structure, "InitialUnknowns");
    }
    // Turns an index of the description, counted from 1, into a vector position: index 1 is
    // variables[0]. Index 0 becomes a huge size_t, so it throws like any index past the end
    // instead of reading out of bounds.
    const variable& at(int index) const { return variables.at(static_cast<size_t>(index - 1)); }
    // Nothing marks a state directly. A variable is one when some other variable names its index
    // in the derivative attribute.
    bool is_state(int index) const {
        for (const variable& v : variables) {
            if (v.derivative == index) return true;
        }
        return false;
    }
    std::vector<unknown> outputs, derivatives, initial_unknowns;
};

TEST_F(ModelStructure, AttributeCombinationsAreThoseOfTheStandard) {
    for (const variable& v : variables) {
        SCOPED_TRACE(v.name);
        const auto it = md::allowed_initial().find({causality_of(v), variability_of(v)});
        // Fatal, because the iterator is dereferenced right after.
        ASSERT_NE(it, md::allowed_initial().end()) << causality_of(v) << "/" << variability_of(v);
        // An empty entry stands for a combination in which initial must not be given at all.
        if (it->second.empty()) {
            EXPECT_TRUE(v.initial.empty());
        } else if (!v.initial.empty()) {
            EXPECT_NE(std::find(it->second.begin(), it->second.end(), v.initial), it->second.end())
                << v.initial;
        }
        const std::string initial = initial_of(v);
        const bool start_required =
            causality_of(v) == "input" || initial == "exact" || initial == "approx";
        // Checked in both directions: a missing start fails, and so does a superfluous one, for
        // instance on a variable whose initial is "calculated".
        EXPECT_EQ(v.has_start, start_required) << initial;
        if (variability_of(v) == "continuous") {
            EXPECT_EQ(v.type, "Real");
        }
        if (v.derivative != 0) {
            // The range is asserted first because at() throws for an index outside the list. Zero
            // means that the variable is not a derivative.
            ASSERT_GE(v.derivative, 1);
            ASSERT_LE(v.derivative, static_cast<int>(variables.size()));
            EXPECT_EQ(at(v.derivative).type, "Real");
            EXPECT_EQ(variability_of(at(v.derivative)), "continuous");
        }
    }
}

TEST_F(ModelStructure, ListsHoldExactlyTheVariablesTheStandardAsksFor) {
    // Filled in ascending index order and compared as vectors, so the lists in the description
    // must be in that order too.
    std::vector<int> expected_outputs, expected_derivatives, expected_initial;
    for (size_t i = 0; i < variables.size(); ++i) {
        const variable& v = variables[i];
        const int index = static_cast<int>(i) + 1;
        const bool unknown_at_start = initial_of(v) == "approx" || initial_of(v) == "calculated";
        if (causality_of(v) == "output") expected_outputs.push_back(index);
        if (v.derivative != 0) expected_derivatives.push_back(index);
        // A state with an exact start is known and stays out, while one with an approximate start
        // is listed. The same test applies to derivatives.
        if ((causality_of(v) == "output" && unknown_at_start) ||
            causality_of(v) == "calculatedParameter" ||
            ((v.derivative != 0 || is_state(index)) && unknown_at_start)) {
            expected_initial.push_back(index);
        }
    }
    EXPECT_EQ(indices_of(outputs), expected_outputs);
    EXPECT_EQ(indices_of(derivatives), expected_derivatives);
    EXPECT_EQ(indices_of(initial_unknowns), expected_initial);

    for (const auto* list : {&outputs, &derivatives}) {
        for (const unknown& u : *list) {
            SCOPED_TRACE(at(u.index).name);
            EXPECT_TRUE(u.has_dependencies);
            // In these two lists each dependency must have its kind stated; for the initial
            // unknowns below, the kinds may be left out altogether.
            EXPECT_EQ(u.n_kinds, u.dependencies.size());
            for (int d : u.dependencies) {
                EXPECT_TRUE(is_state(d) || causality_of(at(d)) == "input") << d;
            }
        }
    }
    for (const unknown& u : initial_unknowns) {
        SCOPED_TRACE(at(u.index).name);
        EXPECT_TRUE(u.has_dependencies);
        EXPECT_TRUE(u.n_kinds == 0 || u.n_kinds == u.dependencies.size());
        // Only what is known when initialization begins may be named: inputs, and variables with
        // an exact start that are not constant.
        for (int d : u.dependencies) {
            const variable& known = at(d);
            EXPECT_TRUE(causality_of(known) == "input" ||
                        (initial_of(known) == "exact" && variability_of(known) != "constant"))
                << known.name;
        }
    }
}

/* The state vector of fmi2GetContinuousStates is ordered as the Derivatives list. */
TEST_F(ModelStructure, DerivativesListOrdersTheStateVector) {
    initialize();
    std::vector<double> x(derivatives.size());
    // Each state gets a different value, 300, 301 and so on, so two states in swapped order would
    // be noticed.
    for (size_t i = 0; i < x.size(); ++i) x[i] = 300.0 + static_cast<double>(i);
    ASSERT_EQ(lib.fmi2SetContinuousStates(c, x.data(), x.size()), fmi2OK);
    for (size_t i = 0; i < derivatives.size(); ++i) {
        // Two lookups: the list entry gives the derivative variable, and its derivative attribute
        // gives the state. For entry 0 that state must read 300.
        const variable& state = at(at(derivatives[i].index).derivative);
        double value = 0.0;
        ASSERT_EQ(lib.fmi2GetReal(c, &state.vr, 1, &value), fmi2OK);
        EXPECT_EQ(value, x[i]) << state.name;
    }
}

/* Reads the unknowns' values by reference. */
std::vector<double> read_values(fmu_library& lib, fmi2Component c, const ModelStructure& m,
                                const std::vector<unknown>& list) {
    // Results keep the order of the list, so out[k] belongs to list[k]. A failed read is reported
    // but still adds an element, which keeps the positions aligned.
    std::vector<double> out;
    for (const unknown& u : list) {
        const variable& v = m.at(u.index);
        double value = 0.0;
        if (v.type == "Integer") {
            fmi2Integer i = 0;
            EXPECT_EQ(lib.fmi2GetInteger(c, &v.vr, 1, &i), fmi2OK) << v.name;
            value = i;
        } else {
            EXPECT_EQ(lib.fmi2GetReal(c, &v.vr, 1, &value), fmi2OK) << v.name;
        }
        out.push_back(value);
    }
    return out;
}

/* In continuous-time mode at a point where every valve is partly open, changing one
 * state changes exactly the outputs and derivatives that declare it. */
TEST_F(ModelStructure, DeclaredStateDependenciesAreTheObservedOnes) {
    initialize();
    std::vector<int> states;
    // states[s] is the variable index of the state held in x[s]; this relies on the order
    // confirmed by the previous test.
    for (const unknown& d : derivatives) states.push_back(at(d.index).derivative);
    const std::vector<double> base = {340.0, 295.0, 0.05, 290.0, -0.02, 300.0, 0.03};
    // The base point has one value per state in Derivatives order, so it must be extended whenever
    // the model gains a state.
    ASSERT_EQ(base.size(), states.size());
    ASSERT_EQ(lib.fmi2SetTime(c, 1000.0), fmi2OK);

    std::map<int, std::set<int>> observed;
    // Writes the complete state vector before each reading, so no earlier change lingers and each
    // result differs from the base point in one state only.
    auto evaluate = [&](const std::vector<double>& x, const std::vector<unknown>& list) {
        EXPECT_EQ(lib.fmi2SetContinuousStates(c, x.data(), x.size()), fmi2OK);
        return read_values(lib, c, *this, list);
    };
    for (const auto* list : {&outputs, &derivatives}) {
        const std::vector<double> reference = evaluate(base, *list);
        for (size_t s = 0; s < states.size(); ++s) {
            std::vector<double> x = base;
            // States whose name begins with "x[" move by 0.01, for example from 0.05 to 0.06, and
            // the others by 0.5, as from 340 to 340.5.
            x[s] += at(states[s]).name.rfind("x[", 0) == 0 ? 0.01 : 0.5;
            const std::vector<double> changed = evaluate(x, *list);
            for (size_t k = 0; k < list->size(); ++k) {
                // Any difference counts, however small, since both readings come from the same
                // instance at the same time.
                if (changed[k] != reference[k]) observed[(*list)[k].index].insert(states[s]);
            }
        }
    }
    for (const auto* list : {&outputs, &derivatives}) {
        for (const unknown& u : *list) {
            const std::set<int> declared(u.dependencies.begin(), u.dependencies.end());
            // An unknown that never changed gets an empty set from the map, which matches an empty
            // declaration. Equality catches both a missing and a superfluous dependency.
            EXPECT_EQ(declared, observed[u.index]) << at(u.index).name;
        }
    }
}

/* Changing a model parameter before initialization changes only initial unknowns
 * that declare it. (Declared dependencies may be more: at the start point some of
 * them cancel numerically, such as Tu0 - Tu[i] with Tu[i] = Tu0.) */
TEST_F(ModelStructure, InitialUnknownsDeclareEveryObservedParameter) {
    ASSERT_EQ(lib.fmi2EnterInitializationMode(c), fmi2OK);
    // The fixture's own instance, with no parameter altered, provides the values that each
    // modified instance is compared with.
    const std::vector<double> reference = read_values(lib, c, *this, initial_unknowns);
    for (size_t i = 0; i < variables.size(); ++i) {
        const variable& p = variables[i];
        if (p.causality != "parameter" || p.type != "Real" || p.name[0] == '_') continue;
        SCOPED_TRACE(p.name);
        // A fresh instance for each parameter, because it has to be set before initialization mode
        // and the changes must not add up.
        test_importer other;
        fmi2Component d = instantiate(lib, other);
        ASSERT_NE(d, nullptr);
        // Ten percent above the declared start, so 2.0 is tried as about 2.2.
        const double value = std::strtod(p.start.c_str(), nullptr) * 1.1;
        ASSERT_EQ(lib.fmi2SetReal(d, &p.vr, 1, &value), fmi2OK);
        ASSERT_EQ(lib.fmi2EnterInitializationMode(d), fmi2OK);
        const std::vector<double> changed = read_values(lib, d, *this, initial_unknowns);
        // The values have been copied into changed, so the instance can go before they are
        // compared.
        lib.fmi2FreeInstance(d);
        for (size_t k = 0; k < initial_unknowns.size(); ++k) {
            if (changed[k] == reference[k]) continue;
            const std::vector<int>& deps = initial_unknowns[k].dependencies;
            // i counts from 0 and the dependencies from 1, so the parameter at variables[4] is
            // looked up as 5.
            const bool declared =
                std::find(deps.begin(), deps.end(), static_cast<int>(i) + 1) != deps.end();
            EXPECT_TRUE(declared) << at(initial_unknowns[k].index).name
                                  << " changes but does not declare it";
        }
    }
}

}  // namespace
