import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

const root = fileURLToPath(new URL('.', import.meta.url));

// The two platform origins are deployment values. The page and the native
// content-security policy must name the same ones, so only a bare
// "https://host" origin is accepted: no path, no trailing slash.
function platformOrigin(variable: string, fallback: string): string {
  const value = process.env[variable] || fallback;
  let parsed: URL;
  try {
    parsed = new URL(value);
  } catch {
    throw new Error(`${variable} is not a URL: ${value}`);
  }
  if (parsed.protocol !== 'https:' || parsed.origin !== value) {
    throw new Error(`${variable} must be a bare https origin such as https://example.org, got: ${value}`);
  }
  return value;
}

const webOrigin = platformOrigin('ORLIX_WEB_ORIGIN', 'https://orlix.io');
const apiOrigin = platformOrigin('ORLIX_API_ORIGIN', 'https://api.orlix.io');

export default defineConfig({
  root,
  base: '/',
  define: {
    __ORLIX_WEB_ORIGIN__: JSON.stringify(webOrigin),
    __ORLIX_API_ORIGIN__: JSON.stringify(apiOrigin),
  },
  build: {
    // The main window's web view is Chromium 102.
    target: 'chrome102',
    // The native side embeds exactly the page shell, one script, one
    // stylesheet and the overlay page (copied from public/ untouched), and
    // the policy hashes the script: no extra chunks, no inline helpers.
    modulePreload: { polyfill: false },
    cssCodeSplit: true,
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    rollupOptions: {
      input: { index: resolve(root, 'index.html') },
      output: {
        inlineDynamicImports: true,
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.ts'],
    restoreMocks: true,
  },
});
