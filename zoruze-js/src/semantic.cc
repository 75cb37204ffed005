// One walk declares every binding in its scope (var and function-like hoisting goes to the
// nearest function, namespace or program scope) and records every reference with the scope it
// sits in; resolution runs once the walk is over, so a use before its declaration resolves.
#include "semantic.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "visit.h"

namespace zoruze::js {

namespace {
// Table position of (name hash, scope and space): both mixed by one multiplication, high bits.
inline std::size_t slot_hash(std::uint32_t name_hash, std::uint32_t scope_space) {
  // Packs the scope-and-space key into the high 32 bits and the name hash into the low 32,
  // multiplies by a fixed odd constant and keeps the top 32 bits of the product, so both halves
  // affect the slot. Callers mask the result with the table size minus one, which needs a
  // power-of-two size.
  const std::uint64_t x = ((static_cast<std::uint64_t>(scope_space) << 32) | name_hash) *
                          0x9e3779b97f4a7c15ull;
  return static_cast<std::size_t>(x >> 32);
}
}  // namespace

// Linear probing over `slots`. The key `scope * 2 + type_space` keeps the value and type spaces of
// one scope apart: scope 3 probes with key 6 for values and key 7 for types. A slot whose
// scope_space is UINT32_MAX ends the search. The loop can end only because `bind` keeps the table
// at most half full. The empty check comes first because masking with `size() - 1` on an empty
// table would wrap.
SymbolId Semantic::binding(ScopeId scope, std::string_view name, std::uint32_t hash,
                           bool type_space) const {
  if (slots.empty()) return no_symbol;
  const std::uint32_t key = scope * 2 + type_space;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = slot_hash(hash, key) & mask;; i = (i + 1) & mask) {
    const Slot& s = slots[i];
    if (s.scope_space == UINT32_MAX) return no_symbol;
    // The cheap key and hash checks run first; the name is compared through the symbol table only
    // on a hash match.
    if (s.scope_space == key && s.hash == hash && symbols[s.symbol].name == name) return s.symbol;
  }
}

void Semantic::bind(ScopeId scope, std::string_view name, std::uint32_t hash, bool type_space,
                    SymbolId symbol) {
  // A 4096-bit filter over all bound names: bits 6–11 of the hash pick the word and bits 0–5 pick
  // the bit. For hash 453 that is word 7, bit 5. It is only ever set here and zeroed in `clear`,
  // so it can answer "maybe" for a name that was never bound, but never "no" for one that was.
  declared_bits[(hash >> 6) & 63] |= std::uint64_t{1} << (hash & 63);
  // A per-scope summary of the names bound in it, which `lookup`, `type_lookup` and `declare_in`
  // test to skip scopes with no candidate.
  if (scope < scopes.size()) scopes[scope].names |= scope_bit(hash);
  // Grows before probing, so a duplicate that adds no slot can still trigger growth. With 64 slots
  // and 31 used, (32)·2 = 64 does not grow, and the table ends at exactly half full. With 32 used,
  // 66 > 64 and the table doubles to 128.
  if ((slot_count + 1) * 2 > slots.size()) {
    std::vector<Slot> old = std::move(slots);
    // Starts at 64 and then doubles, so the size stays a power of two. Old entries are reinserted
    // by their stored hash and key alone, with no name comparison, because keys in the old table
    // are already distinct.
    slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    const std::size_t mask = slots.size() - 1;
    for (const Slot& s : old) {
      if (s.scope_space == UINT32_MAX) continue;
      std::size_t i = slot_hash(s.hash, s.scope_space) & mask;
      while (slots[i].scope_space != UINT32_MAX) i = (i + 1) & mask;
      slots[i] = s;
    }
  }
  const std::uint32_t key = scope * 2 + type_space;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = slot_hash(hash, key) & mask;; i = (i + 1) & mask) {
    Slot& s = slots[i];
    if (s.scope_space == UINT32_MAX) {
      s = Slot{hash, key, symbol};
      ++slot_count;
      return;
    }
    // The same name in the same scope and space is already bound: the first symbol stays and
    // `symbol` is ignored.
    if (s.scope_space == key && s.hash == hash && symbols[s.symbol].name == name) return;
  }
}

SymbolId Semantic::binding(ScopeId scope, std::string_view name, bool type_space) const {
  return binding(scope, name, hash_name(name), type_space);
}

// Walks from `scope` through each parent until `no_scope`, so the nearest binding in the requested
// space wins. Both bit filters can only give false positives, so `binding` makes the final
// decision.
SymbolId Semantic::lookup(ScopeId scope, std::string_view name, std::uint32_t hash,
                          bool type_space) const {
  if (!maybe_declared(hash)) return no_symbol;
  const std::uint64_t bit = scope_bit(hash);
  for (ScopeId s = scope; s != no_scope; s = scopes[s].parent) {
    if (!(scopes[s].names & bit)) continue;
    if (SymbolId id = binding(s, name, hash, type_space); id != no_symbol) return id;
  }
  return no_symbol;
}

SymbolId Semantic::lookup(ScopeId scope, std::string_view name, bool type_space) const {
  return lookup(scope, name, hash_name(name), type_space);
}

// A linear scan over every symbol and every reference, so its cost grows with the program. A
// reference node is read as a JSXIdentifier whenever it is not an IdentifierReference.
bool Semantic::name_used(std::string_view name) const {
  for (const Symbol& s : symbols)
    if (s.name == name) return true;
  for (const Reference& r : references) {
    std::string_view n = r.node->kind == NodeKind::IdentifierReference
                             ? as<IdentifierReference>(r.node)->name
                             : as<JSXIdentifier>(r.node)->name;
    if (n == name) return true;
  }
  return false;
}

namespace {

namespace sf = symbol_flags;

// Flags that may be declared twice in one scope without an error.
bool merges(std::uint32_t a, std::uint32_t b) {
  // A declaration on either side with the Ambient flag never clashes.
  if ((a & sf::Ambient) || (b & sf::Ambient)) return true;
  // The Runtime and TypeImport marks are removed before comparing kinds, so they never decide a
  // merge.
  constexpr std::uint32_t marks = sf::Runtime | sf::TypeImport;
  a &= ~marks;
  b &= ~marks;
  constexpr std::uint32_t var_like = sf::Var | sf::Function | sf::Parameter;
  constexpr std::uint32_t open = sf::Interface | sf::Namespace | sf::Enum | sf::ConstEnum;
  // Both sides carry only Var, Function or Parameter bits: `var a; function a(){}` merges. `let a;
  // var a` does not, because the Let bit is outside `var_like`.
  if ((a & ~var_like) == 0 && (b & ~var_like) == 0) return true;
  if ((a & sf::Interface) && (b & (sf::Interface | sf::Class))) return true;
  if ((b & sf::Interface) && (a & (sf::Interface | sf::Class))) return true;
  // A namespace merges with an interface, a namespace, either enum kind, a class or a function, on
  // either side.
  if ((a & sf::Namespace) && (b & (open | sf::Class | sf::Function))) return true;
  if ((b & sf::Namespace) && (a & (open | sf::Class | sf::Function))) return true;
  if ((a & (sf::Enum | sf::ConstEnum)) && (b & (sf::Enum | sf::ConstEnum))) return true;
  // Reached when a function also carries other bits (such as Namespace) that made the `var_like`
  // test fail.
  if ((a & sf::Function) && (b & sf::Function)) return true;  // overloads
  if ((a & sf::Ambient) || (b & sf::Ambient)) return true;
  return false;
}

// A single-use walker. `run` opens the program scope, visits the body, and only then resolves all
// recorded references. It tracks the current scope and whether the walk is inside a type or a
// `typeof` type query.
class Builder {
 public:
  explicit Builder(Semantic& sem) : sem_(sem) {}

  void run(Program& program) {
    // The program scope has parent `no_scope`, so it is the root that `hoist_scope` and every
    // lookup chain end at.
    open(ScopeKind::Program, &program);
    for (Node*& s : program.body) visit(s);
    resolve_all();
  }

 private:
  // A scope's id is its index in `sem_.scopes`, and its parent is the scope current at the time it
  // opens. Every `open` must be paired with a `close`, or later declarations land in the wrong
  // scope.
  ScopeId open(ScopeKind kind, Node* node) {
    ScopeId id = static_cast<ScopeId>(sem_.scopes.size());
    sem_.scopes.push_back(Scope{scope_, kind, node});
    scope_ = id;
    return id;
  }
  void close() { scope_ = sem_.scopes[scope_].parent; }

  // The scope that `var` and sloppy functions hoist to.
  ScopeId hoist_scope() const {
    // Block, For, Switch, Catch, Class and Enum scopes are passed over. The loop always stops, at
    // the latest at the program root, whose kind is Program.
    ScopeId s = scope_;
    while (true) {
      ScopeKind k = sem_.scopes[s].kind;
      if (k == ScopeKind::Program || k == ScopeKind::Function || k == ScopeKind::Arrow ||
          k == ScopeKind::Namespace || k == ScopeKind::TypeSignature)
        return s;
      s = sem_.scopes[s].parent;
    }
  }

  SymbolId declare_in(ScopeId scope, BindingIdentifier* id, std::uint32_t flags) {
    if (!id) return no_symbol;
    // Any value meaning other than Namespace alone, when not ambient, gains the Runtime mark.
    if ((flags & sf::value_meaning & ~sf::Namespace) && !(flags & sf::Ambient)) flags |= sf::Runtime;
    const std::uint32_t hash = Semantic::hash_name(id->name);
    const bool value = flags & sf::value_meaning;
    const bool type = flags & sf::type_meaning;
    SymbolId existing = no_symbol;
    // If this scope's name bits lack the hash bit, nothing of this name can be bound here and both
    // probes are skipped.
    if (sem_.scopes[scope].names & Semantic::scope_bit(hash)) {  // else nothing of that name here
      if (value) existing = sem_.binding(scope, id->name, hash, false);
      if (existing == no_symbol && type) existing = sem_.binding(scope, id->name, hash, true);
    }
    if (existing != no_symbol) {
      Symbol& sym = sem_.symbols[existing];
      // a value-only and a type-only declaration of one name do not clash (const x; type x)
      bool clash = ((sym.flags & sf::value_meaning) && value) ||
                   ((sym.flags & sf::type_meaning) && type && !(flags & sf::Class) &&
                    !(sym.flags & sf::Class));
      // The error is recorded but the declaration still proceeds. The flags are OR-ed into the
      // first symbol and the name is bound to it, so a redeclaration never creates a second
      // symbol.
      if (clash && !merges(sym.flags, flags)) {
        Diagnostic d;
        d.message = "Identifier `" + std::string(id->name) + "` has already been declared";
        d.labels.push_back({id->span, "redeclared here"});
        if (sym.declaration) d.labels.push_back({sym.declaration->span, "first declared here"});
        sem_.errors.push_back(std::move(d));
      }
      sym.flags |= flags;
      // Binds only the spaces not yet bound. A space that is already bound keeps the existing
      // slot, as shown in `bind`.
      if (value) sem_.bind(scope, id->name, hash, false, existing);
      if (type) sem_.bind(scope, id->name, hash, true, existing);
      id->symbol_id = existing;
      return existing;
    }
    // A new symbol's id is its index in `sem_.symbols`, and it is bound in every space its flags
    // give meaning in.
    SymbolId sid = static_cast<SymbolId>(sem_.symbols.size());
    sem_.symbols.push_back(Symbol{id->name, flags, scope, id, 0});
    if (value) sem_.bind(scope, id->name, hash, false, sid);
    if (type) sem_.bind(scope, id->name, hash, true, sid);
    id->symbol_id = sid;
    return sid;
  }

  SymbolId declare(BindingIdentifier* id, std::uint32_t flags) {
    return declare_in(scope_, id, flags);
  }

  // Records the node, the current scope and the name hash, with no symbol yet. A `typeof` query
  // also counts as a type position. Only IdentifierReference nodes get their reference id written
  // back; JSX names do not.
  void reference(Node* node, std::string_view name, bool write = false) {
    ReferenceId rid = static_cast<ReferenceId>(sem_.references.size());
    sem_.references.push_back(Reference{node, scope_, no_symbol, Semantic::hash_name(name),
                                        in_type_ || in_type_query_, write, in_type_query_});
    if (node->kind == NodeKind::IdentifierReference) as<IdentifierReference>(node)->reference_id = rid;
  }

  // Declares the names of a binding pattern in `scope`; defaults and computed keys are
  // visited as expressions. An IdentifierReference leaf (an assignment pattern) is a write.
  void pattern(Node* p, std::uint32_t flags, ScopeId scope) {
    if (!p) return;
    switch (p->kind) {
      // Declares the name in `scope`, which for `var` may be an outer scope rather than the
      // current one, then visits the annotation as a type.
      case NodeKind::BindingIdentifier: {
        auto* id = as<BindingIdentifier>(p);
        declare_in(scope, id, flags);
        visit_type(id->type_annotation);
        return;
      }
      // Reached from assignment targets, where `flags` is 0. The name is only referenced, as a
      // write, and never declared.
      case NodeKind::IdentifierReference:
        reference(p, as<IdentifierReference>(p)->name, true);
        return;
      case NodeKind::ObjectPattern: {
        auto* o = as<ObjectPattern>(p);
        for (Node* prop : o->properties) {
          if (prop->kind == NodeKind::Property) {
            auto* pr = as<Property>(prop);
            if (pr->computed) visit(pr->key);
            // A computed key is an expression read in the enclosing context. The value is the
            // nested pattern that actually binds.
            pattern(pr->value, flags, scope);
          } else {
            pattern(prop, flags, scope);
          }
        }
        visit_type(o->type_annotation);
        return;
      }
      case NodeKind::ArrayPattern: {
        auto* a = as<ArrayPattern>(p);
        for (Node* e : a->elements) pattern(e, flags, scope);
        visit_type(a->type_annotation);
        return;
      }
      case NodeKind::AssignmentPattern: {
        auto* a = as<AssignmentPattern>(p);
        pattern(a->left, flags, scope);
        visit(a->right);
        return;
      }
      case NodeKind::RestElement: {
        auto* r = as<RestElement>(p);
        pattern(r->argument, flags, scope);
        visit_type(r->type_annotation);
        return;
      }
      case NodeKind::FormalParameter: {
        auto* fp = as<FormalParameter>(p);
        // Decorators of a parameter are visited as plain expressions in the current scope.
        for (Decorator* d : fp->decorators) visit(d);
        pattern(fp->pattern, flags, scope);
        return;
      }
      default:
        // member expressions and TS wrappers as assignment targets
        visit(p);
        return;
    }
  }

  void visit_type(Node* t) {
    if (!t) return;
    // The previous value is saved and restored rather than cleared, so a nested type inside a type
    // still sees `in_type_` as true on return.
    bool saved = in_type_;
    in_type_ = true;
    visit(t);
    in_type_ = saved;
  }

  void visit_children(Node* n) {
    // IdentifierReference children are recorded here directly. Childless kinds are skipped without
    // a call to `visit`.
    for_each_child(n, [this](Node*& c) {
      if (c->kind == NodeKind::IdentifierReference)
        reference(c, as<IdentifierReference>(c)->name);
      else if (!is_childless(c->kind))
        visit(c);
    });
  }

  // Visits a body without opening a Block scope, so callers keep its declarations in the scope
  // they already opened.
  void statements(NodeList<Node*>& body) {
    for (Node*& s : body) visit(s);
  }

  void function(Function* f) {
    // A named function expression opens its scope first, so its name is visible only inside the
    // function, not in the enclosing scope.
    if (f->id && f->type == FunctionType::Expression) {
      open(ScopeKind::Function, f);
      declare(f->id, sf::Function);
    } else {
      if (f->id) {
        std::uint32_t flags = sf::Function | (f->declare ? sf::Ambient : 0);
        // a function declaration in a block is block-scoped in module code
        declare(f->id, flags);
      }
      // A declaration's name goes into the current scope, not `hoist_scope()`, and the function
      // scope opens after it.
      open(ScopeKind::Function, f);
    }
    visit_type(f->type_parameters);
    visit_type(f->this_type);
    // Parameters and the top-level body statements share the one Function scope. A body
    // declaration with a parameter's name therefore goes through the clash check against it.
    for (FormalParameter* p : f->params) pattern(p, sf::Parameter, scope_);
    visit_type(f->return_type);
    if (f->body) statements(f->body->body);
    close();
  }

  void class_node(Class* c) {
    // Decorators and a declared class name belong to the enclosing scope. An expression's name is
    // declared inside the class scope, and the heritage clause is visited there too.
    for (Decorator* d : c->decorators) visit(d);
    if (c->id && c->type == ClassType::Declaration)
      declare(c->id, sf::Class | (c->declare ? sf::Ambient : 0));
    open(ScopeKind::Class, c);
    if (c->id && c->type == ClassType::Expression) declare(c->id, sf::Class);
    visit_type(c->type_parameters);
    visit(c->super_class);
    visit_type(c->super_type_arguments);
    for (TSClassImplements* i : c->implements) visit_type(i);
    for (Node* m : c->body) visit(m);
    close();
  }

  void jsx_name(Node* name) {
    if (!name) return;
    if (name->kind == NodeKind::JSXIdentifier) {
      // For example `<div>` and `<my-el>` record nothing, while `<Foo>` records a reference to
      // Foo.
      std::string_view s = as<JSXIdentifier>(name)->name;
      // lower-case names and names with '-' are intrinsic elements, not bindings
      if (!s.empty() && !(s[0] >= 'a' && s[0] <= 'z') && s.find('-') == std::string_view::npos &&
          s != "this")
        reference(name, s);
    } else if (name->kind == NodeKind::JSXMemberExpression) {
      // For `<A.B.C>` only the leftmost object A is referenced. The cast assumes the innermost
      // object is a JSXIdentifier.
      Node* o = as<JSXMemberExpression>(name)->object;
      while (o->kind == NodeKind::JSXMemberExpression) o = as<JSXMemberExpression>(o)->object;
      std::string_view s = as<JSXIdentifier>(o)->name;
      if (s != "this") reference(o, s);
    }
  }

  void visit(Node* n) {
    if (!n) return;
    switch (n->kind) {
      case NodeKind::IdentifierReference:
        reference(n, as<IdentifierReference>(n)->name);
        return;
      case NodeKind::ImportDeclaration: {
        auto* d = as<ImportDeclaration>(n);
        for (Node* s : d->specifiers) {
          BindingIdentifier* local = nullptr;
          // A default or namespace import is type-only only through `import type`; a named
          // specifier can also be marked on its own.
          bool type = d->import_kind == ImportExportKind::Type;
          if (s->kind == NodeKind::ImportSpecifier) {
            local = as<ImportSpecifier>(s)->local;
            type = type || as<ImportSpecifier>(s)->import_kind == ImportExportKind::Type;
          } else if (s->kind == NodeKind::ImportDefaultSpecifier) {
            local = as<ImportDefaultSpecifier>(s)->local;
          } else {
            local = as<ImportNamespaceSpecifier>(s)->local;
          }
          declare(local, sf::Import | (type ? sf::TypeImport : 0));
        }
        return;
      }
      case NodeKind::ExportNamedDeclaration: {
        auto* d = as<ExportNamedDeclaration>(n);
        visit(d->declaration);
        // Specifiers are read as local names only without a `from` clause. The local is a type
        // reference if either the declaration or the specifier is `type`.
        if (!d->source) {
          for (ExportSpecifier* s : d->specifiers) {
            if (s->local && s->local->kind == NodeKind::IdentifierReference) {
              bool saved = in_type_;
              in_type_ = d->export_kind == ImportExportKind::Type ||
                         s->export_kind == ImportExportKind::Type;
              visit(s->local);
              in_type_ = saved;
            }
          }
        }
        return;
      }
      case NodeKind::VariableDeclaration: {
        auto* d = as<VariableDeclaration>(n);
        std::uint32_t flags = d->kind_of == VariableKind::Var   ? sf::Var
                              : d->kind_of == VariableKind::Let ? sf::Let
                                                                : sf::Const;
        if (d->declare) flags |= sf::Ambient;
        // `var` goes to the nearest hoisting scope: `{ var a; }` inside a function binds `a` in
        // the function. `let` and `const` stay in the current scope.
        ScopeId target = d->kind_of == VariableKind::Var ? hoist_scope() : scope_;
        for (VariableDeclarator* v : d->declarations) {
          pattern(v->id, flags, target);
          visit(v->init);
        }
        return;
      }
      case NodeKind::Function: function(as<Function>(n)); return;
      case NodeKind::ArrowFunctionExpression: {
        auto* a = as<ArrowFunctionExpression>(n);
        open(ScopeKind::Arrow, a);
        visit_type(a->type_parameters);
        for (FormalParameter* p : a->params) pattern(p, sf::Parameter, scope_);
        visit_type(a->return_type);
        // A block body shares the arrow scope with the parameters, as in `function`. An expression
        // body is visited directly.
        if (a->body && a->body->kind == NodeKind::BlockStatement)
          statements(as<BlockStatement>(a->body)->body);
        else
          visit(a->body);
        close();
        return;
      }
      case NodeKind::Class: class_node(as<Class>(n)); return;
      case NodeKind::PropertyDefinition: {
        auto* p = as<PropertyDefinition>(n);
        for (Decorator* d : p->decorators) visit(d);
        if (p->computed) visit(p->key);
        visit_type(p->type_annotation);
        visit(p->value);
        return;
      }
      case NodeKind::MethodDefinition: {
        auto* m = as<MethodDefinition>(n);
        for (Decorator* d : m->decorators) visit(d);
        if (m->computed) visit(m->key);
        visit(m->value);
        return;
      }
      case NodeKind::StaticBlock:
        // Opens a Function scope, so a `var` in a static block hoists no further than the block.
        open(ScopeKind::Function, n);
        statements(as<StaticBlock>(n)->body);
        close();
        return;
      case NodeKind::Property: {
        auto* p = as<Property>(n);
        if (p->computed) visit(p->key);
        visit(p->value);
        return;
      }
      case NodeKind::StaticMemberExpression:
        // Only the object is visited. In `a.b` the property `b` is a name, not a reference, so
        // only `a` is recorded.
        visit(as<StaticMemberExpression>(n)->object);
        return;
      case NodeKind::PrivateFieldExpression:
        visit(as<PrivateFieldExpression>(n)->object);
        return;
      case NodeKind::AssignmentExpression: {
        auto* a = as<AssignmentExpression>(n);
        // Flags 0 means the left side only records references, with identifiers marked as writes.
        pattern(a->left, 0, scope_);
        visit(a->right);
        return;
      }
      case NodeKind::BlockStatement:
        open(ScopeKind::Block, n);
        statements(as<BlockStatement>(n)->body);
        close();
        return;
      case NodeKind::ForStatement:
      case NodeKind::ForInStatement:
      case NodeKind::ForOfStatement:
        // The scope opens before the head, so a `let` in the loop head binds in the For scope, not
        // the enclosing one.
        open(ScopeKind::For, n);
        if (n->kind == NodeKind::ForInStatement || n->kind == NodeKind::ForOfStatement) {
          Node* left = n->kind == NodeKind::ForInStatement ? as<ForInStatement>(n)->left
                                                            : as<ForOfStatement>(n)->left;
          // An existing target, as in `for (x of xs)`, is a write. A declaration head falls
          // through to `visit_children`, which sends it through the VariableDeclaration case.
          if (left->kind != NodeKind::VariableDeclaration) {
            pattern(left, 0, scope_);
            visit(n->kind == NodeKind::ForInStatement ? as<ForInStatement>(n)->right
                                                      : as<ForOfStatement>(n)->right);
            visit(n->kind == NodeKind::ForInStatement ? as<ForInStatement>(n)->body
                                                      : as<ForOfStatement>(n)->body);
            close();
            return;
          }
        }
        visit_children(n);
        close();
        return;
      case NodeKind::SwitchStatement: {
        auto* s = as<SwitchStatement>(n);
        // The discriminant is visited in the enclosing scope. All cases then share one Switch
        // scope, so `let` declarations in different cases can clash.
        visit(s->discriminant);
        open(ScopeKind::Switch, n);
        for (SwitchCase* c : s->cases) visit_children(c);
        close();
        return;
      }
      case NodeKind::CatchClause: {
        auto* c = as<CatchClause>(n);
        open(ScopeKind::Catch, n);
        // The parameter and the body's top-level statements share the Catch scope, so `catch (e) {
        // let e; }` goes through the clash check.
        pattern(c->param, sf::Catch, scope_);
        if (c->body) statements(c->body->body);
        close();
        return;
      }
      case NodeKind::UpdateExpression: {
        // `x++` and `--x` write `x`. Any other operand, such as `a.b++`, is visited as a read of
        // its parts.
        Node* arg = as<UpdateExpression>(n)->argument;
        if (arg->kind == NodeKind::IdentifierReference)
          reference(arg, as<IdentifierReference>(arg)->name, true);
        else
          visit(arg);
        return;
      }
      // Labels, and the targets of `break` and `continue` below, are never references.
      case NodeKind::LabeledStatement: visit(as<LabeledStatement>(n)->body); return;
      case NodeKind::MetaProperty:
        // Only `import.meta` sets the flag; other meta properties record nothing.
        if (as<MetaProperty>(n)->meta->name == "import") sem_.import_meta = true;
        return;
      case NodeKind::BreakStatement:
      case NodeKind::ContinueStatement: return;
      case NodeKind::JSXOpeningElement: {
        auto* o = as<JSXOpeningElement>(n);
        jsx_name(o->name);
        visit_type(o->type_arguments);
        for (Node* a : o->attributes) visit(a);
        return;
      }
      // The name was already referenced at the opening element, so the closing tag would record it
      // twice.
      case NodeKind::JSXClosingElement: return;
      case NodeKind::JSXAttribute: visit(as<JSXAttribute>(n)->value); return;
      // TypeScript declarations
      case NodeKind::TSInterfaceDeclaration: {
        auto* d = as<TSInterfaceDeclaration>(n);
        // The interface name binds in the current scope. Its type parameters, heritage and members
        // go into a TypeSignature scope, which also stops `hoist_scope`.
        declare(d->id, sf::Interface);
        open(ScopeKind::TypeSignature, n);
        bool saved = in_type_;
        in_type_ = true;
        visit(d->type_parameters);
        for (Node* h : d->extends) visit(h);
        for (Node* m : d->body) visit(m);
        in_type_ = saved;
        close();
        return;
      }
      case NodeKind::TSTypeAliasDeclaration: {
        auto* d = as<TSTypeAliasDeclaration>(n);
        declare(d->id, sf::TypeAlias);
        open(ScopeKind::TypeSignature, n);
        visit_type(d->type_parameters);
        visit_type(d->type);
        close();
        return;
      }
      case NodeKind::TSTypeParameter: {
        auto* p = as<TSTypeParameter>(n);
        // Declared in whatever scope is current, which is the function, class or signature scope
        // opened by the caller.
        declare(p->name, sf::TypeParameter);
        visit(p->constraint);
        visit(p->default_type);
        return;
      }
      case NodeKind::TSEnumDeclaration: {
        auto* d = as<TSEnumDeclaration>(n);
        declare(d->id, (d->is_const ? sf::ConstEnum : sf::Enum) | (d->declare ? sf::Ambient : 0));
        open(ScopeKind::Enum, n);
        // Only the initializers are visited, inside the Enum scope. The member names are never
        // declared.
        for (TSEnumMember* m : d->members) visit(m->initializer);
        close();
        return;
      }
      case NodeKind::TSModuleDeclaration: {
        auto* d = as<TSModuleDeclaration>(n);
        // Only an identifier-named module declares a name; any other kind of id declares nothing,
        // but its body is still walked.
        if (d->id && d->id->kind == NodeKind::BindingIdentifier)
          declare(as<BindingIdentifier>(d->id), sf::Namespace | (d->declare ? sf::Ambient : 0));
        open(ScopeKind::Namespace, n);
        if (d->body && d->body->kind == NodeKind::TSModuleBlock)
          statements(as<TSModuleBlock>(d->body)->body);
        else
          visit(d->body);
        close();
        return;
      }
      case NodeKind::TSImportEqualsDeclaration: {
        auto* d = as<TSImportEqualsDeclaration>(n);
        declare(d->id, sf::ImportEquals |
                           (d->import_kind == ImportExportKind::Type ? sf::TypeImport : 0));
        Node* r = d->module_reference;
        while (r && r->kind == NodeKind::TSQualifiedName) r = as<TSQualifiedName>(r)->left;
        if (r && r->kind == NodeKind::IdentifierReference) visit(r);
        return;
      }
      // For `A.B.C` in a type, only `A` is a reference.
      case NodeKind::TSQualifiedName: visit(as<TSQualifiedName>(n)->left); return;
      case NodeKind::TSTypeQuery: {
        auto* q = as<TSTypeQuery>(n);
        bool saved = in_type_query_;
        // The queried name is marked as a type query, so `resolve_all` looks it up as a value
        // while still treating it as a type position. Its type arguments are ordinary types.
        in_type_query_ = true;
        visit(q->expr_name);
        in_type_query_ = saved;
        visit_type(q->type_arguments);
        return;
      }
      case NodeKind::TSImportType: {
        auto* t = as<TSImportType>(n);
        // Only the type arguments can reference local names; the import path and qualifier are not
        // visited.
        visit_type(t->type_arguments);
        return;
      }
      case NodeKind::TSMappedType:
      case NodeKind::TSFunctionType:
      case NodeKind::TSConstructorType:
      case NodeKind::TSMethodSignature:
      case NodeKind::TSCallSignatureDeclaration:
      case NodeKind::TSConstructSignatureDeclaration:
      case NodeKind::TSIndexSignature:
      case NodeKind::TSConditionalType: {
        // Each signature gets its own TypeSignature scope, so its type parameters and `infer`
        // names do not leak out.
        open(ScopeKind::TypeSignature, n);
        bool saved = in_type_;
        in_type_ = true;
        if (n->kind == NodeKind::TSIndexSignature) {
          for (BindingIdentifier* p : as<TSIndexSignature>(n)->parameters) visit(p->type_annotation);
          visit(as<TSIndexSignature>(n)->type_annotation);
        } else {
          // parameter names of a signature bind nothing a program can read (but `typeof p`
          // inside the signature, which resolves outwards instead): only their types count
          for_each_child(n, [this](Node*& c) {
            if (c->kind == NodeKind::FormalParameter)
              walk_tree(as<FormalParameter>(c)->pattern, [this](Node* p) {
                Node* t = p->kind == NodeKind::BindingIdentifier ? as<BindingIdentifier>(p)->type_annotation
                          : p->kind == NodeKind::ObjectPattern   ? as<ObjectPattern>(p)->type_annotation
                          : p->kind == NodeKind::ArrayPattern    ? as<ArrayPattern>(p)->type_annotation
                          : p->kind == NodeKind::RestElement     ? as<RestElement>(p)->type_annotation
                                                                 : nullptr;
                if (t) visit(t);
                // Returning true descends into nested patterns, so every annotation inside a
                // destructured parameter is visited.
                return p->kind == NodeKind::ObjectPattern || p->kind == NodeKind::ArrayPattern ||
                       p->kind == NodeKind::RestElement || p->kind == NodeKind::Property ||
                       p->kind == NodeKind::AssignmentPattern;
              });
            else
              visit(c);
          });
        }
        in_type_ = saved;
        close();
        return;
      }
      case NodeKind::TSInferType: {
        // `infer U` binds U in the true branch; declaring it in the conditional's scope is enough
        declare(as<TSInferType>(n)->type_parameter->name, sf::TypeParameter);
        visit(as<TSInferType>(n)->type_parameter->constraint);
        return;
      }
      case NodeKind::TSPropertySignature: {
        auto* p = as<TSPropertySignature>(n);
        if (p->computed) visit(p->key);
        visit(p->type_annotation);
        return;
      }
      default:
        break;
    }
    // A type node met outside any type context marks its whole subtree as type position. Resetting
    // to false afterwards matches the value it had before.
    if (is_type_node(n->kind) && !in_type_) {
      in_type_ = true;
      visit_children(n);
      in_type_ = false;
      return;
    }
    visit_children(n);
  }

  // A name in a type position: the nearest type binding of the whole chain, else the nearest
  // value binding (a namespace or enum read as a type). One walk finds both.
  SymbolId type_lookup(ScopeId scope, std::string_view name, std::uint32_t hash) const {
    const std::uint64_t bit = Semantic::scope_bit(hash);
    SymbolId value = no_symbol;
    for (ScopeId s = scope; s != no_scope; s = sem_.scopes[s].parent) {
      if (!(sem_.scopes[s].names & bit)) continue;
      if (SymbolId id = sem_.binding(s, name, hash, true); id != no_symbol) return id;
      if (value == no_symbol) value = sem_.binding(s, name, hash, false);
    }
    return value;
  }

  void resolve_all() {
    for (Reference& r : sem_.references) {
      // The filter can only miss names that were never bound, so skipping here leaves `symbol` at
      // `no_symbol` without a scope walk.
      if (!sem_.maybe_declared(r.hash)) continue;  // bound nowhere: a global
      std::string_view name = r.node->kind == NodeKind::IdentifierReference
                                  ? as<IdentifierReference>(r.node)->name
                                  : as<JSXIdentifier>(r.node)->name;
      const SymbolId s = r.type_position && !r.type_query
                             ? type_lookup(r.scope, name, r.hash)
                             : sem_.lookup(r.scope, name, r.hash, false);
      r.symbol = s;
      // Only value-position references count. A `typeof` reference resolves to a value but, being
      // a type position, is not counted.
      if (s != no_symbol && !r.type_position) sem_.symbols[s].value_references++;
    }
  }

  Semantic& sem_;
  ScopeId scope_ = no_scope;
  bool in_type_ = false;
  bool in_type_query_ = false;
};

}  // namespace

// Zeroes every table and the name filter, so a `Semantic` can be reused for another program.
void Semantic::clear() {
  scopes.clear();
  symbols.clear();
  references.clear();
  errors.clear();
  slots.clear();
  slot_count = 0;
  std::fill(std::begin(declared_bits), std::end(declared_bits), 0);
  import_meta = false;
}

void analyze(Program& program, Semantic& sem) {
  sem.clear();
  // Sized from the source length (program code has a reference every 10 to 50 bytes), so the
  // tables of most files never grow; pages of a large reserve that stay unused cost nothing.
  const std::size_t bytes = program.span.end;
  // Uses the program's end offset as the source length. For 12,800 bytes this reserves 144 scopes,
  // 789 references and 261 symbols, and gives 128 slots.
  sem.scopes.reserve(64 + bytes / 160);
  sem.references.reserve(256 + bytes / 24);
  sem.symbols.reserve(128 + bytes / 96);
  std::size_t slots = 64;
  while (slots < bytes / 128) slots *= 2;
  sem.slots.assign(slots, Semantic::Slot{});
  // The builder fills `sem` in place. Its errors list holds the redeclaration diagnostics.
  Builder(sem).run(program);
}

Semantic analyze(Program& program) {
  Semantic sem;
  analyze(program, sem);
  return sem;
}

}  // namespace zoruze::js
