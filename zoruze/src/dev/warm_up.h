// A first compile in a fresh process cost several times a later one: the compiler's code and
// tables are paged in and its first allocations grow the heap. `zoruze dev` has about 150 ms
// of nothing to do while Node starts the sidecar, so it compiles a built-in module then, and
// the application's first module is compiled warm. Nothing of the application is read.
#pragma once

namespace zoruze::dev {

// Compiles a small built-in TSX module (types, JSX, classes, imports) for the server and parses
// a package manifest, discarding both. Touches no file and no shared state. False when either
// failed (then less of the compiler was warmed).
bool warm_up_compiler();

}  // namespace zoruze::dev
