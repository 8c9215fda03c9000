// The account's records: the server's configuration, devices, delivery and
// webhook health, and the small replies of changes.
import { z } from "zod";
import { reply } from "../reply";
import { timestamp } from "./common";

export const configSchema = z.object({
  /** The browser address of the workspace. */
  appUrl: z.string(),
  googleEnabled: z.boolean(),
  demoEnabled: z.boolean(),
  /** An AI provider is configured on the server; without one, AI drafting is never offered. */
  aiAvailable: z.boolean().default(false),
});
export type Config = z.infer<typeof configSchema>;
export const configReply = reply(configSchema, "its sign-in options");

export const deviceSchema = z.object({
  id: z.string(),
  name: z.string(),
  scopes: z.array(z.string()),
  expires_at: timestamp,
  revoked_at: timestamp.nullable(),
});
export type Device = z.infer<typeof deviceSchema>;
export const devicesReply = reply(z.array(deviceSchema), "connected devices");

export const deliverySchema = z.object({
  id: z.string(),
  kind: z.string(),
  /** "failed" offers a retry; every state shows as a badge. */
  state: z.string(),
  error_code: z.string().nullable(),
  created_at: timestamp,
});
/** A retried delivery, with the outcome of sending it again. */
export const deliveryReply = reply(deliverySchema, "the delivery's new state");

export const operationsSchema = z.object({
  delivery: z.array(deliverySchema),
  webhooks: z.array(
    z.object({ id: z.string(), event_type: z.string(), state: z.string(), error_code: z.string().nullable() }),
  ),
});
export type Operations = z.infer<typeof operationsSchema>;
export const operationsReply = reply(operationsSchema, "delivery and integration health");

/** A change whose reply the interface does not read: any JSON object will do. */
export const acknowledgedReply = reply(z.looseObject({}), "a confirmation");
/** A change answered with a link to open (provider pages, sign-in, client view). */
export const linkReply = reply(z.object({ url: z.string() }), "a link");
/** A new device credential, shown once. */
export const deviceTokenReply = reply(z.object({ token: z.string() }), "the new credential");
/** A newly created record. */
export const createdReply = reply(z.object({ id: z.string() }), "the new record");
