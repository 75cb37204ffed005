/*
 * Renders a JavaScript/TypeScript syntax tree as a one-line, S-expression-like string. dump
 * creates a Dumper and calls its node method, which writes each node as "(Kind …)", or "_" for a
 * null pointer, and hands the inside of the parentheses to fields. fields switches on the node
 * kind and writes that kind's flags, words, quoted strings and children in a fixed order, calling
 * back into node for each child, so the tree is walked depth-first. Every helper puts one space
 * before its token, and both bracketed and dump strip the single extra space this leaves at the
 * start of their output. The only state is the growing out buffer.
 */
#include "ast_dump.h"

#include <cstdio>

namespace zoruze::js {

namespace {

// Recursive writer whose whole state is the out buffer; one instance serves one dump call, and its
// helpers only ever append except for the single-character erases in bracketed.
class Dumper {
 public:
  // Accumulated text; every token written into it starts with a space, so after a top-level node
  // call it begins with exactly one leading space that dump removes.
  std::string out;

  // Writes one node and, through fields, its whole subtree. A null pointer prints "_" so that
  // fixed slots such as a missing else branch or for-loop test still hold a place, keeping later
  // children in their positions.
  void node(const Node* n) {
    if (!n) {
      out += " _";
      return;
    }
    // Kind name first, then whatever fields adds (each item with its own leading space), then the
    // closing parenthesis with no space before it, e.g. " (Kind a b)".
    out += " (";
    out += node_kind_name(n->kind);
    fields(n);
    out += ')';
  }

 private:
  // Appends a bare token separated by one space; the token is copied unchanged, with no quoting or
  // escaping.
  void word(std::string_view w) {
    out += ' ';
    out += w;
  }
  // Writes the word only when the flag is set, so unset booleans leave no trace and the output
  // only lists flags that are on.
  void flag(bool on, std::string_view w) {
    if (on) word(w);
  }
  // Writes a double-quoted string. Only three characters are changed: a quote or backslash gets a
  // backslash in front, and a newline becomes the two characters backslash and n; everything else
  // is copied byte for byte. For example a"b prints as "a\"b".
  void text(std::string_view s) {
    out += " \"";
    for (char c : s) {
      if (c == '"' || c == '\\') out += '\\';
      // A newline never matches the test above, so it gets exactly one escape here; continue skips
      // appending the raw newline.
      if (c == '\n') {
        out += "\\n";
        continue;
      }
      out += c;
    }
    out += '"';
  }
  // Writes each element with node, so null entries in the list show up as "_" in their position.
  template <typename T>
  void list(const NodeList<T>& l) {
    for (const auto& n : l) node(n);
  }
  // Writes a list inside square brackets with no space after "[": since the first element brings
  // its own leading space, that one character is erased. Two elements give " [(A …) (B …)]"; an
  // empty list leaves nothing to erase and gives " []".
  template <typename T>
  void bracketed(const NodeList<T>& l) {
    out += " [";
    std::size_t before = out.size();
    list(l);
    // Only erases when list wrote something, which always starts with a space; with an empty list
    // this would otherwise remove nothing useful and could not run past the end.
    if (out.size() > before) out.erase(before, 1);
    out += ']';
  }
  // No modifier prints nothing; each of the other three prints its keyword.
  void access(Accessibility a) {
    switch (a) {
      case Accessibility::None: break;
      case Accessibility::Public: word("public"); break;
      case Accessibility::Private: word("private"); break;
      case Accessibility::Protected: word("protected"); break;
    }
  }
  // Maps the declaration kind to its keyword; the trailing "?" covers a value outside the listed
  // enumerators, since the switch has no default.
  static std::string_view var_kind(VariableKind k) {
    switch (k) {
      case VariableKind::Var: return "var";
      case VariableKind::Let: return "let";
      case VariableKind::Const: return "const";
      case VariableKind::Using: return "using";
      case VariableKind::AwaitUsing: return "await-using";
    }
    return "?";
  }
  // Same pattern for method kinds, with "?" for any value not listed.
  static std::string_view method_kind(MethodKind k) {
    switch (k) {
      case MethodKind::Constructor: return "constructor";
      case MethodKind::Method: return "method";
      case MethodKind::Get: return "get";
      case MethodKind::Set: return "set";
    }
    return "?";
  }
  // Keyword type names; "?" is returned only for a value outside the listed enumerators.
  static std::string_view keyword(TSKeyword k) {
    switch (k) {
      case TSKeyword::Any: return "any";
      case TSKeyword::Unknown: return "unknown";
      case TSKeyword::Number: return "number";
      case TSKeyword::String: return "string";
      case TSKeyword::Boolean: return "boolean";
      case TSKeyword::BigInt: return "bigint";
      case TSKeyword::Symbol: return "symbol";
      case TSKeyword::Object: return "object";
      case TSKeyword::Never: return "never";
      case TSKeyword::Void: return "void";
      case TSKeyword::Undefined: return "undefined";
      case TSKeyword::Null: return "null";
      case TSKeyword::Intrinsic: return "intrinsic";
    }
    return "?";
  }
  // Prefix used in front of a mapped-type modifier word. None and True both give an empty prefix,
  // but fields skips None entirely, so True prints the bare word ("readonly" or "?"), Plus prints
  // "+readonly" or "+?", and Minus prints "-readonly" or "-?".
  static std::string_view mapped(TSMappedModifier m) {
    switch (m) {
      case TSMappedModifier::None: return "";
      case TSMappedModifier::True: return "";
      case TSMappedModifier::Plus: return "+";
      case TSMappedModifier::Minus: return "-";
    }
    return "";
  }
  // Writes " :" followed by the type node. Unlike node, a null type writes nothing at all, so
  // absent annotations leave no "_" marker.
  void type_of(const Node* t) {
    if (t) {
      out += " :";
      node(t);
    }
  }

  // Writes everything inside a node's parentheses. For each kind, flags come first, then words,
  // then children; this order is the output format, and changing it changes every dump that
  // includes that kind. Children passed straight to node keep a "_" placeholder when null, while
  // those behind an if are left out entirely when absent. A kind with no case here adds nothing
  // after its name.
  void fields(const Node* n) {
    switch (n->kind) {
      case NodeKind::Program: {
        auto* p = as<Program>(n);
        flag(p->is_module, "module");
        list(p->body);
        return;
      }
      case NodeKind::Directive:
        text(as<Directive>(n)->directive);
        return;
      case NodeKind::ImportDeclaration: {
        auto* d = as<ImportDeclaration>(n);
        // The "type" flag appears only for type-only imports; other import kinds print no marker.
        flag(d->import_kind == ImportExportKind::Type, "type");
        list(d->specifiers);
        node(d->source);
        // The attributes list is bracketed only when the source had an attributes clause, so an
        // empty clause prints " []" while a missing one prints nothing.
        if (d->has_attributes_clause) bracketed(d->attributes);
        return;
      }
      case NodeKind::ImportSpecifier: {
        auto* s = as<ImportSpecifier>(n);
        flag(s->import_kind == ImportExportKind::Type, "type");
        node(s->imported);
        node(s->local);
        return;
      }
      case NodeKind::ImportDefaultSpecifier:
        node(as<ImportDefaultSpecifier>(n)->local);
        return;
      case NodeKind::ImportNamespaceSpecifier:
        node(as<ImportNamespaceSpecifier>(n)->local);
        return;
      case NodeKind::ImportAttribute:
        node(as<ImportAttribute>(n)->key);
        node(as<ImportAttribute>(n)->value);
        return;
      case NodeKind::ExportNamedDeclaration: {
        auto* d = as<ExportNamedDeclaration>(n);
        flag(d->export_kind == ImportExportKind::Type, "type");
        // A named export prints either its declaration or its bracketed specifier list, never
        // both; the source is only written when present.
        if (d->declaration) node(d->declaration);
        else bracketed(d->specifiers);
        if (d->source) node(d->source);
        if (d->has_attributes_clause) bracketed(d->attributes);
        return;
      }
      case NodeKind::ExportDefaultDeclaration:
        node(as<ExportDefaultDeclaration>(n)->declaration);
        return;
      case NodeKind::ExportAllDeclaration: {
        auto* d = as<ExportAllDeclaration>(n);
        flag(d->export_kind == ImportExportKind::Type, "type");
        node(d->exported);
        node(d->source);
        if (d->has_attributes_clause) bracketed(d->attributes);
        return;
      }
      case NodeKind::ExportSpecifier: {
        auto* s = as<ExportSpecifier>(n);
        flag(s->export_kind == ImportExportKind::Type, "type");
        node(s->local);
        node(s->exported);
        return;
      }
      case NodeKind::ExpressionStatement:
        node(as<ExpressionStatement>(n)->expression);
        return;
      case NodeKind::BlockStatement:
        list(as<BlockStatement>(n)->body);
        return;
      // These kinds carry no data, so only their kind name appears, e.g. " (EmptyStatement)" if
      // that is the name node_kind_name gives.
      case NodeKind::EmptyStatement:
      case NodeKind::DebuggerStatement:
      case NodeKind::ThisExpression:
      case NodeKind::Super:
      case NodeKind::NullLiteral:
      case NodeKind::JSXEmptyExpression:
      case NodeKind::TSThisType:
        return;
      case NodeKind::WithStatement:
        node(as<WithStatement>(n)->object);
        node(as<WithStatement>(n)->body);
        return;
      case NodeKind::ReturnStatement:
        // A bare return leaves no placeholder because of this guard.
        if (as<ReturnStatement>(n)->argument) node(as<ReturnStatement>(n)->argument);
        return;
      case NodeKind::LabeledStatement:
        // The label is dereferenced without a check, so a labeled statement must always carry a
        // label; only its name text is printed, not a nested identifier node.
        word(as<LabeledStatement>(n)->label->name);
        node(as<LabeledStatement>(n)->body);
        return;
      case NodeKind::BreakStatement:
        // Break and continue print the label name only when there is one.
        if (as<BreakStatement>(n)->label) word(as<BreakStatement>(n)->label->name);
        return;
      case NodeKind::ContinueStatement:
        if (as<ContinueStatement>(n)->label) word(as<ContinueStatement>(n)->label->name);
        return;
      case NodeKind::IfStatement:
        node(as<IfStatement>(n)->test);
        node(as<IfStatement>(n)->consequent);
        // A missing else branch prints "_" so if-statements always show three slots.
        node(as<IfStatement>(n)->alternate);
        return;
      case NodeKind::SwitchStatement:
        node(as<SwitchStatement>(n)->discriminant);
        list(as<SwitchStatement>(n)->cases);
        return;
      case NodeKind::SwitchCase:
        // A null test prints "_", so every case shows its test slot before the consequent
        // statements.
        node(as<SwitchCase>(n)->test);
        list(as<SwitchCase>(n)->consequent);
        return;
      case NodeKind::ThrowStatement:
        node(as<ThrowStatement>(n)->argument);
        return;
      case NodeKind::TryStatement:
        node(as<TryStatement>(n)->block);
        node(as<TryStatement>(n)->handler);
        // Handler and finalizer may be null and then print "_", keeping three slots.
        node(as<TryStatement>(n)->finalizer);
        return;
      case NodeKind::CatchClause:
        node(as<CatchClause>(n)->param);
        node(as<CatchClause>(n)->body);
        return;
      case NodeKind::WhileStatement:
        node(as<WhileStatement>(n)->test);
        node(as<WhileStatement>(n)->body);
        return;
      case NodeKind::DoWhileStatement:
        // Body is written before test, the same order the two parts appear in a do-while loop.
        node(as<DoWhileStatement>(n)->body);
        node(as<DoWhileStatement>(n)->test);
        return;
      case NodeKind::ForStatement:
        // All four parts print, with "_" for any missing header piece, so "for(;;)" shows three
        // placeholders before the body.
        node(as<ForStatement>(n)->init);
        node(as<ForStatement>(n)->test);
        node(as<ForStatement>(n)->update);
        node(as<ForStatement>(n)->body);
        return;
      case NodeKind::ForInStatement:
        node(as<ForInStatement>(n)->left);
        node(as<ForInStatement>(n)->right);
        node(as<ForInStatement>(n)->body);
        return;
      case NodeKind::ForOfStatement:
        flag(as<ForOfStatement>(n)->await, "await");
        node(as<ForOfStatement>(n)->left);
        node(as<ForOfStatement>(n)->right);
        node(as<ForOfStatement>(n)->body);
        return;
      case NodeKind::VariableDeclaration: {
        auto* d = as<VariableDeclaration>(n);
        flag(d->declare, "declare");
        // The keyword word follows the declare flag, e.g. " declare const" followed by the
        // declarators.
        word(var_kind(d->kind_of));
        list(d->declarations);
        return;
      }
      case NodeKind::VariableDeclarator: {
        auto* d = as<VariableDeclarator>(n);
        flag(d->definite, "definite");
        node(d->id);
        // A declarator without an initializer prints just its id, with no placeholder.
        if (d->init) node(d->init);
        return;
      }
      case NodeKind::Function: {
        auto* f = as<Function>(n);
        // A declare-only function (no body) is marked with "declare-fn" in addition to any declare
        // flag.
        flag(f->type == FunctionType::TSDeclareFunction, "declare-fn");
        flag(f->declare, "declare");
        flag(f->async, "async");
        flag(f->generator, "generator");
        node(f->id);
        if (f->type_parameters) node(f->type_parameters);
        if (f->this_type) {
          // The this-parameter type follows " this:", and node adds its own space, giving " this:
          // (…)".
          out += " this:";
          node(f->this_type);
        }
        // Parameters are always bracketed, so a function with none shows " []", and the return
        // type and body follow only when present.
        bracketed(f->params);
        type_of(f->return_type);
        if (f->body) node(f->body);
        return;
      }
      case NodeKind::FormalParameter: {
        auto* p = as<FormalParameter>(n);
        // Decorators are written before the modifier words.
        list(p->decorators);
        access(p->accessibility);
        flag(p->readonly, "readonly");
        flag(p->override, "override");
        node(p->pattern);
        return;
      }
      case NodeKind::ArrowFunctionExpression: {
        auto* f = as<ArrowFunctionExpression>(n);
        flag(f->async, "async");
        // "expr" marks an arrow whose body is an expression rather than a block.
        flag(f->expression, "expr");
        if (f->type_parameters) node(f->type_parameters);
        bracketed(f->params);
        type_of(f->return_type);
        node(f->body);
        return;
      }
      case NodeKind::Class: {
        auto* c = as<Class>(n);
        // Only expression classes get a marker; other class types print none.
        flag(c->type == ClassType::Expression, "expr");
        flag(c->declare, "declare");
        flag(c->abstract, "abstract");
        list(c->decorators);
        node(c->id);
        if (c->type_parameters) node(c->type_parameters);
        if (c->super_class) {
          out += " extends";
          node(c->super_class);
          // Type arguments for the superclass are only looked at when a superclass exists.
          if (c->super_type_arguments) node(c->super_type_arguments);
        }
        // The implements keyword is printed only for a non-empty list, so a class without one
        // shows no dangling word.
        if (!c->implements.empty()) {
          out += " implements";
          list(c->implements);
        }
        bracketed(c->body);
        return;
      }
      case NodeKind::MethodDefinition: {
        auto* m = as<MethodDefinition>(n);
        list(m->decorators);
        // Method kind is always printed here, unlike TSMethodSignature, which omits the
        // plain-method case.
        word(method_kind(m->kind_of));
        flag(m->is_static, "static");
        access(m->accessibility);
        flag(m->abstract, "abstract");
        flag(m->override, "override");
        flag(m->optional, "optional");
        flag(m->computed, "computed");
        node(m->key);
        node(m->value);
        return;
      }
      case NodeKind::PropertyDefinition: {
        auto* p = as<PropertyDefinition>(n);
        list(p->decorators);
        flag(p->is_static, "static");
        access(p->accessibility);
        flag(p->declare, "declare");
        flag(p->abstract, "abstract");
        flag(p->override, "override");
        flag(p->readonly, "readonly");
        flag(p->accessor, "accessor");
        flag(p->optional, "optional");
        flag(p->definite, "definite");
        flag(p->computed, "computed");
        node(p->key);
        // The type annotation prints as " : (…)" before the optional initializer value.
        type_of(p->type_annotation);
        if (p->value) node(p->value);
        return;
      }
      case NodeKind::StaticBlock:
        list(as<StaticBlock>(n)->body);
        return;
      case NodeKind::Decorator:
        node(as<Decorator>(n)->expression);
        return;
      case NodeKind::IdentifierReference:
        word(as<IdentifierReference>(n)->name);
        return;
      case NodeKind::BindingIdentifier: {
        auto* b = as<BindingIdentifier>(n);
        word(b->name);
        flag(b->optional, "optional");
        type_of(b->type_annotation);
        return;
      }
      case NodeKind::IdentifierName:
        word(as<IdentifierName>(n)->name);
        return;
      case NodeKind::PrivateIdentifier:
        // Written with no space between "#" and the name, e.g. " #x".
        out += " #";
        out += as<PrivateIdentifier>(n)->name;
        return;
      case NodeKind::BooleanLiteral:
        word(as<BooleanLiteral>(n)->value ? "true" : "false");
        return;
      case NodeKind::NumericLiteral: {
        auto* l = as<NumericLiteral>(n);
        // Raw source text is written first. The value is then formatted with 17 significant digits
        // and appended after "=" with no space when the text differs. "1" formats to "1" and gets
        // no suffix; "0x10" becomes " 0x10=16"; "0.1" formats to "0.10000000000000001" and so gets
        // that suffix.
        word(l->raw);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", l->value);
        if (std::string_view(buf) != l->raw) {
          out += '=';
          out += buf;
        }
        return;
      }
      case NodeKind::BigIntLiteral:
        word(as<BigIntLiteral>(n)->raw);
        return;
      case NodeKind::StringLiteral:
        text(as<StringLiteral>(n)->value);
        return;
      case NodeKind::RegExpLiteral:
        // Pattern and flags are copied raw without quoting or escaping, e.g. " /ab+/gi".
        out += " /";
        out += as<RegExpLiteral>(n)->pattern;
        out += '/';
        out += as<RegExpLiteral>(n)->flags;
        return;
      case NodeKind::TemplateLiteral: {
        auto* t = as<TemplateLiteral>(n);
        // Quasis and expressions are interleaved; the bounds check lets the final quasi, which has
        // no matching expression, print on its own. For `a${x}b` with 2 quasis and 1 expression
        // the order is quasi0, expr0, quasi1.
        for (std::uint32_t i = 0; i < t->quasis.size; ++i) {
          node(t->quasis[i]);
          if (i < t->expressions.size) node(t->expressions[i]);
        }
        return;
      }
      case NodeKind::TemplateElement: {
        auto* e = as<TemplateElement>(n);
        // Raw text always prints. Without a cooked value "no-cooked" follows; otherwise cooked is
        // printed only when it differs from raw, so for plain text the string appears once.
        text(e->raw);
        if (!e->has_cooked) word("no-cooked");
        else if (e->cooked != e->raw) text(e->cooked);
        return;
      }
      case NodeKind::ArrayExpression:
        list(as<ArrayExpression>(n)->elements);
        return;
      case NodeKind::ObjectExpression:
        list(as<ObjectExpression>(n)->properties);
        return;
      case NodeKind::Property: {
        auto* p = as<Property>(n);
        // Get and set properties print their kind word; any other property kind prints none.
        if (p->kind_of == PropertyKind::Get) word("get");
        if (p->kind_of == PropertyKind::Set) word("set");
        flag(p->method, "method");
        flag(p->shorthand, "shorthand");
        flag(p->computed, "computed");
        node(p->key);
        node(p->value);
        return;
      }
      case NodeKind::SpreadElement:
        node(as<SpreadElement>(n)->argument);
        return;
      case NodeKind::UnaryExpression:
        word(to_string(as<UnaryExpression>(n)->op));
        node(as<UnaryExpression>(n)->argument);
        return;
      case NodeKind::UpdateExpression: {
        auto* u = as<UpdateExpression>(n);
        // Prefix or postfix comes before the operator, so ++x and x++ print differently.
        word(u->prefix ? "prefix" : "postfix");
        word(to_string(u->op));
        node(u->argument);
        return;
      }
      case NodeKind::BinaryExpression:
        word(to_string(as<BinaryExpression>(n)->op));
        node(as<BinaryExpression>(n)->left);
        node(as<BinaryExpression>(n)->right);
        return;
      case NodeKind::LogicalExpression:
        word(to_string(as<LogicalExpression>(n)->op));
        node(as<LogicalExpression>(n)->left);
        node(as<LogicalExpression>(n)->right);
        return;
      case NodeKind::AssignmentExpression:
        word(to_string(as<AssignmentExpression>(n)->op));
        node(as<AssignmentExpression>(n)->left);
        node(as<AssignmentExpression>(n)->right);
        return;
      case NodeKind::ConditionalExpression:
        node(as<ConditionalExpression>(n)->test);
        node(as<ConditionalExpression>(n)->consequent);
        node(as<ConditionalExpression>(n)->alternate);
        return;
      case NodeKind::CallExpression: {
        auto* c = as<CallExpression>(n);
        flag(c->optional, "optional");
        flag(c->pure, "pure");
        node(c->callee);
        if (c->type_arguments) node(c->type_arguments);
        bracketed(c->arguments);
        return;
      }
      case NodeKind::NewExpression: {
        auto* c = as<NewExpression>(n);
        flag(c->pure, "pure");
        node(c->callee);
        if (c->type_arguments) node(c->type_arguments);
        // Without has_arguments no bracket appears, so a new-expression with an empty argument
        // list (" []") stays distinct from one with no argument list at all.
        if (c->has_arguments) bracketed(c->arguments);
        return;
      }
      case NodeKind::StaticMemberExpression:
        flag(as<StaticMemberExpression>(n)->optional, "optional");
        node(as<StaticMemberExpression>(n)->object);
        node(as<StaticMemberExpression>(n)->property);
        return;
      case NodeKind::ComputedMemberExpression:
        flag(as<ComputedMemberExpression>(n)->optional, "optional");
        node(as<ComputedMemberExpression>(n)->object);
        node(as<ComputedMemberExpression>(n)->expression);
        return;
      case NodeKind::PrivateFieldExpression:
        flag(as<PrivateFieldExpression>(n)->optional, "optional");
        node(as<PrivateFieldExpression>(n)->object);
        node(as<PrivateFieldExpression>(n)->field);
        return;
      case NodeKind::PrivateInExpression:
        node(as<PrivateInExpression>(n)->left);
        node(as<PrivateInExpression>(n)->right);
        return;
      case NodeKind::ChainExpression:
        node(as<ChainExpression>(n)->expression);
        return;
      case NodeKind::SequenceExpression:
        list(as<SequenceExpression>(n)->expressions);
        return;
      case NodeKind::TaggedTemplateExpression:
        node(as<TaggedTemplateExpression>(n)->tag);
        if (as<TaggedTemplateExpression>(n)->type_arguments) node(as<TaggedTemplateExpression>(n)->type_arguments);
        node(as<TaggedTemplateExpression>(n)->quasi);
        return;
      case NodeKind::YieldExpression:
        flag(as<YieldExpression>(n)->delegate, "delegate");
        if (as<YieldExpression>(n)->argument) node(as<YieldExpression>(n)->argument);
        return;
      case NodeKind::AwaitExpression:
        node(as<AwaitExpression>(n)->argument);
        return;
      case NodeKind::MetaProperty:
        // Both names are joined with a dot into one word, such as " new.target"; both meta and
        // property must be non-null.
        word(std::string(as<MetaProperty>(n)->meta->name) + "." +
             std::string(as<MetaProperty>(n)->property->name));
        return;
      case NodeKind::ImportExpression:
        node(as<ImportExpression>(n)->source);
        if (as<ImportExpression>(n)->options) node(as<ImportExpression>(n)->options);
        return;
      case NodeKind::ArrayPattern:
        flag(as<ArrayPattern>(n)->optional, "optional");
        list(as<ArrayPattern>(n)->elements);
        type_of(as<ArrayPattern>(n)->type_annotation);
        return;
      case NodeKind::ObjectPattern:
        flag(as<ObjectPattern>(n)->optional, "optional");
        list(as<ObjectPattern>(n)->properties);
        type_of(as<ObjectPattern>(n)->type_annotation);
        return;
      case NodeKind::AssignmentPattern:
        node(as<AssignmentPattern>(n)->left);
        node(as<AssignmentPattern>(n)->right);
        return;
      case NodeKind::RestElement:
        node(as<RestElement>(n)->argument);
        type_of(as<RestElement>(n)->type_annotation);
        return;
      case NodeKind::JSXElement:
        node(as<JSXElement>(n)->opening);
        list(as<JSXElement>(n)->children);
        // The closing element is written only when present, so a self-closing element ends after
        // its children.
        if (as<JSXElement>(n)->closing) node(as<JSXElement>(n)->closing);
        return;
      case NodeKind::JSXOpeningElement: {
        auto* o = as<JSXOpeningElement>(n);
        flag(o->self_closing, "selfclosing");
        node(o->name);
        if (o->type_arguments) node(o->type_arguments);
        list(o->attributes);
        return;
      }
      case NodeKind::JSXClosingElement:
        node(as<JSXClosingElement>(n)->name);
        return;
      case NodeKind::JSXFragment:
        list(as<JSXFragment>(n)->children);
        return;
      case NodeKind::JSXAttribute:
        node(as<JSXAttribute>(n)->name);
        if (as<JSXAttribute>(n)->value) node(as<JSXAttribute>(n)->value);
        return;
      case NodeKind::JSXSpreadAttribute:
        node(as<JSXSpreadAttribute>(n)->argument);
        return;
      case NodeKind::JSXIdentifier:
        word(as<JSXIdentifier>(n)->name);
        return;
      case NodeKind::JSXNamespacedName:
        node(as<JSXNamespacedName>(n)->ns);
        node(as<JSXNamespacedName>(n)->name);
        return;
      case NodeKind::JSXMemberExpression:
        node(as<JSXMemberExpression>(n)->object);
        node(as<JSXMemberExpression>(n)->property);
        return;
      case NodeKind::JSXExpressionContainer:
        node(as<JSXExpressionContainer>(n)->expression);
        return;
      case NodeKind::JSXText:
        text(as<JSXText>(n)->value);
        return;
      case NodeKind::JSXSpreadChild:
        node(as<JSXSpreadChild>(n)->expression);
        return;
      case NodeKind::TSAsExpression:
        node(as<TSAsExpression>(n)->expression);
        node(as<TSAsExpression>(n)->type);
        return;
      case NodeKind::TSSatisfiesExpression:
        node(as<TSSatisfiesExpression>(n)->expression);
        node(as<TSSatisfiesExpression>(n)->type);
        return;
      case NodeKind::TSTypeAssertion:
        // The type comes before the expression, matching the order of the angle-bracket assertion
        // form.
        node(as<TSTypeAssertion>(n)->type);
        node(as<TSTypeAssertion>(n)->expression);
        return;
      case NodeKind::TSNonNullExpression:
        node(as<TSNonNullExpression>(n)->expression);
        return;
      case NodeKind::TSInstantiationExpression:
        node(as<TSInstantiationExpression>(n)->expression);
        node(as<TSInstantiationExpression>(n)->type_arguments);
        return;
      case NodeKind::TSInterfaceDeclaration: {
        auto* d = as<TSInterfaceDeclaration>(n);
        flag(d->declare, "declare");
        node(d->id);
        if (d->type_parameters) node(d->type_parameters);
        // As with classes, " extends" appears only when the list is non-empty.
        if (!d->extends.empty()) {
          out += " extends";
          list(d->extends);
        }
        bracketed(d->body);
        return;
      }
      case NodeKind::TSInterfaceHeritage:
        node(as<TSInterfaceHeritage>(n)->expression);
        if (as<TSInterfaceHeritage>(n)->type_arguments) node(as<TSInterfaceHeritage>(n)->type_arguments);
        return;
      case NodeKind::TSClassImplements:
        node(as<TSClassImplements>(n)->expression);
        if (as<TSClassImplements>(n)->type_arguments) node(as<TSClassImplements>(n)->type_arguments);
        return;
      case NodeKind::TSTypeAliasDeclaration: {
        auto* d = as<TSTypeAliasDeclaration>(n);
        flag(d->declare, "declare");
        node(d->id);
        if (d->type_parameters) node(d->type_parameters);
        node(d->type);
        return;
      }
      case NodeKind::TSEnumDeclaration: {
        auto* d = as<TSEnumDeclaration>(n);
        flag(d->declare, "declare");
        flag(d->is_const, "const");
        node(d->id);
        list(d->members);
        return;
      }
      case NodeKind::TSEnumMember:
        node(as<TSEnumMember>(n)->id);
        if (as<TSEnumMember>(n)->initializer) node(as<TSEnumMember>(n)->initializer);
        return;
      case NodeKind::TSModuleDeclaration: {
        auto* d = as<TSModuleDeclaration>(n);
        flag(d->declare, "declare");
        // Any kind other than Namespace or Module prints "global".
        word(d->kind_of == ModuleDeclarationKind::Namespace ? "namespace"
             : d->kind_of == ModuleDeclarationKind::Module ? "module"
                                                           : "global");
        node(d->id);
        node(d->body);
        return;
      }
      case NodeKind::TSModuleBlock:
        list(as<TSModuleBlock>(n)->body);
        return;
      case NodeKind::TSImportEqualsDeclaration: {
        auto* d = as<TSImportEqualsDeclaration>(n);
        flag(d->is_export, "export");
        flag(d->import_kind == ImportExportKind::Type, "type");
        node(d->id);
        node(d->module_reference);
        return;
      }
      case NodeKind::TSExternalModuleReference:
        node(as<TSExternalModuleReference>(n)->expression);
        return;
      case NodeKind::TSExportAssignment:
        node(as<TSExportAssignment>(n)->expression);
        return;
      case NodeKind::TSNamespaceExportDeclaration:
        node(as<TSNamespaceExportDeclaration>(n)->id);
        return;
      case NodeKind::TSIndexSignature: {
        auto* s = as<TSIndexSignature>(n);
        flag(s->is_static, "static");
        flag(s->readonly, "readonly");
        list(s->parameters);
        type_of(s->type_annotation);
        return;
      }
      case NodeKind::TSKeywordType:
        word(keyword(as<TSKeywordType>(n)->keyword));
        return;
      case NodeKind::TSTypeReference:
        node(as<TSTypeReference>(n)->type_name);
        if (as<TSTypeReference>(n)->type_arguments) node(as<TSTypeReference>(n)->type_arguments);
        return;
      case NodeKind::TSQualifiedName:
        node(as<TSQualifiedName>(n)->left);
        node(as<TSQualifiedName>(n)->right);
        return;
      case NodeKind::TSUnionType:
        list(as<TSUnionType>(n)->types);
        return;
      case NodeKind::TSIntersectionType:
        list(as<TSIntersectionType>(n)->types);
        return;
      case NodeKind::TSArrayType:
        node(as<TSArrayType>(n)->element_type);
        return;
      case NodeKind::TSTupleType:
        list(as<TSTupleType>(n)->element_types);
        return;
      case NodeKind::TSNamedTupleMember:
        flag(as<TSNamedTupleMember>(n)->optional, "optional");
        node(as<TSNamedTupleMember>(n)->label);
        node(as<TSNamedTupleMember>(n)->element_type);
        return;
      case NodeKind::TSOptionalType:
        node(as<TSOptionalType>(n)->type);
        return;
      case NodeKind::TSRestType:
        node(as<TSRestType>(n)->type);
        return;
      case NodeKind::TSFunctionType: {
        auto* f = as<TSFunctionType>(n);
        if (f->type_parameters) node(f->type_parameters);
        bracketed(f->params);
        node(f->return_type);
        return;
      }
      case NodeKind::TSConstructorType: {
        auto* f = as<TSConstructorType>(n);
        flag(f->abstract, "abstract");
        if (f->type_parameters) node(f->type_parameters);
        bracketed(f->params);
        node(f->return_type);
        return;
      }
      case NodeKind::TSTypeLiteral:
        list(as<TSTypeLiteral>(n)->members);
        return;
      case NodeKind::TSPropertySignature: {
        auto* p = as<TSPropertySignature>(n);
        flag(p->readonly, "readonly");
        flag(p->optional, "optional");
        flag(p->computed, "computed");
        node(p->key);
        type_of(p->type_annotation);
        return;
      }
      case NodeKind::TSMethodSignature: {
        auto* m = as<TSMethodSignature>(n);
        // Plain methods print no kind word; only constructor, get and set (or the "?" fallback)
        // are shown.
        if (m->kind_of != MethodKind::Method) word(method_kind(m->kind_of));
        flag(m->optional, "optional");
        flag(m->computed, "computed");
        node(m->key);
        if (m->type_parameters) node(m->type_parameters);
        bracketed(m->params);
        type_of(m->return_type);
        return;
      }
      case NodeKind::TSCallSignatureDeclaration: {
        auto* m = as<TSCallSignatureDeclaration>(n);
        if (m->type_parameters) node(m->type_parameters);
        bracketed(m->params);
        type_of(m->return_type);
        return;
      }
      case NodeKind::TSConstructSignatureDeclaration: {
        auto* m = as<TSConstructSignatureDeclaration>(n);
        if (m->type_parameters) node(m->type_parameters);
        bracketed(m->params);
        type_of(m->return_type);
        return;
      }
      case NodeKind::TSTypeOperator: {
        auto* o = as<TSTypeOperator>(n);
        // Any operator other than Keyof or Unique prints "readonly".
        word(o->op == TSTypeOperatorKind::Keyof ? "keyof"
             : o->op == TSTypeOperatorKind::Unique ? "unique"
                                                   : "readonly");
        node(o->type);
        return;
      }
      case NodeKind::TSIndexedAccessType:
        node(as<TSIndexedAccessType>(n)->object_type);
        node(as<TSIndexedAccessType>(n)->index_type);
        return;
      case NodeKind::TSConditionalType:
        node(as<TSConditionalType>(n)->check_type);
        node(as<TSConditionalType>(n)->extends_type);
        node(as<TSConditionalType>(n)->true_type);
        node(as<TSConditionalType>(n)->false_type);
        return;
      case NodeKind::TSInferType:
        node(as<TSInferType>(n)->type_parameter);
        return;
      case NodeKind::TSMappedType: {
        auto* m = as<TSMappedType>(n);
        // A modifier set to None prints nothing; otherwise the prefix from mapped is joined with
        // no space, e.g. "-readonly" or "+?".
        if (m->readonly != TSMappedModifier::None) word(std::string(mapped(m->readonly)) + "readonly");
        if (m->optional != TSMappedModifier::None) word(std::string(mapped(m->optional)) + "?");
        node(m->type_parameter);
        if (m->name_type) {
          // An "as" clause is shown as " as" then the name type, before the value type.
          out += " as";
          node(m->name_type);
        }
        node(m->type_annotation);
        return;
      }
      case NodeKind::TSLiteralType:
        node(as<TSLiteralType>(n)->literal);
        return;
      case NodeKind::TSTemplateLiteralType: {
        auto* t = as<TSTemplateLiteralType>(n);
        // Same interleaving as TemplateLiteral, using types in place of expressions.
        for (std::uint32_t i = 0; i < t->quasis.size; ++i) {
          node(t->quasis[i]);
          if (i < t->types.size) node(t->types[i]);
        }
        return;
      }
      case NodeKind::TSImportType: {
        auto* t = as<TSImportType>(n);
        node(t->argument);
        if (t->options) node(t->options);
        if (t->qualifier) node(t->qualifier);
        if (t->type_arguments) node(t->type_arguments);
        return;
      }
      case NodeKind::TSTypeQuery:
        node(as<TSTypeQuery>(n)->expr_name);
        if (as<TSTypeQuery>(n)->type_arguments) node(as<TSTypeQuery>(n)->type_arguments);
        return;
      case NodeKind::TSTypePredicate: {
        auto* p = as<TSTypePredicate>(n);
        flag(p->asserts, "asserts");
        node(p->parameter_name);
        if (p->type_annotation) node(p->type_annotation);
        return;
      }
      case NodeKind::TSTypeParameterDeclaration:
        list(as<TSTypeParameterDeclaration>(n)->params);
        return;
      case NodeKind::TSTypeParameter: {
        auto* p = as<TSTypeParameter>(n);
        flag(p->is_const, "const");
        flag(p->in, "in");
        flag(p->out, "out");
        // A type parameter with no name node prints "?" instead of crashing on the dereference.
        word(p->name ? p->name->name : "?");
        if (p->constraint) {
          out += " extends";
          node(p->constraint);
        }
        if (p->default_type) {
          // A default type prints as " =" followed by the node, after any constraint.
          out += " =";
          node(p->default_type);
        }
        return;
      }
      case NodeKind::TSTypeParameterInstantiation:
        list(as<TSTypeParameterInstantiation>(n)->params);
        return;
    }
  }
};

}  // namespace

// Entry point: dumps the tree rooted at node and drops the single leading space that the outermost
// token always has. A null root gives "_".
std::string dump(const Node* node) {
  Dumper d;
  d.node(node);
  // node always appends at least one token, so out is never empty here; the check only guards the
  // erase.
  if (!d.out.empty()) d.out.erase(0, 1);
  return d.out;
}

}  // namespace zoruze::js
