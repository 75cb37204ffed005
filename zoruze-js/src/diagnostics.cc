/*
 * Builds every lexer and parser message as a ready Diagnostic through one private helper, make, so
 * each factory returns a diagnostic whose first label spans the text at `at`. Names, words and
 * expected tokens are wrapped in backticks by quoted before they are joined into the message. A
 * few factories add a note on the primary label or a help footer. Those that point back to an
 * earlier occurrence append a second label for it after the primary one. The cause chain and
 * related list are never filled in this file.
 */
#include "diagnostics.h"

#include <utility>

namespace zoruze::js::diag {

namespace {

// Fills the message, one label over `at` and the help; causes and related stay empty. An empty
// label string marks the span without a note, and an empty help means no footer. That is why both
// default to empty and why callers pass {} to skip the note but still give a help. Arguments are
// taken by value and moved, so strings built with + are not copied again.
Diagnostic make(std::string message, Span at, std::string label = {}, std::string help = {}) {
  Diagnostic d;
  d.message = std::move(message);
  d.labels.push_back(Label{at, std::move(label)});
  d.help = std::move(help);
  return d;
}

// Wraps text in backticks: quoted("foo") yields `foo`. The std::string conversion is what lets +
// join the literal with a string_view.
std::string quoted(std::string_view s) { return "`" + std::string(s) + "`"; }

}  // namespace

// Factories like this one leave the primary label's note empty, so the span is marked without a
// note.
Diagnostic unexpected_token(Span at) { return make("Unexpected token", at); }
Diagnostic unexpected_end(Span at) { return make("Unexpected end of file", at); }
Diagnostic expected(Span at, std::string_view want, std::string_view found) {
  // Worked example: want ")" and found "}" give the message Expected `)` but found `}`, and the
  // primary label's note `)` expected.
  return make("Expected " + quoted(want) + " but found " + quoted(found), at,
              quoted(want) + " expected");
}
Diagnostic invalid_character(Span at) { return make("Invalid character", at); }
Diagnostic unterminated_string(Span at) { return make("Unterminated string literal", at); }
Diagnostic unterminated_template(Span at) { return make("Unterminated template literal", at); }
Diagnostic unterminated_regexp(Span at) { return make("Unterminated regular expression", at); }
Diagnostic unterminated_comment(Span at) { return make("Unterminated multi-line comment", at); }
Diagnostic invalid_regexp_flag(Span at) { return make("Invalid regular expression flag", at); }
Diagnostic duplicate_regexp_flag(Span at) {
  // Uses the wording of invalid_regexp_flag; only the label note separates a repeated flag from an
  // unknown one.
  return make("Invalid regular expression flag", at, "this flag is repeated");
}
Diagnostic invalid_escape(Span at) { return make("Invalid escape sequence", at); }
Diagnostic invalid_unicode_escape(Span at) { return make("Invalid Unicode escape sequence", at); }
Diagnostic invalid_number(Span at) { return make("Invalid number", at); }
Diagnostic identifier_after_number(Span at) {
  return make("Invalid characters after number", at);
}
Diagnostic numeric_separator(Span at) {
  return make("Numeric separators are not allowed here", at);
}
Diagnostic legacy_octal_number(Span at) {
  // Passes {} for the label so the help footer can follow while the span stays without a note.
  return make("Legacy octal literals are not allowed in strict mode", at, {},
              "use the 0o prefix: 0o17");
}
Diagnostic legacy_octal_escape(Span at) {
  return make("Octal escape sequences are not allowed in strict mode", at);
}
Diagnostic template_invalid_escape(Span at) {
  return make("Invalid escape sequence in template", at);
}
Diagnostic unterminated_jsx_string(Span at) { return make("Unterminated string literal", at); }
Diagnostic too_much_nesting(Span at) {
  // The only factory here that sets both a label note and a help footer.
  return make("Too much nesting", at, "the parser stopped here",
              "split the expression or statement into smaller parts");
}

Diagnostic escaped_keyword(Span at) { return make("Keywords cannot contain escape characters", at); }
Diagnostic reserved_word(Span at, std::string_view word) {
  // The word is quoted into the message as written, e.g. enum gives Unexpected reserved word
  // `enum`.
  return make("Unexpected reserved word " + quoted(word), at);
}
Diagnostic strict_reserved_word(Span at, std::string_view word) {
  return make(quoted(word) + " is a reserved word in strict mode", at);
}
Diagnostic eval_arguments_binding(Span at, std::string_view word) {
  return make("Cannot assign to " + quoted(word) + " in strict mode", at);
}
Diagnostic await_outside_async(Span at) {
  return make("'await' is only allowed within async functions and at the top levels of modules",
              at);
}
Diagnostic await_in_parameters(Span at) {
  return make("'await' is not allowed in async function parameters", at);
}
Diagnostic yield_in_parameters(Span at) {
  return make("'yield' is not allowed in generator parameters", at);
}
Diagnostic yield_identifier(Span at) {
  return make("'yield' cannot be used as an identifier here", at);
}
Diagnostic await_identifier(Span at) {
  return make("'await' cannot be used as an identifier here", at);
}
Diagnostic invalid_assignment_target(Span at) {
  return make("Invalid assignment target", at);
}
Diagnostic invalid_rest(Span at) { return make("Rest element must be last element", at); }
Diagnostic rest_trailing_comma(Span at) {
  return make("A rest element may not have a trailing comma", at);
}
Diagnostic rest_initializer(Span at) { return make("A rest element cannot have an initializer", at); }
Diagnostic cover_initializer(Span at) {
  return make("Invalid shorthand property initializer", at, {},
              "`{ a = 1 }` is only valid as a destructuring pattern");
}
Diagnostic return_outside_function(Span at) {
  return make("A 'return' statement can only be used within a function body", at);
}
Diagnostic super_call_outside_constructor(Span at) {
  return make("'super()' is only allowed in the constructor of a derived class", at);
}
Diagnostic super_property_outside_method(Span at) {
  return make("'super' can only be used in methods and class bodies", at);
}
Diagnostic new_target_outside_function(Span at) {
  return make("'new.target' can only be used in functions and class bodies", at);
}
Diagnostic import_meta_outside_module(Span at) {
  return make("'import.meta' is only allowed in modules", at);
}
Diagnostic module_syntax_in_script(Span at) {
  return make("'import' and 'export' may only appear at the top level of a module", at);
}
Diagnostic with_in_strict(Span at) {
  return make("'with' statements are not allowed in strict mode", at);
}
Diagnostic delete_identifier(Span at) {
  return make("Deleting an identifier is not allowed in strict mode", at);
}
Diagnostic label_not_found(Span at, std::string_view label) {
  return make("Use of undefined label " + quoted(label), at);
}
Diagnostic duplicate_label(Span at, Span previous, std::string_view label) {
  // The repeat at `at` is built as the primary label, then the earlier declaration is pushed after
  // it. Swapping these two steps would make the first declaration the primary span.
  Diagnostic d = make("Label " + quoted(label) + " has already been declared", at,
                      "redeclared here");
  d.labels.push_back(Label{previous, "first declared here"});
  return d;
}
Diagnostic break_outside_loop(Span at) {
  return make("Illegal break statement", at, {}, "a `break` must be inside a loop or switch");
}
Diagnostic continue_outside_loop(Span at) {
  return make("Illegal continue statement: no surrounding iteration statement", at);
}
Diagnostic continue_to_non_loop(Span at, std::string_view label) {
  return make("Illegal continue statement: " + quoted(label) +
                  " does not denote an iteration statement",
              at);
}
Diagnostic lexical_declaration_position(Span at) {
  return make("Lexical declaration cannot appear in a single-statement context", at, {},
              "wrap this declaration in a block statement");
}
Diagnostic function_declaration_position(Span at) {
  return make("Function declarations are not allowed in this position", at, {},
              "wrap this declaration in a block statement");
}
Diagnostic let_binding(Span at) {
  return make("`let` cannot be declared as a variable name inside of a `let` or `const` declaration",
              at);
}
Diagnostic const_without_initializer(Span at) {
  return make("Missing initializer in const declaration", at);
}
Diagnostic for_in_of_initializer(Span at, bool of) {
  // The std::string wrapper turns the chosen C string into a std::string so + can append the
  // literal. For example, of true gives for-of loop variable declaration may not have an
  // initializer.
  return make(std::string(of ? "for-of" : "for-in") +
                  " loop variable declaration may not have an initializer",
              at);
}
Diagnostic for_in_of_multiple(Span at, bool of) {
  // Starts from a std::string so both + joins accept plain C strings. For example, of false gives
  // Only a single declaration is allowed in a for-in statement.
  return make(std::string("Only a single declaration is allowed in a ") +
                  (of ? "for-of" : "for-in") + " statement",
              at);
}
Diagnostic for_of_let(Span at) {
  return make("The left-hand side of a for-of loop may not start with 'let'", at);
}
Diagnostic for_of_async(Span at) {
  return make("The left-hand side of a for-of loop may not be 'async'", at);
}
Diagnostic for_await_outside_async(Span at) {
  return make("'for await' is only allowed within async functions and at the top levels of modules",
              at);
}
Diagnostic duplicate_proto(Span at, Span previous) {
  Diagnostic d = make("Duplicate __proto__ fields are not allowed in object literals", at,
                      "redefined here");
  d.labels.push_back(Label{previous, "first defined here"});
  return d;
}
Diagnostic duplicate_export(Span at, Span previous, std::string_view name) {
  // Example: name default gives Duplicated export `default`, with the earlier export appended as
  // the second label.
  Diagnostic d = make("Duplicated export " + quoted(name), at, "exported again here");
  d.labels.push_back(Label{previous, "first exported here"});
  return d;
}
Diagnostic duplicate_constructor(Span at, Span previous) {
  // Unlike the other duplicate factories, the primary label has no note here; only the earlier
  // constructor's label carries one.
  Diagnostic d = make("Multiple constructor implementations are not allowed", at);
  d.labels.push_back(Label{previous, "first constructor here"});
  return d;
}
Diagnostic duplicate_private_name(Span at, std::string_view name) {
  // The name arrives without its # and gets one prepended inside the quotes: name x gives
  // Identifier `#x` has already been declared.
  return make("Identifier " + quoted("#" + std::string(name)) + " has already been declared", at);
}
Diagnostic undeclared_private_name(Span at, std::string_view name) {
  return make("Private field " + quoted("#" + std::string(name)) +
                  " must be declared in an enclosing class",
              at);
}
Diagnostic constructor_special(Span at) {
  return make("Constructor can't be a generator, async, getter or setter", at);
}
Diagnostic private_constructor(Span at) {
  return make("Classes may not have a private field named '#constructor'", at);
}
Diagnostic static_prototype(Span at) {
  return make("Classes may not have a static property named 'prototype'", at);
}
Diagnostic class_field_constructor(Span at) {
  return make("Classes may not have a field named 'constructor'", at);
}
Diagnostic getter_parameters(Span at) { return make("A 'get' accessor must not have parameters", at); }
Diagnostic setter_parameters(Span at) {
  return make("A 'set' accessor must have exactly one parameter", at);
}
Diagnostic arguments_in_class_field(Span at) {
  return make("'arguments' is not allowed in class field initializer or static initialization block",
              at);
}
Diagnostic use_strict_non_simple(Span at) {
  return make("Illegal 'use strict' directive in function with non-simple parameter list", at);
}
Diagnostic duplicate_parameter(Span at, std::string_view name) {
  return make("Duplicate parameter name " + quoted(name) + " not allowed in this context", at);
}
Diagnostic regular_expression_invalid(Span at, std::string_view why) {
  // The reason is appended as given, without quotes, after the colon.
  return make("Invalid regular expression: " + std::string(why), at);
}
Diagnostic optional_chain_template(Span at) {
  return make("Tagged template cannot be used in optional chain", at);
}
Diagnostic optional_chain_new(Span at) {
  return make("Optional chaining cannot appear in the callee of new expressions", at);
}
Diagnostic exponent_unary(Span at) {
  return make("Unary operator used immediately before exponentiation expression", at, {},
              "wrap the unary expression in parentheses");
}
Diagnostic mixed_coalesce(Span at) {
  return make("Logical expressions and coalesce expressions cannot be mixed", at, {},
              "wrap either expression in parentheses");
}
Diagnostic private_delete(Span at) { return make("Private fields cannot be deleted", at); }
Diagnostic line_break_before_arrow(Span at) {
  return make("Line terminator not permitted before arrow", at);
}
Diagnostic async_line_break(Span at) {
  return make("No line break is allowed after 'async'", at);
}
Diagnostic invalid_update_target(Span at) {
  return make("Invalid left-hand side expression in update operation", at);
}
Diagnostic export_undefined_local(Span at, std::string_view name) {
  return make("Export " + quoted(name) + " is not defined", at);
}
Diagnostic string_export_local(Span at) {
  return make("A string literal cannot be used as an exported binding without `from`", at);
}
Diagnostic lone_surrogate_name(Span at) {
  return make("An export name cannot include a lone surrogate", at);
}
Diagnostic catch_parameter_initializer(Span at) {
  return make("Catch clause variable cannot have an initializer", at);
}
Diagnostic using_declaration_position(Span at) {
  return make("Using declarations are not allowed here", at);
}
Diagnostic using_pattern(Span at) {
  return make("Using declarations may not have binding patterns", at);
}
Diagnostic label_function(Span at) {
  return make("In strict mode code, functions can only be declared at top level or inside a block",
              at);
}
Diagnostic jsx_closing_mismatch(Span at, Span opening, std::string_view want) {
  // The span at `at` stays primary and opening is appended as the second label; want is quoted
  // into the message.
  Diagnostic d = make("Expected corresponding JSX closing tag for " + quoted(want), at);
  d.labels.push_back(Label{opening, "opened here"});
  return d;
}
Diagnostic jsx_in_javascript(Span at) {
  // Keeps the plain Unexpected token message; only the help footer tells this case apart from
  // unexpected_token and jsx_gt_in_text.
  return make("Unexpected token", at, {},
              "JSX syntax is only accepted in .jsx and .tsx files");
}
Diagnostic jsx_gt_in_text(Span at) {
  return make("Unexpected token", at, {}, "did you mean `{'>'}` or `&gt;`?");
}
Diagnostic type_syntax_in_javascript(Span at) {
  return make("Type annotations can only be used in TypeScript files", at);
}
Diagnostic decorator_position(Span at) { return make("Decorators are not valid here", at); }
Diagnostic html_comment_in_module(Span at) {
  return make("HTML comments are not allowed in modules", at);
}
// The limit in the footer matches Span, whose 32-bit offsets cannot address a byte at or beyond 4
// GiB.
Diagnostic file_too_large(Span at) { return make("File too large", at, {}, "the parser takes files below 4 GiB"); }
Diagnostic arrow_this_parameter(Span at) {
  return make("An arrow function cannot have a 'this' parameter", at);
}
Diagnostic unterminated_jsx(Span at) { return make("Unterminated JSX contents", at); }
Diagnostic empty_jsx_attribute(Span at) {
  return make("JSX attributes must only be assigned a non-empty expression", at);
}
Diagnostic duplicate_import_attribute(Span at) { return make("Duplicate import attribute key", at); }
Diagnostic destructuring_without_initializer(Span at) {
  return make("Missing initializer in destructuring declaration", at);
}
Diagnostic newline_after_throw(Span at) { return make("Illegal newline after throw", at); }
Diagnostic multiple_defaults(Span at) {
  return make("More than one default clause in switch statement", at);
}
Diagnostic empty_type_parameters(Span at) { return make("Type parameter list cannot be empty", at); }
Diagnostic numeric_enum_member(Span at) {
  return make("An enum member cannot have a numeric name", at);
}
// Moves an already composed message in unchanged, under a primary label without a note.
Diagnostic generic(Span at, std::string message) { return make(std::move(message), at); }

}  // namespace zoruze::js::diag
