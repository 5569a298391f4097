// @vitest-environment node
// The markup of the steps and the stylesheet must agree: every class that a
// step writes has a look, and every token that is read is defined (or read
// with a fallback on purpose).
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';

const src = join(dirname(fileURLToPath(import.meta.url)), '..', 'src');
const css = readFileSync(join(src, 'styles.css'), 'utf8');
const markupSources = [join(src, 'shell.ts'), ...readdirSync(join(src, 'steps')).map((f) => join(src, 'steps', f))].map((file) =>
  readFileSync(file, 'utf8'),
);

// Styled inline where they are written, by design.
const INLINE_ONLY = new Set(['perm-rows', 'perm-row', 'dnd-instruction']);
// Read with a fallback and never defined, so the fallback shows.
const FALLBACK_ONLY = ['--destructive-bg', '--muted', '--muted-foreground'];

const styledClasses = new Set(Array.from(css.replace(/\/\*[\s\S]*?\*\//g, '').matchAll(/\.([a-zA-Z][\w-]*)/g), (m) => m[1]));
const rootBlock = css.match(/:root\s*{([^}]*)}/)![1];
const definedTokens = new Set(Array.from(rootBlock.matchAll(/(--[\w-]+)\s*:/g), (m) => m[1]));

it('has a rule for every class that the step markup writes', () => {
  const written = new Set<string>();
  for (const source of markupSources) {
    for (const [, list] of source.matchAll(/class="([^"$]*)"/g)) for (const name of list.split(/\s+/)) if (name) written.add(name);
  }
  expect(written.size).toBeGreaterThan(40);
  const unstyled = [...written].filter((name) => !styledClasses.has(name) && !INLINE_ONLY.has(name));
  expect(unstyled).toEqual([]);
});

it('defines every token it reads without a fallback, and leaves the fallback-only ones undefined', () => {
  const reads = [css, ...markupSources].flatMap((text) => Array.from(text.matchAll(/var\((--[\w-]+)(\s*,)?/g), (m) => ({ token: m[1], fallback: !!m[2] })));
  expect(reads.filter((r) => !r.fallback && !definedTokens.has(r.token)).map((r) => r.token)).toEqual([]);
  for (const token of FALLBACK_ONLY) {
    expect(definedTokens.has(token)).toBe(false);
    expect(reads.filter((r) => r.token === token).every((r) => r.fallback)).toBe(true);
  }
});
