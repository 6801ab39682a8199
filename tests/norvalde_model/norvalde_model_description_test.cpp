/* The model description that ships with Norvalde against the compiled model: GUID
 * and identifier, every variable's value reference, type and start value as the
 * runtime holds it after instantiation, which variables accept writes, the option
 * parameters, derivative links and outputs. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Norvalde_model.h"
#include "model_description_reader.h"
#include "runtime_instance.h"
#include "zun_get_set.h"
#include "zun_util.h"

namespace {

using md::attribute;
using md::child;
using md::named;
using variable = md::variable;

// Each test reads the description anew and compares it with a new instance. The document owns the
// XML tree, so root is valid only as long as doc is, while vars holds the variables in file order,
// which the 1-based indices in the description refer to.
class norvalde_description : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(inst.built);
        // One state is read before anything is compared so that the dependent start values are in
        // place; messages from this are cleared at the end of the setup.
        zun_value_reference vr = 61;
        zun_real_t td;
        ASSERT_EQ(zun_get_real(inst.zun, &vr, 1, &td), 0);
        doc = md::read_file(NORVALDE_MODEL_DESCRIPTION);
        ASSERT_TRUE(doc) << NORVALDE_MODEL_DESCRIPTION;
        root = xmlDocGetRootElement(doc.get());
        ASSERT_NE(child(root, "ModelVariables"), nullptr);
        vars = md::read_variables(root);
        inst.clear_log();
    }

    // The getter is chosen by the described type and the result widened to double, which holds
    // Integer and Boolean values exactly, so callers can compare all of them in one way. Failures
    // use EXPECT because ASSERT returns without a value and cannot be used in a function that
    // returns one.
    double value_of(const variable& v) {
        const zun_value_reference vr = v.vr;
        if (v.type == "Integer") {
            zun_int_t x = 0;
            EXPECT_EQ(zun_get_integer(inst.zun, &vr, 1, &x), 0);
            return x;
        }
        if (v.type == "Boolean") {
            zun_boolean x = 0;
            EXPECT_EQ(zun_get_boolean(inst.zun, &vr, 1, &x), 0);
            return x;
        }
        zun_real_t x = 0;
        EXPECT_EQ(zun_get_real(inst.zun, &vr, 1, &x), 0);
        return x;
    }

    runtime_instance inst;
    md::xml_doc doc;
    xmlNode* root = nullptr;
    std::vector<variable> vars;
};

TEST_F(norvalde_description, identifies_the_compiled_model) {
    EXPECT_EQ(attribute(root, "fmiVersion"), "2.0");
    EXPECT_EQ(attribute(root, "guid"), C_GUID);
    xmlNode* me = child(root, "ModelExchange");
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(attribute(me, "modelIdentifier"), zun_get_model_identifier());
    // The model is described for model exchange alone; a co-simulation element would promise an
    // interface that this test does not expect.
    EXPECT_EQ(child(root, "CoSimulation"), nullptr);
    EXPECT_EQ(attribute(root, "numberOfEventIndicators"), "0");
}

// The 79 indices must be distinct and below the offset of time, which is 79 as well, so together
// the variables fill the places 0 to 78 without a gap.
TEST_F(norvalde_description, variables_match_the_variable_vector) {
    const char* types[] = {"Real", "Integer", "Boolean", "String"};
    std::map<int, std::string> seen;
    ASSERT_EQ(vars.size(), 79u);  // z up to the algebraic variables, time excluded
    for (const variable& v : vars) {
        SCOPED_TRACE(v.name);
        const int type = zun_get_type_from_value_ref(v.vr);
        const int index = zun_get_index_from_value_ref(v.vr);
        // The type is used as an array index on the next line, so a negative one has to end the
        // test first.
        ASSERT_GE(type, 0);
        EXPECT_EQ(v.type, types[type]);
        EXPECT_EQ(zun_value_ref_is_negated(v.vr), 0u);
        EXPECT_LT(index, inst.zun->offs_t);
        // The insertion reports false when the index is already taken, which catches two variables
        // that share a place in the vector.
        EXPECT_TRUE(seen.emplace(index, v.name).second) << "index used twice: " << index;
        // Variables without a start value are still checked for type and index above; just the
        // comparison of values is skipped.
        if (!v.has_start) continue;
        double start;
        if (v.type == "Boolean") {
            ASSERT_TRUE(v.start == "true" || v.start == "false");
            start = v.start == "true" ? 1.0 : 0.0;
        } else {
            // The decimal text is converted to the nearest double and compared exactly, so a start
            // value written with too few digits fails.
            start = std::strtod(v.start.c_str(), nullptr);
        }
        EXPECT_EQ(value_of(v), start);
    }
    EXPECT_TRUE(inst.messages().empty());
}

/* Exactly the variables the description lets an importer set accept a write. */
TEST_F(norvalde_description, settable_variables_are_exactly_the_writable_ones) {
    for (const variable& v : vars) {
        SCOPED_TRACE(v.name);
        // Either the causality alone allows a write, or a start value with initial exact or approx
        // does, unless the variable is constant. A state with an exact start is settable by the
        // second rule.
        const bool settable = v.causality == "parameter" || v.causality == "input" ||
                              (v.variability != "constant" && v.has_start &&
                               (v.initial == "exact" || v.initial == "approx"));
        const bool must_refuse =
            v.variability == "constant" || v.causality == "calculatedParameter";
        // Variables in neither group, such as calculated ones without a start value, are passed
        // over: this test makes no claim about writing them.
        if (!settable && !must_refuse) continue;
        const zun_value_reference vr = v.vr;
        // The current value is written back, so an accepted write leaves the model as it was for
        // the variables that follow.
        const double current = value_of(v);
        int result;
        if (v.type == "Integer") {
            const zun_int_t x = static_cast<zun_int_t>(current);
            result = zun_set_integer(inst.zun, &vr, 1, &x);
        } else if (v.type == "Boolean") {
            const zun_boolean x = static_cast<zun_boolean>(current);
            result = zun_set_boolean(inst.zun, &vr, 1, &x);
        } else {
            result = zun_set_real(inst.zun, &vr, 1, &current);
        }
        EXPECT_EQ(result, settable ? 0 : -1);
        if (v.causality == "calculatedParameter") {
            EXPECT_FALSE(v.has_start) << "a calculated parameter has no start";
        }
    }
}

TEST_F(norvalde_description, option_parameters_match_the_option_table) {
    std::map<std::string, zun_value_reference> described;
    for (const variable& v : vars) {
        // A leading underscore in the name marks the option parameters.
        if (v.name[0] != '_') continue;
        EXPECT_EQ(v.causality, "parameter") << v.name;
        EXPECT_TRUE(v.has_start) << v.name;
        described[v.name] = v.vr;
    }
    // The count covers the description's side, and the loop below looks up each entry of the
    // runtime's table by name, so an option missing from the description or given another value
    // reference is reported.
    ASSERT_EQ(described.size(), 39u);
    for (int i = 0; i < fmi_runtime_options_map_length; ++i) {
        const auto it = described.find(fmi_runtime_options_map_names[i]);
        // The iterator is dereferenced next, which is not allowed at the end of the map.
        ASSERT_NE(it, described.end()) << fmi_runtime_options_map_names[i];
        EXPECT_EQ(it->second, fmi_runtime_options_map_vrefs[i]) << it->first;
    }
}

TEST_F(norvalde_description, derivatives_outputs_and_structure) {
    int n_derivatives = 0;
    for (const variable& v : vars) {
        // Zero means that the variable is no derivative. Other values are the 1-based position of
        // its state, so a link of 1 refers to vars[0]; the range is checked before it is used as
        // an index.
        if (v.derivative == 0) continue;
        ++n_derivatives;
        ASSERT_GE(v.derivative, 1);
        ASSERT_LE(v.derivative, static_cast<int>(vars.size()));
        const variable& state = vars[static_cast<size_t>(v.derivative - 1)];
        EXPECT_EQ(v.name, "der(" + state.name + ")");
        /* der(x_i) sits at offs_real_dx + i when x_i sits at offs_real_x + i. */
        EXPECT_EQ(zun_get_index_from_value_ref(v.vr) - inst.zun->offs_real_dx,
                  zun_get_index_from_value_ref(state.vr) - inst.zun->offs_real_x)
            << v.name;
    }
    EXPECT_EQ(n_derivatives, inst.zun->n_real_x);

    xmlNode* structure = child(root, "ModelStructure");
    ASSERT_NE(structure, nullptr);
    std::vector<zun_value_reference> outputs;
    xmlNode* outs = child(structure, "Outputs");
    ASSERT_NE(outs, nullptr);
    for (xmlNode* u = outs->children; u != nullptr; u = u->next) {
        // The children also include text nodes for the white space between elements, which have no
        // index attribute to read.
        if (!named(u, "Unknown")) continue;
        const variable& v = vars[static_cast<size_t>(std::stoi(attribute(u, "index")) - 1)];
        EXPECT_EQ(v.causality, "output");
        outputs.push_back(v.vr);
    }
    // The sizes must agree before the loop indexes both arrays; the order of the outputs has to
    // match too, not just the set.
    ASSERT_EQ(outputs.size(), static_cast<size_t>(N_outputs));
    for (int i = 0; i < N_outputs; ++i) EXPECT_EQ(outputs[static_cast<size_t>(i)], Output_vrefs[i]);

    int n_unknowns = 0;
    xmlNode* ders = child(structure, "Derivatives");
    ASSERT_NE(ders, nullptr);
    for (xmlNode* u = ders->children; u != nullptr; u = u->next) {
        if (!named(u, "Unknown")) continue;
        ++n_unknowns;
        // Each entry must point to a variable with a derivative link, and the count below requires
        // as many entries as there are states.
        EXPECT_NE(vars[static_cast<size_t>(std::stoi(attribute(u, "index")) - 1)].derivative, 0);
    }
    EXPECT_EQ(n_unknowns, inst.zun->n_real_x);
}

}  // namespace
