#include "config/config_file.h"

#include "config/environment.h"
#include "config/expression_nodes.h"
#include "config/expression_parser.h"
#include "config/lexer.h"
#include "config/lvalue.h"
#include "config/tokens.h"
#include "config/tyco_template.h"
#include "config/type_lvalue.h"
#include "config/type_nullary.h"
#include "config/type_specifier_parser.h"
#include "config/type_structured.h"
#include "foundation/exception.h"
#include "foundation/stream.h"

#include <algorithm>

namespace {

// The expression after "include", "=" or an object's "=".
Expression parseStatementExpression(CharacterSource& source)
{
    Expression e = parseExpression(source);
    if (!e.valid())
        source.location().throwError("Expected expression.");
    return e;
}

void expectEndOfStatement(CharacterSource& source)
{
    expectCharacter(source, ';');
    skipWhitespace(source);
}

// The directory that names in the current file are relative to.
FileSystemObject directoryOf(const FileSystemObject& file) { return file.valid() ? file.parent() : currentDirectory(); }

// The structured value with one member replaced (values are immutable, so
// the member table is copied).
Value withMember(const Value& value, const Identifier& member, const Value& memberValue)
{
    StructuredType type = StructuredType::of(value.type());
    Value::MemberTable table;
    for (const auto& entry : value.members())
        table.obtain(entry.key) = entry.value;
    table.obtain(member) = memberValue;
    return type.wrapPayload(table, value.span());
}

// A message without the "path(line,column): " or span prefix that a text
// without a file gives it.
String withoutLocation(const String& message)
{
    const String unknownPath = FileSystemObject().path() + "(";
    if (message.length() < unknownPath.length() || message.slice(0, unknownPath.length()) != unknownPath)
        return message;
    const std::size_t end = message.view().find("): ");
    return end == std::string_view::npos ? message : message.slice(static_cast<int>(end) + 3);
}

// Tab, line feed and carriage return occur in text files; the other
// controls only in binary data.
bool isBinaryControl(int c) { return c >= 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

void checkIsText(const String& text, const FileSystemObject& file)
{
    CharacterSource source(text, file);
    for (;;) {
        const CharacterSource before = source;
        const int c = source.get();
        if (c == -1)
            return;
        if (isBinaryControl(c))
            throwUnexpected(before, "printable character", String(hex(static_cast<std::uint32_t>(c), 2, true)));
    }
}

} // namespace

ConfigFileT<void>::ConfigFileT() { registerBuiltInEnvironment(_scope.types(), _scope.functions()); }

void ConfigFileT<void>::declare(const String& name, const Value& value)
{
    Identifier identifier(name);
    _scope.definitions().obtain(identifier) = VariableDefinition(identifier, value.type());
    setValue(identifier, value);
}

void ConfigFileT<void>::declare(const String& name, double value) { declare(name, Value(value, Span())); }

void ConfigFileT<void>::declare(const String& name, bool value) { declare(name, Value(value, Span())); }

void ConfigFileT<void>::declare(const String& name, int value) { declare(name, Value(value, Span())); }

void ConfigFileT<void>::declare(const String& name, const String& value) { declare(name, Value(value, Span())); }

// The type's default is the empty structured value converted to it; a type
// without one (Double) leaves the setting empty.
void ConfigFileT<void>::declare(const String& name, const Type& type)
{
    Identifier identifier(name);
    _scope.definitions().obtain(identifier) = VariableDefinition(identifier, type);
    String message;
    setValue(identifier, emptyStructureValue().tryConvert(type, message));
}

// An array indexed by Integer whose element type is that of the first value.
void ConfigFileT<void>::declare(const String& name, const List<Value>& values)
{
    Tyco element = values.empty() ? Tyco(StringType()) : values.begin()->type();
    Tyco type = ArrayTemplate().instantiate(element);
    type = Template::of(type).instantiate(IntegerType());
    declare(name, Value(type, values));
}

void ConfigFileT<void>::load(const FileSystemObject& file)
{
    load(file, _readFile ? _readFile(file) : Stream::regularFileContents(file));
}

void ConfigFileT<void>::load(const FileSystemObject& file, const String& text)
{
    // The file stays in the chain until its text has run, however it ends.
    struct Loading
    {
        std::vector<FileSystemObject>& files;
        Loading(std::vector<FileSystemObject>& files, const FileSystemObject& file) : files(files)
        {
            files.push_back(file);
        }
        ~Loading() { files.pop_back(); }
    };
    const Loading loading(_loading, file);
    _file = file;
    checkIsText(text, file);
    execute(text);
}

// "a -> b -> a": the files being loaded, then the one asked for again.
String ConfigFileT<void>::includeChainText(const FileSystemObject& file) const
{
    String text;
    for (const FileSystemObject& loading : _loading)
        text += abbreviatedPath(loading.path()) + " -> ";
    return text + abbreviatedPath(file.path());
}

void ConfigFileT<void>::execute(const String& text)
{
    CharacterSource source(text, _file);
    skipWhitespace(source);
    while (peekCharacter(source) != -1) {
        CharacterSource statement = source;
        executeStatement(statement);
        source = statement;
    }
    checkMembers();
}

void ConfigFileT<void>::executeAssignment(const String& statement, const String& origin)
{
    try {
        CharacterSource source(statement, Location(FileSystemObject(), 1, 1));
        skipWhitespace(source);
        if (!executeAssignment(source))
            source.location().throwError("Expected an assignment statement.");
        if (peekCharacter(source) != -1)
            source.location().throwError("Expected the end of the statement.");
    } catch (const Exception& failure) {
        throw Exception(origin + ": " + withoutLocation(failure.message()));
    }
}

void ConfigFileT<void>::executeStatement(CharacterSource& source)
{
    if (executeInclude(source) || executeObjectCreation(source) || executeAssignment(source))
        return;
    source.location().throwError("Expected an include statement, an object creation statement or "
                                 "an assignment statement.");
}

// include expression ; — the named file is executed completely, with its
// own end-of-load check, before the next statement of this one.
bool ConfigFileT<void>::executeInclude(CharacterSource& source)
{
    if (!matchKeyword(source, "include"))
        return false;
    Expression expression = parseStatementExpression(source);
    expression.resolve(_scope);
    Value name = expression.readValue(*this).convertedTo(StringType());
    expectEndOfStatement(source);
    const FileSystemObject file(name.string(), directoryOf(_file));
    const Span span = expression.span();
    if (std::find(_loading.begin(), _loading.end(), file) != _loading.end())
        span.throwError("Include cycle: " + includeChainText(file));
    if (static_cast<int>(_loading.size()) >= includeDepthLimit)
        span.throwError("Included files nested too deeply (more than " + String(decimal(includeDepthLimit)) + "): "
                        + abbreviatedPath(_loading.front().path()) + " -> ... -> " + abbreviatedPath(file.path()));
    if (++_includeLoads > includeLoadLimit)
        span.throwError("Too many files included (more than " + String(decimal(includeLoadLimit)) + " loads in all): "
                        + abbreviatedPath(_loading.front().path()) + " -> ... -> " + abbreviatedPath(file.path()));
    load(file);
    return true;
}

// Type name [= expression] ;
bool ConfigFileT<void>::executeObjectCreation(CharacterSource& source)
{
    CharacterSource s = source;
    TycoSpecifier specifier = parseTycoSpecifier(s);
    if (!specifier.valid())
        return false;
    Type type = resolveToType(specifier, _scope);
    Identifier identifier = parseIdentifier(s);
    if (!identifier.valid())
        s.location().throwError("Identifier expected");
    if (identifier.isOperator())
        identifier.span().throwError("Cannot create an object with operator name");
    if (_values.find(identifier) != nullptr)
        identifier.span().throwError(abbreviated(identifier.toString()) + " already exists");
    Value initial = emptyStructureValue();
    if (matchCharacter(s, '=')) {
        skipWhitespace(s);
        Expression expression = parseStatementExpression(s);
        expression.resolve(_scope);
        initial = expression.evaluateSimplified(*this);
    }
    expectEndOfStatement(s);
    Value value = initial.rValue().convertedTo(type);
    // An object whose type has a String member "*" learns the name it was
    // created under.
    Identifier star("*");
    Tyco starType = type.memberType(star);
    if (starType.valid() && starType == StringType() && StructuredType::of(value.type()).valid())
        value = withMember(value, star, Value(identifier.name(), Span()));
    _scope.definitions().obtain(identifier) = VariableDefinition(identifier, type);
    setValue(identifier, value);
    source = s;
    return true;
}

// member-expression = expression ;
bool ConfigFileT<void>::executeAssignment(CharacterSource& source)
{
    CharacterSource probe = source;
    if (!parseIdentifier(probe).valid())
        return false;
    CharacterSource s = source;
    Span statementSpan;
    Expression targetExpression = parseMemberExpression(s);
    targetExpression.resolve(_scope);
    Value target = targetExpression.evaluateSimplified(*this);
    expectCharacter(s, '=');
    skipWhitespace(s);
    Expression expression = parseStatementExpression(s);
    statementSpan = targetExpression.span() + expression.span();
    expectEndOfStatement(s);
    expression.resolve(_scope);
    Value value = expression.readValue(*this);

    LValueType lvalueType = LValueType::of(target.type());
    if (!lvalueType.valid())
        target.span().throwError("LValue required");
    Tyco referent = lvalueType.referent();
    Type referentType = Type::of(referent);
    if (referentType.valid() && referentType.memberType(Identifier::forOperator("=")).valid()) {
        // No type of this system defines its own assignment; one that did
        // would be called here. Refuse rather than store around it.
        statementSpan.throwError("Cannot assign value of type " + abbreviated(value.type().toString())
                                 + " to object of type " + abbreviated(referent.toString()) + ".");
    }
    // A structured member is replaced by the converted value too: that is
    // what an assignment means. A value that does not convert is refused
    // where it was written, naming what it was assigned to.
    String refusal;
    const Value converted = value.tryConvert(referent, refusal);
    if (!refusal.empty()) {
        const Span where = value.span().empty() ? expression.span() : value.span();
        where.throwError("Assigning to " + abbreviated(targetExpression.toString()) + ": " + refusal);
    }
    target.lValue().set(converted);
    source = s;
    return true;
}

// Every member needs a value once a load ends.
void ConfigFileT<void>::checkMembers() const
{
    for (const auto& entry : _values) {
        if (entry.value.type().valid())
            continue;
        throw Exception(abbreviatedPath(_file.path()) + ": " + abbreviated(entry.key.toString())
                        + " not defined and no default is available.");
    }
}

Value ConfigFileT<void>::getValue(const Identifier& identifier) const
{
    auto* entry = _values.find(identifier);
    return entry ? entry->value : Value();
}

void ConfigFileT<void>::setValue(const Identifier& identifier, const Value& value)
{
    _values.obtain(identifier) = value;
}

Value ConfigFileT<void>::getValue(const String& name)
{
    auto* entry = _values.find(Identifier(name));
    if (entry == nullptr)
        throw Exception("Unknown setting " + abbreviated(name));
    if (!entry->value.type().valid())
        throw Exception(abbreviated(name) + " not defined and no default is available.");
    return entry->value;
}

int ConfigFileT<void>::getInteger(const String& name) { return getValue(name).integer(); }

double ConfigFileT<void>::getDouble(const String& name) { return getValue(name).toDouble(); }

bool ConfigFileT<void>::getBoolean(const String& name) { return getValue(name).boolean(); }

String ConfigFileT<void>::getString(const String& name) { return getValue(name).string(); }
