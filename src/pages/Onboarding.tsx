import { useState, type FormEvent } from "react";
import { Button } from "../components/ui/Button";
import { BrandWord } from "../components/ui/Brand";
import { ErrorMessage } from "../components/ui/ErrorMessage";
import { Field } from "../components/ui/Field";
import { onboard } from "../lib/api/account";
import { deviceTimeZone, parseDollars } from "../lib/format";
import { formError } from "../lib/form-errors";
import { onboardingSchema } from "../lib/schemas";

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
  const [error, setError] = useState<unknown>(null);
  const [busy, setBusy] = useState(false);
  const set = (key: keyof typeof form) => (event: { target: { value: string } }) =>
    setForm((current) => ({ ...current, [key]: event.target.value }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    try {
      const body = onboardingSchema.parse({
        name: form.name,
        businessEmail: form.businessEmail.trim(),
        businessAddress: form.businessAddress,
        timezone: form.timezone.trim(),
        defaultRate: parseDollars(form.rate.trim()),
      });
      setBusy(true);
      await onboard(body);
      await onDone();
    } catch (failure) {
      setError(formError(failure, fieldMessages));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="onboarding">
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
        <ErrorMessage error={error} />
        <Button type="submit" busy={busy}>
          Create my workspace
        </Button>
      </form>
    </div>
  );
}
