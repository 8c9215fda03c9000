import { useState, type FormEvent } from "react";
import { Button } from "../components/ui/Button";
import { BrandWord } from "../components/ui/Brand";
import { ErrorMessage } from "../components/ui/ErrorMessage";
import { Field } from "../components/ui/Field";
import { onboard } from "../lib/api/account";
import { deviceTimeZone, parseDollars } from "../lib/format";
import { formError } from "../lib/form-errors";
import { onboardingSchema } from "../lib/schemas/requests";
import { useWorkspaceMutation } from "../lib/use-workspace-mutation";

const fieldMessages = {
  name: "Enter a business name.",
  businessEmail: "Enter a valid invoice contact email.",
  businessAddress: "Keep the business address under 2,000 characters.",
};

export default function Onboarding({ onDone }: { onDone: () => Promise<void> }) {
  const [form, setForm] = useState({
    name: "",
    businessEmail: "",
    businessAddress: "",
    timezone: deviceTimeZone(),
    rate: "150.00",
  });
  const set = (key: keyof typeof form) => (event: { target: { value: string } }) =>
    setForm((current) => ({ ...current, [key]: event.target.value }));
  const create = useWorkspaceMutation({
    send: async (current: typeof form, key) => {
      let body;
      try {
        body = onboardingSchema.parse({
          name: current.name,
          businessEmail: current.businessEmail.trim(),
          businessAddress: current.businessAddress,
          timezone: current.timezone.trim(),
          defaultRate: parseDollars(current.rate.trim()),
        });
      } catch (failure) {
        throw formError(failure, fieldMessages);
      }
      return onboard(body, key);
    },
    // The reset after it loads the new workspace from scratch.
    invalidates: [],
    onSuccess: onDone,
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    create.mutate(form);
  };

  return (
    <main className="onboarding">
      <BrandWord />
      <form className="onboarding-card" onSubmit={submit} noValidate>
        <p className="eyebrow">MAKE YOURSELF AT HOME</p>
        <h1>
          Your name.
          <br />
          Your good work.
        </h1>
        <p className="muted">A few essentials, then you can start tracking. Payment setup can wait.</p>
        <Field label="Business / studio name">
          <input required placeholder="Your name or studio" maxLength={120} value={form.name} onChange={set("name")} />
        </Field>
        <Field label="Invoice contact email">
          <input type="email" required value={form.businessEmail} onChange={set("businessEmail")} />
        </Field>
        <Field label="Business address">
          <textarea rows={2} maxLength={2000} value={form.businessAddress} onChange={set("businessAddress")} />
        </Field>
        <Field label="Time zone">
          <input required value={form.timezone} onChange={set("timezone")} />
        </Field>
        <Field label="Default hourly rate · USD">
          <input required inputMode="decimal" pattern="\d+(\.\d{1,2})?" value={form.rate} onChange={set("rate")} />
        </Field>
        <ErrorMessage error={create.error} />
        <Button type="submit" busy={create.isPending}>
          Create my workspace
        </Button>
      </form>
    </main>
  );
}
