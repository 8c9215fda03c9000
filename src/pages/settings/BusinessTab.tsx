import { useState, type FormEvent } from "react";
import { Check } from "lucide-react";
import { Button } from "../../components/ui/Button";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { Field } from "../../components/ui/Field";
import { SectionHeading } from "../../components/ui/Headings";
import { saveSettings } from "../../lib/api/account";
import { parseDollars } from "../../lib/format";
import { formError } from "../../lib/form-errors";
import { ROUNDING_MINUTES } from "../../lib/schemas/common";
import { workspaceSettingsSchema } from "../../lib/schemas/requests";
import { type Workspace } from "../../lib/schemas/workspace";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";
import { useWorkspace } from "../../lib/workspace-context";
import type { TabProps } from "./tab-props";
import { useConfig } from "../../lib/api/config";

const TIME_ZONE_SUGGESTIONS = [
  "America/Chicago",
  "America/New_York",
  "America/Los_Angeles",
  "America/Denver",
  "Europe/London",
  "UTC",
];

function dollars(cents: number | null): string {
  return cents === null ? "" : (cents / 100).toFixed(2);
}

export interface BusinessForm {
  name: string;
  businessEmail: string;
  businessAddress: string;
  timezone: string;
  weekStart: string;
  defaultRate: string;
  targetRate: string;
  costRate: string;
  capacityHours: string;
  paymentTerms: string;
  roundingMinutes: string;
  aiEnabled: boolean;
  digestEnabled: boolean;
}

export function formFromWorkspace(workspace: Workspace): BusinessForm {
  return {
    name: workspace.name,
    businessEmail: workspace.business_email,
    businessAddress: workspace.business_address,
    timezone: workspace.timezone,
    weekStart: String(workspace.week_start),
    defaultRate: dollars(workspace.default_rate),
    targetRate: dollars(workspace.target_rate),
    costRate: dollars(workspace.cost_rate),
    capacityHours: workspace.capacity_seconds === null ? "" : String(Math.round(workspace.capacity_seconds / 360) / 10),
    paymentTerms: String(workspace.payment_terms),
    roundingMinutes: String(workspace.rounding_minutes),
    aiEnabled: workspace.ai_enabled,
    digestEnabled: workspace.digest_enabled,
  };
}

/** Every day the server accepts as a week start, numbered from Sunday (0). */
export const WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"] as const;

const CAPACITY_MESSAGE = "Enter a weekly capacity from 1 to 168 hours.";
const TERMS_MESSAGE = "Enter payment terms from 0 to 365 days.";

/** Builds the PUT body: dollars to cents, blanks to null, hours to seconds. */
export function settingsBody(form: BusinessForm) {
  const optionalDollars = (text: string) => (text.trim() === "" ? null : parseDollars(text.trim()));
  let capacitySeconds: number | null = null;
  if (form.capacityHours.trim() !== "") {
    const hours = Number(form.capacityHours);
    if (!Number.isFinite(hours) || hours < 1 || hours > 168) throw new Error(CAPACITY_MESSAGE);
    capacitySeconds = Math.round(hours * 3600);
  }
  const terms = Number(form.paymentTerms);
  if (form.paymentTerms.trim() === "" || !Number.isInteger(terms) || terms < 0 || terms > 365) {
    throw new Error(TERMS_MESSAGE);
  }
  return workspaceSettingsSchema.parse({
    name: form.name,
    businessEmail: form.businessEmail.trim(),
    businessAddress: form.businessAddress,
    timezone: form.timezone.trim(),
    defaultRate: parseDollars(form.defaultRate.trim()),
    targetRate: optionalDollars(form.targetRate),
    costRate: optionalDollars(form.costRate),
    capacitySeconds,
    paymentTerms: terms,
    weekStart: Number(form.weekStart),
    roundingMinutes: Number(form.roundingMinutes),
    aiEnabled: form.aiEnabled,
    digestEnabled: form.digestEnabled,
  });
}

const fieldMessages = {
  name: "Enter a business name.",
  businessEmail: "Enter a valid invoice contact email.",
  businessAddress: "Keep the business address under 2,000 characters.",
};

export function BusinessTab({ onError }: TabProps) {
  const { snapshot } = useWorkspace();
  const [form, setForm] = useState(() => formFromWorkspace(snapshot.workspace));
  const aiAvailable = useConfig().data?.aiAvailable === true;
  const [saved, setSaved] = useState(false);
  const save = useWorkspaceMutation({
    // The form is checked inside the change, so its message shows where a refusal would.
    send: async (current: BusinessForm, key) => {
      let body;
      try {
        body = settingsBody(current);
      } catch (failure) {
        throw formError(failure, fieldMessages);
      }
      return saveSettings(body, key);
    },
    onSuccess: () => setSaved(true),
  });

  const text = (key: keyof BusinessForm) => ({
    value: form[key] as string,
    onChange: (event: { target: { value: string } }) => {
      setSaved(false);
      setForm((current) => ({ ...current, [key]: event.target.value }));
    },
  });
  const flag = (key: "aiEnabled" | "digestEnabled") => ({
    checked: form[key],
    onChange: (event: { target: { checked: boolean } }) => {
      setSaved(false);
      setForm((current) => ({ ...current, [key]: event.target.checked }));
    },
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    onError(null);
    setSaved(false);
    save.mutate(form);
  };

  return (
    <form className="settings-form" onSubmit={submit} noValidate>
      <SectionHeading title="Your business, on the record" />
      <div className="form-grid">
        <Field label="Business name">
          <input required maxLength={120} {...text("name")} />
        </Field>
        <Field label="Invoice contact email">
          <input type="email" required {...text("businessEmail")} />
        </Field>
        <Field label="Business address" className="span-2">
          <textarea rows={3} maxLength={2000} {...text("businessAddress")} />
        </Field>
        <Field label="Time zone">
          <input list="time-zone-suggestions" required {...text("timezone")} />
        </Field>
        <datalist id="time-zone-suggestions">
          {TIME_ZONE_SUGGESTIONS.map((zone) => (
            <option key={zone} value={zone} />
          ))}
        </datalist>
        <Field label="Week starts on">
          <select {...text("weekStart")}>
            {WEEKDAYS.map((day, index) => (
              <option key={day} value={index}>
                {day}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Default hourly rate · USD">
          <input required inputMode="decimal" {...text("defaultRate")} />
        </Field>
        <Field label="Target hourly rate · USD">
          <input inputMode="decimal" {...text("targetRate")} />
        </Field>
        <Field label="Internal cost rate · USD" hint="Private. Used only for estimated contribution.">
          <input inputMode="decimal" {...text("costRate")} />
        </Field>
        <Field label="Weekly capacity · hours">
          <input type="number" min={1} max={168} step="any" {...text("capacityHours")} />
        </Field>
        <Field label="Payment terms · days">
          <input type="number" min={0} max={365} step={1} required {...text("paymentTerms")} />
        </Field>
        <Field label="Billing-time rounding" hint="Round up per entry. Actual seconds are preserved.">
          <select {...text("roundingMinutes")}>
            {ROUNDING_MINUTES.map((minutes) => (
              <option key={minutes} value={String(minutes)}>
                {minutes === 0 ? "None · actual time" : `${minutes} minute increment`}
              </option>
            ))}
          </select>
        </Field>
      </div>
      <label className="checkbox">
        <input type="checkbox" {...flag("aiEnabled")} />
        <span>
          Allow opt-in AI description drafting
          <small className="muted">
            Descriptions always have a deterministic fallback. Each AI request needs explicit evidence selection; private
            notes are excluded.
          </small>
          {aiAvailable ? null : <small className="muted">No AI provider is configured on this server, so AI drafting is not offered.</small>}
        </span>
      </label>
      <label className="checkbox">
        <input type="checkbox" {...flag("digestEnabled")} />
        <span>Daily attention email after 9am in my time zone</span>
      </label>
      <ErrorMessage error={save.error} />
      <footer className="form-footer">
        <span className="muted">Rates apply to new work. Existing snapshots stay unchanged.</span>
        <Button type="submit" busy={save.isPending} icon={saved ? <Check size={14} aria-hidden="true" /> : undefined}>
          Save settings
        </Button>
        <span role="status" className="sr-only">
          {saved ? "Settings saved" : ""}
        </span>
      </footer>
    </form>
  );
}
