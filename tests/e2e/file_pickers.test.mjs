// A page's file picker never brings up the system's file dialog over the
// kiosk. The client runs with the desktop's GTK theme, whose native dialog
// stands in here for Windows' Explorer dialog (a file manager with a context
// menu that opens files). Each picker is clicked as a mouse would (X events):
// an upload goes through the toolkit's own dialog, driven by typing a path,
// and reaches the page; the save and folder pickers open no window at all.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchClient, waitFor } from './harness.mjs';
import { clickInView, examViewAt, topLevelWindows, xdotool as x } from './x11.mjs';

const TOOLKIT_DIALOG = 'Choose a file to upload';

// Each control reports what the page got, to the site: while a dialog is
// open the engine answers no debugger.
const EXAM_PAGE = `<!doctype html><title>Exam</title>
<style>button, input { display: block; width: 200px; height: 30px; margin: 4px }</style>
<input id="upload" type="file"><input id="folder" type="file" webkitdirectory>
<button id="open-picker">open</button><button id="save-picker">save</button>
<button id="directory-picker">directory</button>
<script>
  const report = (what, outcome) => fetch('/report', { method: 'POST', body: JSON.stringify({ what, outcome }) });
  const file = async (f) => ({ name: f.name, text: await f.text() });
  upload.onchange = async () => report('upload', await file(upload.files[0]));
  folder.onchange = () => report('folder', { files: folder.files.length });
  const picker = (what, pick) => {
    document.getElementById(what).onclick = async () => {
      try {
        const got = await pick();
        if (what !== 'open-picker') return report(what, 'granted');
        // The engine grants no reading with the pick: the page asks for it.
        if ((await got[0].requestPermission({ mode: 'read' })) !== 'granted') return report(what, 'not readable');
        report(what, await file(await got[0].getFile()));
      } catch (error) {
        report(what, { error: error.name });
      }
    };
  };
  picker('open-picker', () => showOpenFilePicker());
  picker('save-picker', () => showSaveFilePicker({ suggestedName: 'answers.txt' }));
  picker('directory-picker', () => showDirectoryPicker());
</script>`;

describe('file pickers of the exam site', () => {
  let client;
  let site;
  let exam;
  let folder;
  let reports = [];
  let mainWindow;
  let examTop;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orlix-pickers-'));
    site = createServer(async (request, response) => {
      if (request.method === 'POST') {
        let body = '';
        for await (const chunk of request) body += chunk;
        reports.push(JSON.parse(body));
        response.end();
        return;
      }
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(EXAM_PAGE);
    });
    await new Promise((done) => site.listen(0, '127.0.0.1', done));
    // File System Access wants a secure context: localhost is one.
    const examUrl = `http://localhost:${site.address().port}/exam`;
    client = await launchClient({ env: { QT_QPA_PLATFORMTHEME: 'gtk3', NO_AT_BRIDGE: '1' } });
    assert.deepEqual(await client.main.invoke('create_exam_webview', { examUrl }), { ok: true, value: null });
    ({ exam, mainWindow, examTop } = await examViewAt(client, examUrl));
  });
  after(async () => {
    await client?.stop();
    site?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  // Clicks the middle of the element with `id` in the exam view with the X server's mouse.
  async function click(id) {
    const box = await exam.evaluate(`(() => {
      const r = document.getElementById(${JSON.stringify(id)}).getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
    })()`);
    clickInView(client.display, mainWindow, box.x, examTop + box.y);
  }

  const reportOf = (what) => waitFor(() => reports.find((r) => r.what === what), { what: `the page's ${what} outcome` });

  it('takes an upload through the toolkit dialog, from the file input and the open picker', async () => {
    for (const [id, name] of [['upload', 'answers.txt'], ['open-picker', 'essay.txt']]) {
      const path = join(folder, name);
      writeFileSync(path, `contents of ${name}`);
      const before = topLevelWindows(client.display);
      await click(id);
      const opened = await waitFor(
        () => {
          const added = topLevelWindows(client.display).filter((w) => !before.some((b) => b.id === w.id));
          return added.length > 0 && added;
        },
        { what: `a dialog for the ${id} picker` },
      );
      assert.deepEqual(
        opened.map(({ pid, name: title, role }) => ({ pid, title, role })),
        [{ pid: client.child.pid, title: TOOLKIT_DIALOG, role: '' }],
        "the only new window is the client's toolkit dialog",
      );
      x(client.display, 'windowfocus', '--sync', String(opened[0].id));
      x(client.display, 'type', '--delay', '20', path);
      x(client.display, 'key', 'Return');
      assert.deepEqual((await reportOf(id)).outcome, { name, text: `contents of ${name}` });
      await waitFor(() => topLevelWindows(client.display).every((w) => w.id !== opened[0].id), {
        what: 'the dialog to close',
      });
    }
  });

  it('refuses the save, directory and folder-upload pickers without opening a window', async () => {
    const before = topLevelWindows(client.display);
    // A refused folder upload tells the page nothing; the clicks after it
    // are answered only once it is.
    await click('folder');
    await click('save-picker');
    await click('directory-picker');
    assert.deepEqual((await reportOf('save-picker')).outcome, { error: 'AbortError' });
    assert.deepEqual((await reportOf('directory-picker')).outcome, { error: 'AbortError' });
    assert.equal(reports.find((r) => r.what === 'folder'), undefined, 'no folder reached the page');
    assert.deepEqual(topLevelWindows(client.display), before, 'no window appeared');
  });
});
