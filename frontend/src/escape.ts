/**
 * Escapes a text for use between tags (never inside an attribute value):
 * the browser's own text serialisation turns &, <, > and U+00A0 into
 * character references and leaves quotes alone. null/undefined give "".
 */
export function escapeHtml(value: unknown): string {
  const holder = document.createElement('div');
  holder.textContent = value == null ? '' : String(value);
  return holder.innerHTML;
}
