export const NETWORK_MESSAGE = "Cannot reach your workspace. Your input is preserved.";

/** Every failure of a workspace request, with the code the interface may act on. */
export class RequestError extends Error {
  readonly code: string;

  constructor(code: string, message: string, options?: ErrorOptions) {
    super(message, options);
    this.name = "RequestError";
    this.code = code;
  }
}

function field(value: unknown, key: string): unknown {
  return typeof value === "object" && value !== null ? (value as Record<string, unknown>)[key] : undefined;
}

function nonEmptyString(value: unknown): string | undefined {
  return typeof value === "string" && value.length > 0 ? value : undefined;
}

/**
 * Turns anything a request can fail with into a RequestError: native commands
 * fail with strings (possibly holding a JSON error envelope), browser replies
 * with parsed envelopes, transports with exceptions.
 */
export function normaliseError(failure: unknown): RequestError {
  if (failure instanceof RequestError) return failure;
  let envelope: unknown = failure;
  if (typeof failure === "string") {
    try {
      envelope = JSON.parse(failure);
    } catch {
      envelope = { error: { code: "NETWORK", message: failure } };
    }
  }
  const error = field(envelope, "error");
  return new RequestError(
    nonEmptyString(field(error, "code")) ?? "NETWORK",
    nonEmptyString(field(error, "message")) ?? NETWORK_MESSAGE,
  );
}

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return NETWORK_MESSAGE;
}
