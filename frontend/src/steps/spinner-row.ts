// The in-card indicator of a step whose native work is under way.

/** A centred spinner followed by `text` (a constant, inserted as it is). */
export function spinnerRow(text: string): string {
  return (
    '<div style="display:flex;align-items:center;justify-content:center;padding:2rem">' +
    '<div class="spinner"></div>' +
    `<span style="margin-left:0.75rem;font-size:0.875rem;color:var(--foreground-muted)">${text}</span>` +
    '</div>'
  );
}
