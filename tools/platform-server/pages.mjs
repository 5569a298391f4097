// The stand-in platform's HTML pages: the approval page where a person types
// a device code, and the exam page that shows the token it received.

export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function page(title, body) {
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
<style>
  body { font-family: system-ui, sans-serif; max-width: 36rem; margin: 3rem auto; padding: 0 1rem; color: #1d2330; }
  input { font: 700 1.6rem monospace; letter-spacing: .3em; width: 10ch; text-transform: uppercase; padding: .3rem .5rem; }
  button { font-size: 1.1rem; padding: .4rem 1.2rem; }
  .note { color: #667; font-size: .9rem; }
  .ok { color: #0a7d32; } .bad { color: #b3261e; }
  code, .token { font-family: monospace; word-break: break-all; }
</style></head><body>${body}</body></html>`;
}

function approvalSection(message, ok) {
  const status = message ? `<p id="result" class="${ok ? 'ok' : 'bad'}">${escapeHtml(message)}</p>` : '';
  return `<h1>Link a device</h1>
<p>Type the six-character code that the exam client shows.</p>
<form method="post" action="/activate">
  <input id="code" name="code" autocomplete="off" maxlength="6" pattern="[A-Za-z2-9]{6}" required autofocus>
  <button id="approve" type="submit">Approve</button>
</form>
${status}
<p class="note">This is the loopback stand-in for the Orlix platform; it approves any code it is given.</p>`;
}

function examSection(cookieToken) {
  const received = cookieToken === undefined
    ? '<span id="cookie-token" class="bad">none</span>'
    : `<span id="cookie-token" class="token">${escapeHtml(cookieToken)}</span>`;
  return `<h1>Exam</h1>
<p>Token in the request's <code>jwt_token</code> cookie: ${received}</p>
<p>Token in local storage under <code>jwt_token</code>: <span id="storage-token" class="token">none</span></p>
<script>
  try {
    const token = localStorage.getItem('jwt_token');
    if (token !== null) document.getElementById('storage-token').textContent = token;
  } catch (e) {}
</script>`;
}

/** "/activate": the approval form, with the outcome of the last submission. */
export function approvalPage({ message = '', ok = true } = {}) {
  return page('Link a device — Orlix (stand-in)', approvalSection(message, ok));
}

/** "/exam": what the exam site received of the candidate's token. */
export function examPage({ cookieToken }) {
  return page('Exam — Orlix (stand-in)', examSection(cookieToken));
}

/** "/": the platform's front page, where the sign-in card sends the candidate and the exam view opens. */
export function homePage({ cookieToken }) {
  return page('Orlix (stand-in)', `${approvalSection('', true)}<hr>${examSection(cookieToken)}`);
}
