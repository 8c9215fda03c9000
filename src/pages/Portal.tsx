import { BrandWord } from "../components/ui/Brand";

/** The client payment page; it needs no sign-in and loads no workspace. */
export default function Portal({ token }: { token: string }) {
  return (
    <div className="standalone-page">
      <BrandWord />
      <h1>Invoice payment</h1>
      <p className="muted">The payment page for this link is on its way.</p>
      <p className="muted mono">{token.slice(0, 8)}…</p>
    </div>
  );
}
