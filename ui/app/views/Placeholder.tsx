/** A view whose contents are still to come; the route and its heading are in place. */
export function Placeholder({ title }: { title: string }) {
  return (
    <section className="placeholder-view">
      <h1>{title}</h1>
    </section>
  );
}
