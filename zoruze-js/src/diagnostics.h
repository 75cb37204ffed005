// Every message of the lexer and the parser, so the wording lives in one place.
#pragma once

#include <string>
#include <string_view>

#include "diagnostic.h"

namespace zoruze::js::diag {

// Every factory returns a new Diagnostic whose first label covers `at`. The caller owns the result
// and decides where to push it.
Diagnostic unexpected_token(Span at);
Diagnostic unexpected_end(Span at);
// Both want and found are put in backticks in the message, and want also forms the primary label's
// note.
Diagnostic expected(Span at, std::string_view want, std::string_view found);
Diagnostic invalid_character(Span at);
Diagnostic unterminated_string(Span at);
Diagnostic unterminated_template(Span at);
Diagnostic unterminated_regexp(Span at);
Diagnostic unterminated_comment(Span at);
Diagnostic invalid_regexp_flag(Span at);
// Has the same message as invalid_regexp_flag; the two differ only in the label note.
Diagnostic duplicate_regexp_flag(Span at);
Diagnostic invalid_escape(Span at);
Diagnostic invalid_unicode_escape(Span at);
Diagnostic invalid_number(Span at);
Diagnostic identifier_after_number(Span at);
Diagnostic numeric_separator(Span at);
Diagnostic legacy_octal_number(Span at);
Diagnostic legacy_octal_escape(Span at);
Diagnostic template_invalid_escape(Span at);
// Has the same message as unterminated_string, so the two cannot be told apart by message alone.
Diagnostic unterminated_jsx_string(Span at);
// The only factory that sets both a label note and a help footer.
Diagnostic too_much_nesting(Span at);

Diagnostic escaped_keyword(Span at);
// The word is copied into the message in backticks, so the view only has to live until the call
// returns; the same holds for every string_view parameter below.
Diagnostic reserved_word(Span at, std::string_view word);
Diagnostic strict_reserved_word(Span at, std::string_view word);
Diagnostic eval_arguments_binding(Span at, std::string_view word);
Diagnostic await_outside_async(Span at);
Diagnostic await_in_parameters(Span at);
Diagnostic yield_in_parameters(Span at);
Diagnostic yield_identifier(Span at);
Diagnostic await_identifier(Span at);
Diagnostic invalid_assignment_target(Span at);
Diagnostic invalid_rest(Span at);
Diagnostic rest_trailing_comma(Span at);
Diagnostic rest_initializer(Span at);
Diagnostic cover_initializer(Span at);
Diagnostic return_outside_function(Span at);
Diagnostic super_call_outside_constructor(Span at);
Diagnostic super_property_outside_method(Span at);
Diagnostic new_target_outside_function(Span at);
Diagnostic import_meta_outside_module(Span at);
Diagnostic module_syntax_in_script(Span at);
Diagnostic with_in_strict(Span at);
Diagnostic delete_identifier(Span at);
Diagnostic label_not_found(Span at, std::string_view label);
// previous becomes a second label after the primary one at `at`. duplicate_proto,
// duplicate_export, duplicate_constructor and jsx_closing_mismatch build their labels the same
// way.
Diagnostic duplicate_label(Span at, Span previous, std::string_view label);
Diagnostic break_outside_loop(Span at);
Diagnostic continue_outside_loop(Span at);
Diagnostic continue_to_non_loop(Span at, std::string_view label);
Diagnostic lexical_declaration_position(Span at);
Diagnostic function_declaration_position(Span at);
Diagnostic let_binding(Span at);
Diagnostic const_without_initializer(Span at);
// The flag only chooses between the for-of and for-in wording; nothing else changes.
Diagnostic for_in_of_initializer(Span at, bool of);
Diagnostic for_in_of_multiple(Span at, bool of);
Diagnostic for_of_let(Span at);
Diagnostic for_of_async(Span at);
Diagnostic for_await_outside_async(Span at);
Diagnostic duplicate_proto(Span at, Span previous);
Diagnostic duplicate_export(Span at, Span previous, std::string_view name);
Diagnostic duplicate_constructor(Span at, Span previous);
// name is given without the leading #; the factory prepends it inside the quotes.
Diagnostic duplicate_private_name(Span at, std::string_view name);
Diagnostic undeclared_private_name(Span at, std::string_view name);
Diagnostic constructor_special(Span at);
Diagnostic private_constructor(Span at);
Diagnostic static_prototype(Span at);
Diagnostic class_field_constructor(Span at);
Diagnostic getter_parameters(Span at);
Diagnostic setter_parameters(Span at);
Diagnostic arguments_in_class_field(Span at);
Diagnostic use_strict_non_simple(Span at);
Diagnostic duplicate_parameter(Span at, std::string_view name);
// why is appended unquoted after a colon.
Diagnostic regular_expression_invalid(Span at, std::string_view why);
Diagnostic optional_chain_template(Span at);
Diagnostic optional_chain_new(Span at);
Diagnostic exponent_unary(Span at);
Diagnostic mixed_coalesce(Span at);
Diagnostic private_delete(Span at);
Diagnostic line_break_before_arrow(Span at);
Diagnostic async_line_break(Span at);
Diagnostic invalid_update_target(Span at);
Diagnostic export_undefined_local(Span at, std::string_view name);
Diagnostic string_export_local(Span at);
Diagnostic lone_surrogate_name(Span at);
Diagnostic catch_parameter_initializer(Span at);
Diagnostic using_declaration_position(Span at);
Diagnostic using_pattern(Span at);
Diagnostic label_function(Span at);
Diagnostic jsx_closing_mismatch(Span at, Span opening, std::string_view want);
Diagnostic jsx_in_javascript(Span at);
Diagnostic jsx_gt_in_text(Span at);
Diagnostic type_syntax_in_javascript(Span at);
Diagnostic decorator_position(Span at);
Diagnostic html_comment_in_module(Span at);
Diagnostic file_too_large(Span at);
Diagnostic arrow_this_parameter(Span at);
Diagnostic unterminated_jsx(Span at);
Diagnostic empty_jsx_attribute(Span at);
Diagnostic duplicate_import_attribute(Span at);
Diagnostic destructuring_without_initializer(Span at);
Diagnostic newline_after_throw(Span at);
Diagnostic multiple_defaults(Span at);
Diagnostic empty_type_parameters(Span at);
Diagnostic numeric_enum_member(Span at);
// Taken by value and moved in, so a caller can hand over a temporary without another copy.
Diagnostic generic(Span at, std::string message);  // a message made elsewhere (the lexer's)

}  // namespace zoruze::js::diag
