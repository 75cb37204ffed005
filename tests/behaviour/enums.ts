enum Color { Red, Green = 5, Blue }
enum Flags { None = 0, A = 1 << 0, B = 1 << 1, AB = A | B, Neg = -AB, Inv = ~None }
enum Text { Hello = "hello", World = `w${"orld"}` }
enum Merged { X }
enum Merged { Y = X + 10 }
const enum Dir { Up = 1, Down }
const side = (): number => 3;
enum Computed { S = side(), T = S * 2 }
console.log(Color.Red, Color.Green, Color.Blue, Color[5], Color[6]);
console.log(Flags.AB, Flags.Neg, Flags.Inv, Flags[3]);
console.log(Text.Hello, Text.World, (Text as any)["hello"]);
console.log(Merged.X, Merged.Y, Merged[10]);
console.log(Dir.Up, Dir.Down, Dir[2]);
console.log(Computed.S, Computed.T, Computed[6]);
console.log(JSON.stringify(Object.keys(Color)));
