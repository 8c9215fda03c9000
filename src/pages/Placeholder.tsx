import { PageHeading } from "../components/ui/Headings";

/** A screen whose full version comes later; it keeps the route and frame working. */
export default function Placeholder({ title }: { title: string }) {
  return (
    <div className="page">
      <PageHeading title={title} description="This screen is on its way." />
    </div>
  );
}
