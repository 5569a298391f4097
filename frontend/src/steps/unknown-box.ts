// The box of a check that could not run: it neither passed nor failed.

/** `body` is markup, after the "?" icon. */
export function unknownBox(body: string): string {
  return `<div class="display-unknown"><span class="icon">?</span>${body}</div>`;
}
