// API routes export one function per HTTP method; each takes a Request and returns a Response.
export function GET(request: Request): Response {
  const name = new URL(request.url).searchParams.get("name") ?? "world";
  return Response.json({ message: `Hello, ${name}!`, greeting: import.meta.env.PUBLIC_GREETING });
}

export async function POST(request: Request): Promise<Response> {
  const body = await request.text();
  return Response.json({ received: body }, { status: 201 });
}
