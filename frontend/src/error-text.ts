/** The text of a failure: the bridge rejects with the native side's text, code with an Error. */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
