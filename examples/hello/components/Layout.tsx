import type { ComponentChildren } from "preact";

export default function Layout({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <div class="layout">
      <header>
        <nav>
          <a href="/">Home</a> · <a href="/about">About</a> · <a href="/blog/hello-world">Blog</a> ·{" "}
          <a href="/api/hello">API</a>
        </nav>
      </header>
      <main>
        <h1>{title}</h1>
        {children}
      </main>
    </div>
  );
}
