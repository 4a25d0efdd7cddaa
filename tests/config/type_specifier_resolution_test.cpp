// Resolution of type specifiers in a scope: names from the scope's types
// table only, template instantiation with its kind checks, pointer and
// function suffixes, TypeOf, and the messages for names that are unknown
// or denote a type constructor that is not a type.
#include "config/environment.h"
#include "config/scope.h"
#include "config/tyco_template.h"
#include "config/type.h"
#include "config/type_nullary.h"
#include "config/type_specifier_parser.h"
#include "parse_helpers.h"

#include <gtest/gtest.h>

namespace {

struct ResolutionCase
{
    const char* specifier;
    const char* type; // text of the resolved type, "" when it fails
    const char* error; // complete message, "" when none
};

void PrintTo(const ResolutionCase& c, std::ostream* os) { *os << c.specifier; }

class TypeSpecifierResolution : public testing::TestWithParam<ResolutionCase>
{};

// The built-in environment plus the Array and Function templates by name.
TEST_P(TypeSpecifierResolution, ResolvesToAType)
{
    Scope scope;
    // The functions are needed as well as the types: TypeOf("s" + "t") has to resolve operator+
    // before it can name String.
    registerBuiltInEnvironment(scope.types(), scope.functions());
    scope.addType(ArrayTemplate());
    scope.addType(FunctionTemplate());
    const ResolutionCase& c = GetParam();
    std::string text;
    std::string error;
    try {
        CharacterSource source = sourceFor(c.specifier);
        // Parsing and resolving share the try block, so a failure in either lands in error. The
        // assignment is then never reached and text stays empty, which is why both strings can be
        // compared below for every row.
        text = toStd(resolveToType(parseTycoSpecifier(source), scope).toString());
    } catch (const Exception& e) {
        error = toStd(e.message());
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(text, c.type);
}

// Array takes an element type and then an indexer type. Its kind <, , > loses one place with each
// argument, so Array<Integer> is still a constructor of kind <, >, and only the second argument
// makes it a type. Integer(Boolean) is refused for a similar reason: a function signature can take
// further parameters, so its kind is <...>. The kind of a plain type prints as nothing, which
// explains the "(kind )" in one message, and Class{} has empty text, which explains the double
// space in another. Unknown names are reported at the name itself, so Array<Real> points at
// columns 7 to 11, whereas kind errors span the whole specifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeSpecifierResolution,
    testing::Values(ResolutionCase{"Integer", "Integer", ""}, ResolutionCase{"Boolean*", "Boolean*", ""},
                    ResolutionCase{"Array<Integer><Integer>", "Integer[Integer]", ""},
                    ResolutionCase{"Array<Boolean, Integer>*", "Boolean[Integer]*", ""},
                    ResolutionCase{"TypeOf(1.5)", "Rational", ""},
                    ResolutionCase{"TypeOf(\"s\" + \"t\")", "String", ""},
                    ResolutionCase{"TypeOf(7 / 2)*", "Rational*", ""},
                    ResolutionCase{"Real", "", "(unknown path)(1,1)-(1,5): Unknown type Real"},
                    ResolutionCase{"Array<Real>", "", "(unknown path)(1,7)-(1,11): Unknown type Real"},
                    ResolutionCase{"Real<Integer>", "", "(unknown path)(1,1)-(1,5): Unknown type Real"},
                    ResolutionCase{"Array", "",
                                   "(unknown path)(1,1)-(1,6): Type constructor specifier Array does not specify a "
                                   "type but a type constructor of kind <, , >."},
                    ResolutionCase{"Array<Integer>", "",
                                   "(unknown path)(1,1)-(1,15): Type constructor specifier Array<Integer> does not "
                                   "specify a type but a type constructor of kind <, >."},
                    ResolutionCase{"Integer(Boolean)", "",
                                   "(unknown path)(1,1)-(1,17): Type constructor specifier Integer(Boolean) does "
                                   "not specify a type but a type constructor of kind <...>."},
                    ResolutionCase{"Array<Array><Integer>", "",
                                   "(unknown path)(1,1)-(1,22): Cannot use Array (kind <, , >) to instantiate "
                                   "Array because it requires a type constructor of kind <, , >"},
                    ResolutionCase{"Integer<Boolean>", "",
                                   "(unknown path)(1,1)-(1,17): Cannot use Boolean (kind ) to instantiate Integer "
                                   "because it requires a type constructor of kind "},
                    ResolutionCase{"Class{}", "",
                                   "(unknown path)(1,1)-(1,8): Type constructor specifier  does not specify a type "
                                   "constructor."},
                    ResolutionCase{"TypeOf(x)", "", "(unknown path)(1,8)-(1,9): Unknown identifier x"}));

} // namespace
