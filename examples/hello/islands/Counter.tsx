import { useState } from "preact/hooks";
import Button from "../components/Button.tsx";
import { formatCount } from "../lib/posts.ts";

export default function Counter({ start = 0, label = "Count" }: { start?: number; label?: string }) {
  const [count, setCount] = useState(start);
  return (
    <div class="counter">
      <span class="counter-label">{label}</span>: <output class="counter-value">{formatCount(count)}</output>{" "}
      <Button onClick={() => setCount(count + 1)}>+1</Button>
    </div>
  );
}
