// Starts the stand-in platform where the built client expects it: the
// origins and the test CA that the build in build/ was configured with.
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { startPlatformServer } from '../../tools/platform-server/server.mjs';
import { ROOT } from './harness.mjs';

function cacheValue(cache, name) {
  const match = cache.match(new RegExp(`^${name}:[A-Z]+=(.*)$`, 'm'));
  return match ? match[1].trim() : '';
}

function loopbackPort(origin) {
  try {
    const url = new URL(origin);
    if (url.protocol === 'https:' && ['localhost', '127.0.0.1'].includes(url.hostname) && url.port) return Number(url.port);
  } catch {
    // not a URL: the build does not talk to a loopback platform
  }
  return null;
}

/**
 * The stand-in settings of the build, or {skip: reason} when the build talks
 * to another platform (configured without test.sh's loopback origins).
 */
export function platformOfBuild() {
  const cacheFile = join(ROOT, 'build', 'CMakeCache.txt');
  if (!existsSync(cacheFile)) return { skip: 'build/ is not configured' };
  const cache = readFileSync(cacheFile, 'utf8');
  const webPort = loopbackPort(cacheValue(cache, 'ORLIX_WEB_ORIGIN'));
  const apiPort = loopbackPort(cacheValue(cache, 'ORLIX_API_ORIGIN'));
  const caFile = cacheValue(cache, 'ORLIX_TEST_CA_FILE');
  if (!webPort || !apiPort || !caFile) return { skip: 'the build is not configured for the stand-in platform (see test.sh)' };
  return { webPort, apiPort, certDir: dirname(caFile) };
}

export async function startPlatformForBuild() {
  const settings = platformOfBuild();
  if (settings.skip) throw new Error(settings.skip);
  return startPlatformServer(settings);
}
