// A first compile in a fresh process cost several times a later one: the compiler's code and
// tables are paged in and its first allocations grow the heap. `zoruze dev` has about 150 ms
// of nothing to do while Node starts the sidecar, so it compiles a built-in module then, and
// the application's first module is compiled warm. Nothing of the application is read: the
// module is compiled in a throwaway application of its own.
#pragma once

namespace zoruze::dev {

// Compiles a small built-in TSX module (types, JSX, classes, imports) for the browser in a fresh
// directory under TMPDIR (or /tmp) that holds the package and the file it imports, and removes
// the directory again; parses a package manifest. Touches no shared state. False when any step
// failed (then less of the compiler was warmed; without the directory the module is compiled
// for the server, which asks the resolver nothing).
bool warm_up_compiler();

}  // namespace zoruze::dev
