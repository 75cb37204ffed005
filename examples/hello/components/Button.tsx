import type { ComponentChildren } from "preact";
import "./Button.css";

export default function Button(props: { onClick?: () => void; children: ComponentChildren }) {
  return (
    <button type="button" class="zoruze-button" onClick={props.onClick}>
      {props.children}
    </button>
  );
}
