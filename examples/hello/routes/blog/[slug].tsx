import Layout from "../../components/Layout.tsx";
import { findPost } from "../../lib/posts.ts";

export function title({ params }: { params: { slug: string } }) {
  return findPost(params.slug)?.title ?? "Post not found";
}

export default function BlogPost({ params }: { params: { slug: string } }) {
  const post = findPost(params.slug);
  if (!post) {
    return (
      <Layout title="Post not found">
        <p>There is no post named “{params.slug}”.</p>
      </Layout>
    );
  }
  return (
    <Layout title={post.title}>
      <article class="post">{post.body}</article>
    </Layout>
  );
}
