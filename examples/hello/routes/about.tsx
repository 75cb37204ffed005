import Layout from "../components/Layout.tsx";

export const title = "About";

export default function About() {
  return (
    <Layout title="About">
      <p class="about">zoruze compiles TypeScript and JSX itself and renders pages with Preact.</p>
    </Layout>
  );
}
