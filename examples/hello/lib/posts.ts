export interface Post {
  slug: string;
  title: string;
  body: string;
}

export const posts: Post[] = [
  { slug: "hello-world", title: "Hello, world", body: "The first post, rendered on the server." },
  { slug: "islands", title: "Islands", body: "Only the components under islands/ run in the browser." },
];

export function findPost(slug: string): Post | undefined {
  return posts.find((p) => p.slug === slug);
}

export function formatCount(n: number): string {
  return n === 1 ? "1 click" : `${n} clicks`;
}
