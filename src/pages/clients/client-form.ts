// The client dialog's fields as typed, and the body they become.
import { parseDollars } from "../../lib/format";
import { clientSchema } from "../../lib/schemas/requests";

export const PAYMENT_TERMS_OPTIONS: readonly { days: number; label: string }[] = [
  { days: 0, label: "Due on receipt" },
  { days: 7, label: "Net 7" },
  { days: 14, label: "Net 14" },
  { days: 30, label: "Net 30" },
];

export interface ClientForm {
  name: string;
  email: string;
  address: string;
  rate: string;
  paymentTerms: string;
}

export interface ClientRecordFields {
  name: string;
  email: string;
  address: string;
  default_rate: number | null;
  payment_terms: number;
}

/** The form of an existing client, or of a new one on the workspace's payment terms. */
export function formFromClient(client: ClientRecordFields | undefined, workspaceTerms: number): ClientForm {
  if (!client) return { name: "", email: "", address: "", rate: "", paymentTerms: String(workspaceTerms) };
  return {
    name: client.name,
    email: client.email,
    address: client.address,
    rate: client.default_rate === null ? "" : (client.default_rate / 100).toFixed(2),
    paymentTerms: String(client.payment_terms),
  };
}

// A new client takes the server's default colour; an edit keeps its own.
const newClientSchema = clientSchema.omit({ color: true });

/** Builds the body of a new client, or of an edit when the client's colour is given. */
export function clientBody(form: ClientForm, color?: string) {
  const rate = form.rate.trim();
  const fields = {
    name: form.name,
    email: form.email.trim(),
    address: form.address,
    defaultRate: rate === "" ? null : parseDollars(rate),
    paymentTerms: Number(form.paymentTerms),
  };
  return color === undefined ? newClientSchema.parse(fields) : clientSchema.parse({ ...fields, color });
}

export const clientFieldMessages = {
  name: "Enter the client's name.",
  email: "Enter a valid billing email.",
  address: "Keep the billing address under 2,000 characters.",
};
