// The deep-link start URL: kept as the current URL, never announced to a page.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { launchClient } from './harness.mjs';

const LINK = 'orlix-halvane://auth-complete?code=abc';

async function currentUrl(args) {
  const client = await launchClient({ args });
  try {
    return await client.main.evaluate('window.__ORLIX__.deepLink.getCurrent()');
  } finally {
    await client.stop();
  }
}

describe('deep link on the command line', () => {
  it('one URL of the scheme becomes the current URL', async () => {
    assert.deepEqual(await currentUrl([LINK]), [LINK]);
  });

  it('two arguments leave the current URL empty', async () => {
    assert.equal(await currentUrl([LINK, 'extra']), null);
  });
});
