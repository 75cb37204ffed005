class Base {
  constructor(protected readonly name: string) {}
  hello(): string { return "base " + this.name; }
}
class Derived extends Base {
  declare extra: number;
  count = 1;
  constructor(name: string, private level: number, public tag = "t") {
    console.log("before super");
    super(name);
    console.log("after super", this.level, this.tag, this.count);
  }
  override hello(): string { return super.hello() + " " + this.level; }
  overload(a: string): string;
  overload(a: number): number;
  overload(a: any): any { return a; }
}
abstract class Shape { abstract area(): number; describe(): string { return "area " + this.area(); } }
class Sq extends Shape { constructor(private s: number) { super(); } area() { return this.s ** 2; } }
const d = new Derived("n", 2);
console.log(d.hello(), "extra" in d, Object.keys(d).join(","));
console.log(new Sq(3).describe());
