import Layout from "../components/Layout.tsx";
import Counter from "../islands/Counter.tsx";
import { posts } from "../lib/posts.ts";

export const title = "zoruze hello";

export default function Home() {
  return (
    <Layout title="zoruze hello">
      <p class="greeting">{import.meta.env.PUBLIC_GREETING}</p>
      <p>This page is rendered on the server; the counter below is an island that runs in the browser.</p>
      <Counter start={0} label="Clicks" />
      <h2>Posts</h2>
      <ul>
        {posts.map((p) => (
          <li key={p.slug}>
            <a href={`/blog/${p.slug}`}>{p.title}</a>
          </li>
        ))}
      </ul>
    </Layout>
  );
}
