// The JSX automatic runtime: each case compiles a JSX file and compares it with hand-written
// JavaScript printed by the same printer.
#include <gtest/gtest.h>

#include "compile_for_test.h"

namespace zoruze::js {
namespace {

using testing::compile;

// `name` only labels the trace. `jsx` is compiled as a .jsx file and `js` as plain JavaScript.
struct Case {
  std::string_view name;
  std::string_view jsx;
  std::string_view js;
};

// This is the runtime import expected when `_jsx` is the only helper used. The Text cases put it
// in front of their expected call.
constexpr std::string_view rt = "import { jsx as _jsx } from 'preact/jsx-runtime'; ";

// Both sides go through the same compile and printer, so only the shape of the output is compared.
// Rules shown here: more than one child switches to `_jsxs` with an array. `key` becomes the third
// argument. A key after a spread falls back to `createElement` from 'preact', with children as
// extra arguments. An empty expression child is dropped, but its comment is kept after the call. A
// dashed tag name is intrinsic.
TEST(Jsx, Shapes) {
  for (const Case& c : std::initializer_list<Case>{
           {"intrinsic with props", "<div id='a' hidden n={1} />;",
            "import { jsx as _jsx } from 'preact/jsx-runtime'; "
            "/* @__PURE__ */ _jsx('div', { id: 'a', hidden: true, n: 1 });"},
           {"component and member tags", "<A><b.C /></A>;",
            "import { jsx as _jsx } from 'preact/jsx-runtime'; "
            "/* @__PURE__ */ _jsx(A, { children: /* @__PURE__ */ _jsx(b.C, {}) });"},
           {"static children use jsxs", "<p>a{b}<i /></p>;",
            "import { jsx as _jsx, jsxs as _jsxs } from 'preact/jsx-runtime'; "
            "/* @__PURE__ */ _jsxs('p', { children: ['a', b, /* @__PURE__ */ _jsx('i', {})] });"},
           {"key is the third argument", "<li key={k} a='1' />;",
            "import { jsx as _jsx } from 'preact/jsx-runtime'; "
            "/* @__PURE__ */ _jsx('li', { a: '1' }, k);"},
           {"spread of an object literal is flattened", "<X {...{ a: 1, ...q }} b='2' />;",
            "import { jsx as _jsx } from 'preact/jsx-runtime'; "
            "/* @__PURE__ */ _jsx(X, { a: 1, ...q, b: '2' });"},
           {"spreads in order", "<X a={1} {...p} b />;",
            "import { jsx as _jsx } from 'preact/jsx-runtime'; "
            "/* @__PURE__ */ _jsx(X, { a: 1, ...p, b: true });"},
           {"key after a spread uses createElement", "<X {...p} key='k'>t</X>;",
            "import { createElement as _createElement } from 'preact'; "
            "/* @__PURE__ */ _createElement(X, { ...p, key: 'k' }, 't');"},
           {"fragment", "<>x</>;",
            "import { jsx as _jsx, Fragment as _Fragment } from 'preact/jsx-runtime'; "
            "/* @__PURE__ */ _jsx(_Fragment, { children: 'x' });"},
           {"dashed and namespaced attribute names", "<svg data-x='1' xlink:href='#a' />;",
            "import { jsx as _jsx } from 'preact/jsx-runtime'; "
            "/* @__PURE__ */ _jsx('svg', { 'data-x': '1', 'xlink:href': '#a' });"},
           {"dashed tag is intrinsic", "<my-el />;",
            "import { jsx as _jsx } from 'preact/jsx-runtime'; /* @__PURE__ */ _jsx('my-el', {});"},
           {"empty expression child dropped", "<a>{/* c */}</a>;",
            "import { jsx as _jsx } from 'preact/jsx-runtime'; /* @__PURE__ */ _jsx('a', {}); /* c */"},
           {"element as attribute value", "<A x=<b /> />;",
            "import { jsx as _jsx } from 'preact/jsx-runtime'; "
            "/* @__PURE__ */ _jsx(A, { x: /* @__PURE__ */ _jsx('b', {}) });"},
           {"import after directives", "'use client'; <a />;",
            "'use client'; import { jsx as _jsx } from 'preact/jsx-runtime'; "
            "/* @__PURE__ */ _jsx('a', {});"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compile(c.jsx, "a.jsx"), compile(c.js, "expected.js"));
  }
}

TEST(Jsx, Text) {
  struct TextCase {
    std::string_view jsx;
    std::string_view child;  // the children value as JavaScript
  };
  for (const TextCase& c : std::initializer_list<TextCase>{
           {"<a>  two  words  </a>", "'  two  words  '"},
           {"<a>\n  line one\n    line two  \n</a>", "'line one line two'"},
           {"<a>\n\n   \n  only\n\n</a>", "'only'"},
           {"<a>x\ty</a>", "'x y'"},
           {"<a> </a>", "' '"},
           {"<a>a &amp; b &nbsp;</a>", "'a & b \\u00a0'"},
       }) {
    SCOPED_TRACE(c.jsx);
    // The expected output is the runtime import plus a `_jsx('a', ...)` call with the child as its
    // `children` value.
    std::string want = compile(std::string(rt) + "/* @__PURE__ */ _jsx('a', { children: " +
                                   std::string(c.child) + " });",
                               "expected.js");
    // The `;` makes the element an expression statement.
    EXPECT_EQ(compile(std::string(c.jsx) + ";", "a.jsx"), want);
  }
  // a child of white space and line breaks only is no child
  EXPECT_EQ(compile("<a>\n   \n</a>;", "a.jsx"),
            compile(std::string(rt) + "/* @__PURE__ */ _jsx('a', {});", "expected.js"));
}

// A binding already named `_jsx` makes the helper import take the name `_jsx2`. The user's binding
// stays unchanged.
TEST(Jsx, HelperNamesAvoidBindings) {
  EXPECT_EQ(compile("const _jsx = 1; <a />;", "a.jsx"),
            compile("import { jsx as _jsx2 } from 'preact/jsx-runtime'; const _jsx = 1; "
                    "/* @__PURE__ */ _jsx2('a', {});",
                    "expected.js"));
}

// In .tsx the type argument `<T>` on the tag is dropped. The runtime import is placed before the
// remaining imports.
TEST(Jsx, TypeScriptJsxAndElision) {
  // an unused React default import goes in a TypeScript file; the tag keeps its import
  EXPECT_EQ(compile("import React from 'react'; import { Box } from './box'; <Box<T> />;", "a.tsx"),
            compile("import { jsx as _jsx } from 'preact/jsx-runtime'; import { Box } from './box'; "
                    "/* @__PURE__ */ _jsx(Box, {});",
                    "expected.js"));
}

// The member tag `UI.Button` counts as a use of the `UI` namespace import. The unused `Unused`
// import is removed.
TEST(Jsx, MemberTagKeepsItsNamespaceImport) {
  EXPECT_EQ(compile("import * as UI from './ui'; import * as Unused from './u'; <UI.Button />;", "a.tsx"),
            compile("import { jsx as _jsx } from 'preact/jsx-runtime'; import * as UI from './ui'; "
                    "/* @__PURE__ */ _jsx(UI.Button, {});",
                    "expected.js"));
}

// Namespaced tag names and spread children pass the parser but fail in the JSX transform. Only a
// fragment of each message is checked.
TEST(Jsx, Errors) {
  struct ErrorCase {
    std::string_view jsx;
    std::string_view message;
  };
  for (const ErrorCase& c : std::initializer_list<ErrorCase>{
           {"<a:b />;", "namespaced"},
           {"<a>{...items}</a>;", "Spread children"},
       }) {
    SCOPED_TRACE(c.jsx);
    std::string out = compile(c.jsx, "a.jsx");
    // `rfind(prefix, 0) == 0` tests that the output starts with "transform:".
    EXPECT_EQ(out.rfind("transform:", 0), 0u) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace zoruze::js
