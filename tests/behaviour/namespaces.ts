namespace Geometry {
  export const unit = 2;
  export let counter = 0;
  export function area(r: number): number {
    counter++;
    return r * r * unit;
  }
  export namespace Inner {
    export const depth = unit + 1;
  }
  export enum Shape { Circle, Square }
  interface Hidden { x: number }
  export type Alias = Hidden;
}
namespace A.B.C {
  export const deep = "abc";
}
class Point { constructor(public x: number) {} }
namespace Point {
  export const origin = new Point(0);
}
namespace TypesOnly { export interface I {} }
console.log(Geometry.area(3), Geometry.counter, Geometry.Inner.depth, Geometry.Shape.Square);
console.log(A.B.C.deep, Point.origin.x, typeof TypesOnly);
