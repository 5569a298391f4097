// A candidate's way through the client, as the benchmarks need it: the idle
// sign-in card, then every set-up step to "All Checks Passed" and exam mode.
// Runs against the stand-in platform on the clean simulated machine.

export const OVERLAY_PAGE = 'app://localhost/exam-overlay.html';

const STEP_TIMEOUT_MS = 40000;

// Waits until the sign-in card shows its device code and returns it.
export function deviceCode(client) {
  return client.main.waitFor(
    `(() => { const t = document.getElementById('device-code')?.textContent; return /^[A-Z2-9]{6}$/.test(t) && t; })()`,
    { timeout: STEP_TIMEOUT_MS, what: 'the device code' },
  );
}

// Presses the enabled button whose label starts with `label`.
async function press(client, label) {
  const button = `[...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(${JSON.stringify(label)}))`;
  await client.main.waitFor(`(() => { const b = ${button}; return !!b && !b.disabled; })()`, {
    timeout: STEP_TIMEOUT_MS,
    what: `an enabled "${label}" button`,
  });
  await client.main.evaluate(`${button}.click()`);
}

function card(client, title) {
  return client.main.waitFor(`document.querySelector('#app .card-title')?.textContent === ${JSON.stringify(title)}`, {
    timeout: STEP_TIMEOUT_MS,
    what: `the card "${title}"`,
  });
}

// From the sign-in card to exam mode; returns the overlay's page session.
export async function enterExamMode(client, platform) {
  platform.approve(await deviceCode(client));
  await press(client, 'Begin Setup');
  await card(client, 'Close Non-Essential Apps');
  await press(client, 'Continue');
  await card(client, 'Permissions');
  await press(client, 'Grant');
  await press(client, 'Continue');
  await card(client, 'External Device Check');
  await press(client, 'Continue');
  await card(client, 'Silence Notifications');
  await press(client, 'Continue');
  await card(client, 'All Checks Passed');
  await press(client, 'Enter Exam Mode');
  const overlay = await client.page((t) => t.url === OVERLAY_PAGE, { timeout: STEP_TIMEOUT_MS });
  await overlay.waitFor(`document.querySelector('.strike-count')?.textContent === 'Strikes: 0 / 5'`, {
    timeout: STEP_TIMEOUT_MS,
  });
  return overlay;
}
