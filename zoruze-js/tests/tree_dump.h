// A text form of a JavaScript syntax tree for comparing two trees: node kinds, names, values,
// operators and flags, nested with parentheses; spans and raw texts of strings and numbers
// left out (numbers by value, strings by decoded value). Written apart from the printer, so
// a printer fault cannot hide in both.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "ast.h"

namespace zoruze::js::testing {

// Appends a parenthesized, kind-first text for a tree to out, walking the children in a fixed
// order for each kind; two trees are judged equal when their strings match. An instance
// accumulates, so dumping a second node appends to the text of the first.
class TreeDump {
 public:
  // The accumulated dump; dump_tree moves it out, and nothing here clears it between calls.
  std::string out;

  // A missing child still writes _ in its slot, so an if with and without an else, or a for with
  // and without a test, dump differently. A present node prints as an open parenthesis, its kind,
  // its fields and a closing parenthesis.
  void node(const Node* n) {
    if (!n) {
      out += " _";
      return;
    }
    // The kind name is written before the fields, so nodes whose fields match but whose kinds
    // differ still dump differently.
    out += " (";
    out += node_kind_name(n->kind);
    fields(n);
    out += ')';
  }

 private:
  // Brackets mark where the list starts and ends, so an empty list gives [ ], which is distinct
  // from a missing node (_), and children cannot shift between adjacent lists without changing the
  // text.
  template <typename T>
  void list(const NodeList<T>& items) {
    out += " [";
    for (const auto& i : items) node(i);
    out += " ]";
  }
  // A quote mark or backslash inside the text gets a backslash in front, so a name that holds a
  // quote cannot end the quoted text early and pass for two separate values.
  void text(std::string_view s) {
    out += " \"";
    for (char c : s) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  // Writes a flag only when it is set, so an absent flag means false and an off flag adds nothing
  // to the dump.
  void flag(std::string_view name, bool on) {
    if (!on) return;
    out += ' ';
    out += name;
  }
  // Used for enum fields cast to int, so the dump records the enumerator's numeric value rather
  // than its name; both sides of a comparison use the same enum, so equal kinds give equal
  // numbers.
  void num(long long v) { out += ' ' + std::to_string(v); }

  // One case per JavaScript node kind, each writing flags and children in a fixed order. That
  // order is part of the format: changing it alters every dump, but not whether two dumps made by
  // the same code are equal.
  void fields(const Node* n) {
    switch (n->kind) {
      case NodeKind::Program: {
        // The module flag makes a module and a script with the same body dump differently.
        auto* p = as<Program>(n);
        flag("module", p->is_module);
        list(p->body);
        return;
      }
      case NodeKind::Directive: text(as<Directive>(n)->directive); return;
      case NodeKind::ImportAttribute: {
        auto* a = as<ImportAttribute>(n);
        node(a->key);
        node(a->value);
        return;
      }
      case NodeKind::ImportDeclaration: {
        auto* d = as<ImportDeclaration>(n);
        list(d->specifiers);
        node(d->source);
        list(d->attributes);
        // with records the attributes clause itself, so an empty with {} differs from no clause at
        // all, even though both have an empty attribute list.
        flag("with", d->has_attributes_clause);
        flag("type", d->import_kind == ImportExportKind::Type);
        return;
      }
      case NodeKind::ImportSpecifier: {
        auto* s = as<ImportSpecifier>(n);
        node(s->imported);
        node(s->local);
        return;
      }
      case NodeKind::ImportDefaultSpecifier: node(as<ImportDefaultSpecifier>(n)->local); return;
      case NodeKind::ImportNamespaceSpecifier: node(as<ImportNamespaceSpecifier>(n)->local); return;
      case NodeKind::ExportSpecifier: {
        auto* s = as<ExportSpecifier>(n);
        node(s->local);
        node(s->exported);
        return;
      }
      case NodeKind::ExportNamedDeclaration: {
        auto* e = as<ExportNamedDeclaration>(n);
        node(e->declaration);
        list(e->specifiers);
        node(e->source);
        list(e->attributes);
        flag("with", e->has_attributes_clause);
        return;
      }
      case NodeKind::ExportDefaultDeclaration: node(as<ExportDefaultDeclaration>(n)->declaration); return;
      case NodeKind::ExportAllDeclaration: {
        auto* e = as<ExportAllDeclaration>(n);
        node(e->exported);
        node(e->source);
        list(e->attributes);
        flag("with", e->has_attributes_clause);
        return;
      }
      case NodeKind::ExpressionStatement: node(as<ExpressionStatement>(n)->expression); return;
      case NodeKind::BlockStatement: list(as<BlockStatement>(n)->body); return;
      // These kinds have no fields and print only their kind, such as (EmptyStatement).
      case NodeKind::EmptyStatement:
      case NodeKind::DebuggerStatement:
      case NodeKind::ThisExpression:
      case NodeKind::Super:
      case NodeKind::NullLiteral:
      case NodeKind::JSXEmptyExpression: return;
      case NodeKind::WithStatement: {
        auto* w = as<WithStatement>(n);
        node(w->object);
        node(w->body);
        return;
      }
      case NodeKind::ReturnStatement: node(as<ReturnStatement>(n)->argument); return;
      case NodeKind::LabeledStatement: {
        auto* l = as<LabeledStatement>(n);
        node(l->label);
        node(l->body);
        return;
      }
      case NodeKind::BreakStatement: node(as<BreakStatement>(n)->label); return;
      case NodeKind::ContinueStatement: node(as<ContinueStatement>(n)->label); return;
      case NodeKind::IfStatement: {
        auto* i = as<IfStatement>(n);
        node(i->test);
        node(i->consequent);
        node(i->alternate);
        return;
      }
      case NodeKind::SwitchStatement: {
        auto* s = as<SwitchStatement>(n);
        node(s->discriminant);
        list(s->cases);
        return;
      }
      case NodeKind::SwitchCase: {
        auto* c = as<SwitchCase>(n);
        node(c->test);
        list(c->consequent);
        return;
      }
      case NodeKind::ThrowStatement: node(as<ThrowStatement>(n)->argument); return;
      case NodeKind::TryStatement: {
        auto* t = as<TryStatement>(n);
        node(t->block);
        node(t->handler);
        node(t->finalizer);
        return;
      }
      case NodeKind::CatchClause: {
        auto* c = as<CatchClause>(n);
        node(c->param);
        node(c->body);
        return;
      }
      case NodeKind::WhileStatement: {
        auto* w = as<WhileStatement>(n);
        node(w->test);
        node(w->body);
        return;
      }
      case NodeKind::DoWhileStatement: {
        auto* d = as<DoWhileStatement>(n);
        node(d->body);
        node(d->test);
        return;
      }
      case NodeKind::ForStatement: {
        auto* f = as<ForStatement>(n);
        node(f->init);
        node(f->test);
        node(f->update);
        node(f->body);
        return;
      }
      case NodeKind::ForInStatement: {
        auto* f = as<ForInStatement>(n);
        node(f->left);
        node(f->right);
        node(f->body);
        return;
      }
      case NodeKind::ForOfStatement: {
        auto* f = as<ForOfStatement>(n);
        flag("await", f->await);
        node(f->left);
        node(f->right);
        node(f->body);
        return;
      }
      case NodeKind::VariableDeclaration: {
        auto* d = as<VariableDeclaration>(n);
        // The declaration kind prints as its number, so var, let and const dump distinctly.
        num(static_cast<int>(d->kind_of));
        list(d->declarations);
        return;
      }
      case NodeKind::VariableDeclarator: {
        auto* v = as<VariableDeclarator>(n);
        node(v->id);
        node(v->init);
        return;
      }
      case NodeKind::Function: {
        auto* f = as<Function>(n);
        num(static_cast<int>(f->type));
        flag("async", f->async);
        flag("generator", f->generator);
        node(f->id);
        list(f->params);
        node(f->body);
        return;
      }
      case NodeKind::FormalParameter: {
        auto* p = as<FormalParameter>(n);
        list(p->decorators);
        node(p->pattern);
        return;
      }
      case NodeKind::ArrowFunctionExpression: {
        auto* a = as<ArrowFunctionExpression>(n);
        flag("async", a->async);
        flag("expression", a->expression);
        list(a->params);
        node(a->body);
        return;
      }
      case NodeKind::Class: {
        auto* c = as<Class>(n);
        num(static_cast<int>(c->type));
        list(c->decorators);
        node(c->id);
        node(c->super_class);
        list(c->body);
        return;
      }
      case NodeKind::MethodDefinition: {
        auto* m = as<MethodDefinition>(n);
        num(static_cast<int>(m->kind_of));
        flag("static", m->is_static);
        flag("computed", m->computed);
        list(m->decorators);
        node(m->key);
        node(m->value);
        return;
      }
      case NodeKind::PropertyDefinition: {
        auto* p = as<PropertyDefinition>(n);
        flag("static", p->is_static);
        flag("computed", p->computed);
        flag("accessor", p->accessor);
        list(p->decorators);
        node(p->key);
        node(p->value);
        return;
      }
      case NodeKind::StaticBlock: list(as<StaticBlock>(n)->body); return;
      case NodeKind::Decorator: node(as<Decorator>(n)->expression); return;
      case NodeKind::IdentifierReference: text(as<IdentifierReference>(n)->name); return;
      case NodeKind::BindingIdentifier: text(as<BindingIdentifier>(n)->name); return;
      case NodeKind::IdentifierName: text(as<IdentifierName>(n)->name); return;
      case NodeKind::PrivateIdentifier: text(as<PrivateIdentifier>(n)->name); return;
      // Only true is written: (BooleanLiteral true) for true, and a bare (BooleanLiteral) for
      // false.
      case NodeKind::BooleanLiteral: flag("true", as<BooleanLiteral>(n)->value); return;
      case NodeKind::NumericLiteral: {
        // %.17g gives enough significant digits to tell any two doubles apart, so 16 and 0x10 both
        // print 16, while values one bit apart differ. 40 bytes covers the longest form, such as
        // -1.2345678901234567e-308 with its leading space.
        char buf[40];
        std::snprintf(buf, sizeof buf, " %.17g", as<NumericLiteral>(n)->value);
        out += buf;
        return;
      }
      // A BigInt is compared by its raw text, unlike numbers, so two spellings of the same value
      // dump differently.
      case NodeKind::BigIntLiteral: text(as<BigIntLiteral>(n)->raw); return;
      // The decoded value is used, so the same string written in single or double quotes dumps
      // alike.
      case NodeKind::StringLiteral: text(as<StringLiteral>(n)->value); return;
      case NodeKind::RegExpLiteral: {
        auto* r = as<RegExpLiteral>(n);
        text(r->pattern);
        text(r->flags);
        return;
      }
      // Quasis and expressions are listed separately rather than interleaved; their order within
      // each list still fixes which goes with which.
      case NodeKind::TemplateLiteral: {
        auto* t = as<TemplateLiteral>(n);
        list(t->quasis);
        list(t->expressions);
        return;
      }
      case NodeKind::TemplateElement: {
        auto* t = as<TemplateElement>(n);
        text(t->raw);
        // cooked is written only when the element has one, so a missing cooked value is not
        // confused with an empty one.
        if (t->has_cooked) text(t->cooked);
        flag("tail", t->tail);
        return;
      }
      case NodeKind::ArrayExpression: list(as<ArrayExpression>(n)->elements); return;
      case NodeKind::ObjectExpression: list(as<ObjectExpression>(n)->properties); return;
      case NodeKind::Property: {
        auto* p = as<Property>(n);
        num(static_cast<int>(p->kind_of));
        flag("method", p->method);
        flag("shorthand", p->shorthand);
        flag("computed", p->computed);
        node(p->key);
        node(p->value);
        return;
      }
      case NodeKind::SpreadElement: node(as<SpreadElement>(n)->argument); return;
      case NodeKind::UnaryExpression: {
        auto* u = as<UnaryExpression>(n);
        // Operators come through to_string as quoted text, so a changed operator shows up as a
        // different string.
        text(to_string(u->op));
        node(u->argument);
        return;
      }
      case NodeKind::UpdateExpression: {
        auto* u = as<UpdateExpression>(n);
        text(to_string(u->op));
        flag("prefix", u->prefix);
        node(u->argument);
        return;
      }
      case NodeKind::BinaryExpression: {
        auto* b = as<BinaryExpression>(n);
        text(to_string(b->op));
        node(b->left);
        node(b->right);
        return;
      }
      case NodeKind::PrivateInExpression: {
        auto* b = as<PrivateInExpression>(n);
        node(b->left);
        node(b->right);
        return;
      }
      case NodeKind::LogicalExpression: {
        auto* b = as<LogicalExpression>(n);
        text(to_string(b->op));
        node(b->left);
        node(b->right);
        return;
      }
      case NodeKind::AssignmentExpression: {
        auto* b = as<AssignmentExpression>(n);
        text(to_string(b->op));
        node(b->left);
        node(b->right);
        return;
      }
      case NodeKind::ConditionalExpression: {
        auto* c = as<ConditionalExpression>(n);
        node(c->test);
        node(c->consequent);
        node(c->alternate);
        return;
      }
      case NodeKind::CallExpression: {
        auto* c = as<CallExpression>(n);
        flag("optional", c->optional);
        // pure is part of the dump, so a call that gains or loses its pure mark no longer compares
        // equal.
        flag("pure", c->pure);
        node(c->callee);
        list(c->arguments);
        return;
      }
      case NodeKind::NewExpression: {
        auto* c = as<NewExpression>(n);
        flag("pure", c->pure);
        node(c->callee);
        list(c->arguments);
        return;
      }
      case NodeKind::StaticMemberExpression: {
        auto* m = as<StaticMemberExpression>(n);
        flag("optional", m->optional);
        node(m->object);
        node(m->property);
        return;
      }
      case NodeKind::ComputedMemberExpression: {
        auto* m = as<ComputedMemberExpression>(n);
        flag("optional", m->optional);
        node(m->object);
        node(m->expression);
        return;
      }
      case NodeKind::PrivateFieldExpression: {
        auto* m = as<PrivateFieldExpression>(n);
        flag("optional", m->optional);
        node(m->object);
        node(m->field);
        return;
      }
      case NodeKind::ChainExpression: node(as<ChainExpression>(n)->expression); return;
      case NodeKind::SequenceExpression: list(as<SequenceExpression>(n)->expressions); return;
      case NodeKind::TaggedTemplateExpression: {
        auto* t = as<TaggedTemplateExpression>(n);
        node(t->tag);
        node(t->quasi);
        return;
      }
      case NodeKind::YieldExpression: {
        auto* y = as<YieldExpression>(n);
        flag("delegate", y->delegate);
        node(y->argument);
        return;
      }
      case NodeKind::AwaitExpression: node(as<AwaitExpression>(n)->argument); return;
      case NodeKind::MetaProperty: {
        auto* m = as<MetaProperty>(n);
        node(m->meta);
        node(m->property);
        return;
      }
      case NodeKind::ImportExpression: {
        auto* i = as<ImportExpression>(n);
        node(i->source);
        node(i->options);
        return;
      }
      case NodeKind::ArrayPattern: list(as<ArrayPattern>(n)->elements); return;
      case NodeKind::ObjectPattern: list(as<ObjectPattern>(n)->properties); return;
      case NodeKind::AssignmentPattern: {
        auto* a = as<AssignmentPattern>(n);
        node(a->left);
        node(a->right);
        return;
      }
      case NodeKind::RestElement: node(as<RestElement>(n)->argument); return;
      // Any other kind, such as a TypeScript node or a JSX node other than JSXEmptyExpression,
      // prints its kind name followed by <not JavaScript>, so a leftover node of that sort stands
      // out in a failing comparison.
      default: out += " <not JavaScript>"; return;
    }
  }
};

// Dumps one tree into a fresh TreeDump. The result always begins with a space, and a null root
// gives a space followed by _.
inline std::string dump_tree(const Node* n) {
  TreeDump d;
  d.node(n);
  return std::move(d.out);
}

}  // namespace zoruze::js::testing
