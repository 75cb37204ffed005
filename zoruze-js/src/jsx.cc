// JSX to calls of the automatic runtime (import source "preact", no development variant):
//
//   <A x="1" key={k} {...p}>hi {v}</A>
//   import { jsxs as _jsxs } from "preact/jsx-runtime";
//   /* @__PURE__ */ _jsxs(A, { x: "1", ...p, children: ["hi ", v] }, k);
//
// A `key` after a spread keeps its place among the props, so such an element goes through
// createElement from "preact" with the children as extra arguments. The helpers are imported
// once, by one declaration after the directives, under local names no binding of the file
// uses.
#include <string>
#include <vector>

#include "node_builder.h"
#include "transforms.h"
#include "visit.h"

namespace zoruze::js {

namespace {

// Decides whether an attribute name can be printed as a bare property key. ASCII letters, _ and $
// are accepted anywhere and digits after the first byte. Every byte from 0x80 up is accepted
// without checking its Unicode class. data-id fails on the hyphen and becomes a string key, while
// aria2 passes.
bool is_identifier_name(std::string_view s) {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
              c >= 0x80 || (i > 0 && c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// A tag whose first byte is a lowercase ASCII letter, or that holds a hyphen, is passed as a
// string: div gives "div" and My-El gives "My-El". Foo becomes a reference to the binding Foo. An
// empty name is never intrinsic.
bool is_intrinsic(std::string_view name) {
  return !name.empty() && ((name[0] >= 'a' && name[0] <= 'z') || name.find('-') != name.npos);
}

// Indexes helper_import and local_; helper_count must stay last so that it equals the number of
// helpers.
enum Helper { Jsx, Jsxs, FragmentHelper, CreateElement, helper_count };

constexpr std::string_view helper_import[helper_count] = {"jsx", "jsxs", "Fragment", "createElement"};

class JsxTransform {
 public:
  JsxTransform(Arena& arena, Program& program, const Semantic& sem, std::vector<Diagnostic>& errors)
      : b_(arena), program_(program), sem_(sem), errors_(errors) {}

  // Helper names are chosen lazily while the body is rewritten, so the imports can only be added
  // after every statement has been visited.
  void run() {
    for (Node*& s : program_.body) visit(s);
    add_imports();
  }

 private:
  // Takes the slot by reference so a JSX node is replaced in place by the call built for it. Other
  // nodes are walked child by child, skipping kinds that is_childless reports.
  void visit(Node*& n) {
    if (!n) return;
    if (n->kind == NodeKind::JSXElement) {
      n = element(as<JSXElement>(n));
      return;
    }
    if (n->kind == NodeKind::JSXFragment) {
      n = fragment(as<JSXFragment>(n));
      return;
    }
    for_each_child(n, [this](Node*& c) {
      if (!is_childless(c->kind)) visit(c);
    });
  }

  // Returns the local name of a helper, choosing it on first use: _jsx, then _jsx2, _jsx3 and so
  // on while the name is reported as used or already belongs to another helper. The name is copied
  // into the arena because the std::string dies on return. any_ records that an import is needed.
  std::string_view helper(Helper h) {
    if (local_[h].empty()) {
      std::string base = "_" + std::string(helper_import[h]);
      std::string name = base;
      for (int i = 2; sem_.name_used(name) || taken(name); ++i) name = base + std::to_string(i);
      local_[h] = b_.a.copy(name);
      any_ = true;
    }
    return local_[h];
  }

  bool taken(std::string_view name) const {
    for (std::string_view l : local_)
      if (l == name) return true;
    return false;
  }

  // Turns a tag name into the call's first argument. this becomes a this expression and intrinsic
  // names become strings. Other identifiers become references that keep the tag's span.
  Node* tag(Node* name) {
    switch (name->kind) {
      case NodeKind::JSXIdentifier: {
        auto* id = as<JSXIdentifier>(name);
        if (id->name == "this") return b_.make<ThisExpression>();
        if (is_intrinsic(id->name)) return b_.str(id->name);
        auto* r = b_.ref(id->name);
        r->span = id->span;
        return r;
      }
      case NodeKind::JSXMemberExpression: {
        auto* m = as<JSXMemberExpression>(name);
        auto* out = b_.make<StaticMemberExpression>();
        Node* object = m->object;
        // The object of a member tag is a reference even when lowercase, so <a.b> reads the
        // binding a rather than the string "a". Deeper objects recurse through tag.
        if (object->kind == NodeKind::JSXIdentifier) {
          auto* id = as<JSXIdentifier>(object);
          out->object = id->name == "this" ? static_cast<Node*>(b_.make<ThisExpression>())
                                           : static_cast<Node*>(b_.ref(id->name));
        } else {
          out->object = tag(object);
        }
        out->property = b_.name(m->property->name);
        return out;
      }
      // A namespaced tag is reported and replaced by an empty string, so the rest of the file is
      // still transformed.
      default: {
        Diagnostic d;
        d.message = "A JSX tag name cannot be a namespaced name";
        d.labels.push_back({name->span, "namespaced tag name"});
        d.help = "use an identifier or a member expression as the tag name";
        errors_.push_back(std::move(d));
        return b_.str("");
      }
    }
  }

  // Namespaced attribute names always become string keys: xlink:href gives "xlink:href". The key
  // is built in a std::string and copied into the arena so the node does not point at a dead
  // buffer.
  Node* attribute_key(Node* name) {
    if (name->kind == NodeKind::JSXNamespacedName) {
      auto* ns = as<JSXNamespacedName>(name);
      std::string s = std::string(ns->ns->name) + ":" + std::string(ns->name->name);
      return b_.str(b_.a.copy(s));
    }
    std::string_view s = as<JSXIdentifier>(name)->name;
    if (is_identifier_name(s)) return b_.name(s);
    return b_.str(s);
  }

  // A bare attribute such as <A disabled/> has no value and becomes true. Expression containers
  // are unwrapped, and their contents are visited so nested JSX is rewritten too.
  Node* attribute_value(Node* v) {
    if (!v) {
      auto* t = b_.make<BooleanLiteral>();
      t->value = true;
      return t;
    }
    if (v->kind == NodeKind::JSXExpressionContainer) {
      Node* e = as<JSXExpressionContainer>(v)->expression;
      visit(e);
      return e;
    }
    if (v->kind == NodeKind::StringLiteral) {
      // printed from the decoded value: the raw text may hold entities and line breaks
      auto* s = b_.str(as<StringLiteral>(v)->value);
      s->span = v->span;
      return s;
    }
    // Any other value, such as an element, is visited and used directly.
    visit(v);
    return v;
  }

  // React's text rule: split into lines, trim the blanks at line joins, drop empty lines and
  // join the rest with one blank. Text on one line keeps its blanks, even when it is only blanks.
  Node* text(JSXText* t) {
    std::string_view v = t->value;
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '\n' || v[i] == '\r') {
        lines.push_back(v.substr(start, i - start));
        // A \r\n pair counts as one break, so CRLF line ends do not add an empty line.
        if (v[i] == '\r' && i + 1 < v.size() && v[i + 1] == '\n') ++i;
        start = i + 1;
      }
    }
    lines.push_back(v.substr(start));
    // Stays 0 when no line has content, which is how a one-line text of only blanks keeps them.
    std::size_t last_non_empty = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find_first_not_of(" \t") != std::string_view::npos) last_non_empty = i;
    std::string out;
    // Worked example: "  hi\n    there  \n  " splits into three lines. The first keeps its leading
    // blanks, loses its trailing ones and gets one joining blank. The second is trimmed to there,
    // and the third trims to empty and is dropped. The result is "  hi there".
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string line(lines[i]);
      for (char& c : line)
        if (c == '\t') c = ' ';
      // Leading blanks are removed on every line but the first, and trailing blanks on every line
      // but the last. Tabs were turned into spaces first so both trims see them.
      if (i != 0) line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
      if (i != lines.size() - 1) {
        std::size_t end = line.find_last_not_of(' ');
        line.erase(end == std::string::npos ? 0 : end + 1);
      }
      if (line.empty()) continue;
      // The joining blank follows every kept line except the last one with content, so "a\n\n b"
      // gives "a b".
      if (i != last_non_empty) line += ' ';
      out += line;
    }
    // An empty result means the text produces no child at all.
    if (out.empty()) return nullptr;
    return b_.str(b_.a.copy(out));
  }

  void children(NodeList<Node*>& in, std::vector<Node*>& out) {
    for (Node* c : in) {
      switch (c->kind) {
        case NodeKind::JSXText:
          if (Node* s = text(as<JSXText>(c))) out.push_back(s);
          break;
        case NodeKind::JSXExpressionContainer: {
          Node* e = as<JSXExpressionContainer>(c)->expression;
          if (e->kind == NodeKind::JSXEmptyExpression) break;
          visit(e);
          out.push_back(e);
          break;
        }
        case NodeKind::JSXSpreadChild: {
          Diagnostic d;
          d.message = "Spread children are not supported by the JSX runtime";
          d.labels.push_back({c->span, "spread child"});
          d.help = "pass the array as one child: {items}";
          errors_.push_back(std::move(d));
          break;
        }
        default: {
          Node* e = c;
          visit(e);
          out.push_back(e);
          break;
        }
      }
    }
  }

  // A literal spread is inlined only when it has no non-computed __proto__ key. In a literal, that
  // key sets the prototype instead of making an own property, and spreading copies own properties
  // only, so inlining would change the result. A computed ["__proto__"] makes an own property and
  // is allowed.
  static bool has_proto(const ObjectExpression* o) {
    for (const Node* p : o->properties) {
      if (p->kind != NodeKind::Property || as<Property>(p)->computed) continue;
      const Node* k = as<Property>(p)->key;
      if ((k->kind == NodeKind::IdentifierName && as<IdentifierName>(k)->name == "__proto__") ||
          (k->kind == NodeKind::StringLiteral && as<StringLiteral>(k)->value == "__proto__"))
        return true;
    }
    return false;
  }

  Property* prop(Node* key, Node* value) {
    auto* p = b_.make<Property>();
    p->key = key;
    p->value = value;
    return p;
  }

  // The first pass only decides the form of the call; the second builds the props. For example, <A
  // {...p} key={k}/> gives a createElement call with { ...p, key: k }, while <A key={k} {...p}/>
  // gives a jsx call with { ...p } and k.
  Node* build(Node* type, NodeList<Node*>* attributes, NodeList<Node*>& kids, Span span) {
    // key after a spread: createElement keeps the props in their written order
    bool spread_seen = false, key_after_spread = false;
    if (attributes) {
      for (Node* a : *attributes) {
        if (a->kind == NodeKind::JSXSpreadAttribute) spread_seen = true;
        else if (spread_seen && as<JSXAttribute>(a)->name->kind == NodeKind::JSXIdentifier &&
                 as<JSXIdentifier>(as<JSXAttribute>(a)->name)->name == "key")
          key_after_spread = true;
      }
    }
    std::vector<Node*> props;
    Node* key = nullptr;
    if (attributes) {
      for (Node* a : *attributes) {
        if (a->kind == NodeKind::JSXSpreadAttribute) {
          // {...{ a: 1 }} spreads a literal: its properties join the props directly
          Node* arg = as<JSXSpreadAttribute>(a)->argument;
          if (arg->kind == NodeKind::ObjectExpression && !has_proto(as<ObjectExpression>(arg))) {
            visit(arg);
            for (Node* p : as<ObjectExpression>(arg)->properties) props.push_back(p);
            continue;
          }
          auto* s = b_.make<SpreadElement>();
          s->argument = as<JSXSpreadAttribute>(a)->argument;
          visit(s->argument);
          props.push_back(s);
          continue;
        }
        auto* attr = as<JSXAttribute>(a);
        Node* value = attribute_value(attr->value);
        // Unless a key follows a spread, the key attribute is taken out of the props and passed as
        // the third argument, so a bare key passes true.
        if (!key_after_spread && attr->name->kind == NodeKind::JSXIdentifier &&
            as<JSXIdentifier>(attr->name)->name == "key") {
          key = value;
          continue;
        }
        props.push_back(prop(attribute_key(attr->name), value));
      }
    }
    // Children are built after the attributes, so JSX nested in either is rewritten in source
    // order.
    std::vector<Node*> child_nodes;
    children(kids, child_nodes);

    CallExpression* call;
    if (key_after_spread) {
      auto* obj = b_.make<ObjectExpression>();
      obj->properties = make_list(b_.a, props);
      std::vector<Node*> args{type, obj};
      args.insert(args.end(), child_nodes.begin(), child_nodes.end());
      // createElement takes the children as extra arguments after the props, and the key stays
      // among the props.
      call = b_.call(b_.ref(helper(CreateElement)), args);
    } else {
      // One child becomes the children prop itself and uses jsx. Two or more become an array and
      // use jsxs. With none, the children prop is left out and jsx is used.
      if (child_nodes.size() == 1) {
        props.push_back(prop(b_.name("children"), child_nodes[0]));
      } else if (child_nodes.size() > 1) {
        auto* arr = b_.make<ArrayExpression>();
        arr->elements = make_list(b_.a, child_nodes);
        props.push_back(prop(b_.name("children"), arr));
      }
      auto* obj = b_.make<ObjectExpression>();
      obj->properties = make_list(b_.a, props);
      std::vector<Node*> args{type, obj};
      if (key) args.push_back(key);
      call = b_.call(b_.ref(helper(child_nodes.size() > 1 ? Jsxs : Jsx)), args);
    }
    call->pure = true;
    call->span = span;
    return call;
  }

  Node* element(JSXElement* e) {
    Node* type = tag(e->opening->name);
    return build(type, &e->opening->attributes, e->children, e->span);
  }

  Node* fragment(JSXFragment* f) {
    Node* type = b_.ref(helper(FragmentHelper));
    return build(type, nullptr, f->children, f->span);
  }

  // Builds at most two imports, the runtime helpers from preact/jsx-runtime and createElement from
  // preact, with specifiers in Helper order. They go after the leading directives so the directive
  // prologue stays first. The program is marked as a module because import declarations are only
  // valid there.
  void add_imports() {
    if (!any_) return;
    std::vector<Node*> runtime, preact;
    for (int i = 0; i < helper_count; ++i) {
      Helper h = static_cast<Helper>(i);
      if (local_[h].empty()) continue;
      auto* s = b_.make<ImportSpecifier>();
      s->imported = b_.name(helper_import[h]);
      s->local = b_.binding(local_[h]);
      (h == CreateElement ? preact : runtime).push_back(s);
    }
    std::vector<Node*> added;
    auto declaration = [&](std::vector<Node*>& specifiers, std::string_view source) {
      if (specifiers.empty()) return;
      auto* d = b_.make<ImportDeclaration>();
      d->specifiers = make_list(b_.a, specifiers);
      d->source = b_.str(source);
      d->has_specifier_braces = true;
      added.push_back(d);
    };
    declaration(runtime, "preact/jsx-runtime");
    declaration(preact, "preact");
    std::vector<Node*> body;
    std::size_t i = 0;
    while (i < program_.body.size && program_.body[i]->kind == NodeKind::Directive)
      body.push_back(program_.body[i++]);
    body.insert(body.end(), added.begin(), added.end());
    for (; i < program_.body.size; ++i) body.push_back(program_.body[i]);
    program_.body = make_list(b_.a, body);
    program_.is_module = true;
  }

  NodeBuilder b_;
  Program& program_;
  const Semantic& sem_;
  std::vector<Diagnostic>& errors_;
  // Each entry is empty until helper first names that helper; indexed by Helper.
  std::string_view local_[helper_count];
  // add_imports does nothing while this is false.
  bool any_ = false;
};

}  // namespace

// Rewrites all JSX in program in place. Problems are appended to errors, which is never cleared
// here.
void transform_jsx(Arena& arena, Program& program, const Semantic& semantic,
                   std::vector<Diagnostic>& errors) {
  JsxTransform(arena, program, semantic, errors).run();
}

}  // namespace zoruze::js
