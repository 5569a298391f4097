// @vitest-environment node
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { afterAll, beforeAll, expect, it } from 'vitest';

// The native side embeds exactly these files and hashes the bundle and the
// overlay's inline script; anything else in the output would go unserved.
const root = join(dirname(fileURLToPath(import.meta.url)), '..');
let outDir: string;
let files: string[];
let script: string;
let stylesheet: string;

function listFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? listFiles(path) : ['/' + relative(outDir, path).split(sep).join('/')];
  });
}

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'orlix-fe-'));
  await build({ root, configFile: join(root, 'vite.config.ts'), logLevel: 'silent', build: { outDir, emptyOutDir: true } });
  files = listFiles(outDir).sort();
  script = files.find((f) => f.endsWith('.js')) ?? '';
  stylesheet = files.find((f) => f.endsWith('.css')) ?? '';
}, 120_000);
afterAll(() => rmSync(outDir, { recursive: true, force: true }));

it('holds the page shell, the overlay page, one script and one stylesheet', () => {
  expect(script).toMatch(/^\/assets\/index-[\w-]+\.js$/);
  expect(stylesheet).toMatch(/^\/assets\/index-[\w-]+\.css$/);
  expect(files).toEqual([script, stylesheet, '/exam-overlay.html', '/index.html'].sort());
});

it('links the two assets from the page shell with no inline script', () => {
  const html = readFileSync(join(outDir, 'index.html'), 'utf8');
  const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
  expect(scripts).toHaveLength(1);
  expect(scripts[0][1]).toContain(`src="${script}"`);
  expect(scripts[0][1]).toContain('type="module"');
  expect(scripts[0][2]).toBe('');
  expect(html).toContain(`<link rel="stylesheet" crossorigin href="${stylesheet}">`);
  expect(html).not.toContain('modulepreload');
});

it('copies the overlay page byte for byte, so its script hash stays valid', () => {
  expect(readFileSync(join(outDir, 'exam-overlay.html'))).toEqual(readFileSync(join(root, 'public/exam-overlay.html')));
});
