import { useState, type FormEvent } from "react";
import { useIsMutating } from "@tanstack/react-query";
import { Monitor } from "lucide-react";
import { Button } from "../components/ui/Button";
import { BrandWord, Monogram } from "../components/ui/Brand";
import { ErrorMessage } from "../components/ui/ErrorMessage";
import { Field } from "../components/ui/Field";
import { callbackUrl, connectDevice, sendMagicLink, signInWithGoogle } from "../lib/api/account";
import { useConfig } from "../lib/api/config";
import { openExternal } from "../lib/api-client";
import { signInDemo } from "../lib/session";
import { brand } from "../lib/brand";
import { isDesktop } from "../lib/native";
import { useWorkspaceMutation } from "../lib/use-workspace-mutation";

const DEFAULT_APP_URL = "http://localhost:1420";

interface SignInProps {
  pathname: string;
  onSignedIn: () => Promise<void>;
  /** Tests choose the variant; the app uses the detected host. */
  desktop?: boolean;
}

export default function SignIn({ pathname, onSignedIn, desktop = isDesktop }: SignInProps) {
  const config = useConfig();
  // The last attempt's failure, whichever of the ways in it was.
  const [error, setError] = useState<Error | null>(null);
  const busy = useIsMutating() > 0;
  const demo = useWorkspaceMutation({
    send: () => signInDemo({ desktop }),
    invalidates: [],
    onSuccess: onSignedIn,
    report: setError,
  });

  return (
    <main className="sign-in">
      <div className="drag-strip" data-drag-region />
      <header className="sign-in-brand">
        <BrandWord />
        <p className="eyebrow">A LITTLE ORDER FOR INDEPENDENT WORK</p>
      </header>
      <section className="sign-in-card">
        <Monogram />
        <p className="eyebrow">YOUR WORK HAS VALUE</p>
        <h1>
          A clear head.
          <br />
          A closed kes.
        </h1>
        <p className="muted">
          Track the work. Know what it earns.
          <br />
          Get back to the part you love.
        </p>
        {desktop ? (
          <DesktopSignIn appUrl={config.data?.appUrl ?? DEFAULT_APP_URL} report={setError} onSignedIn={onSignedIn} />
        ) : (
          <BrowserSignIn
            callback={callbackUrl(pathname)}
            googleEnabled={config.data?.googleEnabled ?? false}
            report={setError}
          />
        )}
        <ErrorMessage error={error ?? config.error} />
        {config.data?.demoEnabled ? (
          <div className="demo-offer">
            <p className="eyebrow">Take a look around</p>
            <Button
              kind="secondary"
              busy={demo.isPending}
              disabled={busy}
              onClick={() => demo.mutate()}
            >
              Explore the demo workspace
            </Button>
            <p className="muted small">Fictional clients. Real workflows. No real charges.</p>
          </div>
        ) : null}
      </section>
      <footer className="sign-in-footer muted">
        <span>{brand.tagline}</span>
        {desktop ? (
          <span>
            <Monitor size={12} aria-hidden="true" /> Native desktop · {brand.name} {brand.version} for Linux, built in C++
          </span>
        ) : (
          <span>Cloud workspace</span>
        )}
      </footer>
    </main>
  );
}

type Report = (error: Error | null) => void;

// Signing in changes no workspace read yet; the reset after it loads everything.
function DesktopSignIn({
  appUrl,
  report,
  onSignedIn,
}: {
  appUrl: string;
  report: Report;
  onSignedIn: () => Promise<void>;
}) {
  const [token, setToken] = useState("");
  const openBrowser = useWorkspaceMutation({
    send: () => openExternal(`${appUrl.replace(/\/$/, "")}/connect`, { desktop: true }),
    invalidates: [],
    report,
  });
  const connect = useWorkspaceMutation({
    send: (pasted: string) => connectDevice(pasted),
    invalidates: [],
    onSuccess: async () => {
      setToken("");
      await onSignedIn();
    },
    report,
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    connect.mutate(token);
  };
  return (
    <div className="sign-in-actions">
      <Button onClick={() => openBrowser.mutate()}>Sign in through your browser</Button>
      <form onSubmit={submit} className="sign-in-form">
        <Field label="Desktop connection token" hint="After signing in, create a desktop token in the browser.">
          <input
            type="password"
            autoComplete="off"
            placeholder="Paste your ks_… token"
            value={token}
            onChange={(event) => setToken(event.target.value)}
          />
        </Field>
        <Button type="submit" kind="secondary" busy={connect.isPending} disabled={token.length === 0}>
          Connect this desktop
        </Button>
      </form>
    </div>
  );
}

function BrowserSignIn({ callback, googleEnabled, report }: { callback: string; googleEnabled: boolean; report: Report }) {
  const [email, setEmail] = useState("");
  const [sentTo, setSentTo] = useState<string | null>(null);
  const sendLink = useWorkspaceMutation({
    send: (address: string, key) => sendMagicLink(address, callback, key),
    invalidates: [],
    onSuccess: (_, address) => setSentTo(address),
    report,
  });
  const google = useWorkspaceMutation({
    send: (_: void, key) => signInWithGoogle(callback, key),
    invalidates: [],
    onSuccess: (reply) => window.location.assign(reply.url),
    report,
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    sendLink.mutate(email.trim());
  };
  return (
    <div className="sign-in-actions">
      {sentTo ? (
        <div className="sent-notice" role="status">
          <strong>Check your inbox.</strong>
          <p className="muted">A single-use sign-in link is on its way to {sentTo}. It expires in ten minutes.</p>
          <button type="button" className="text-button" onClick={() => setSentTo(null)}>
            Use a different email
          </button>
        </div>
      ) : (
        <form onSubmit={submit} className="sign-in-form">
          <Field label="Your email">
            <input
              type="email"
              required
              autoComplete="email"
              placeholder="you@studio.example"
              value={email}
              onChange={(event) => setEmail(event.target.value)}
            />
          </Field>
          <Button type="submit" busy={sendLink.isPending}>
            Send me a sign-in link
          </Button>
        </form>
      )}
      {googleEnabled ? (
        <Button kind="secondary" busy={google.isPending} onClick={() => google.mutate()}>
          Continue with Google
        </Button>
      ) : null}
    </div>
  );
}
