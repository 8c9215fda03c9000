import { errorMessage } from "../../lib/request-error";

/** Rendered only when there is an error. */
export function ErrorMessage({ error }: { error: unknown }) {
  if (error === null || error === undefined || error === false || error === "") return null;
  return (
    <p className="error-message" role="alert">
      {errorMessage(error)}
    </p>
  );
}
