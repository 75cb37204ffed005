import { sideEffect } from "./side.js";
import type { OnlyType } from "./types.js";
import { value, type Ty } from "./values.js";
import Unused from "./unused.js";
import {} from "./empty.js";
import "./marker.js";
let typed: OnlyType | Ty | typeof sideEffect = value;
console.log(typed, (globalThis as any).loaded.join(","));
