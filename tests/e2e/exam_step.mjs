// The main page's own steps, reached from a test.
import assert from 'node:assert/strict';

// Switches the main page to `step` with the page's own showStep. The bundle
// keeps showStep in its module scope and exposes nothing, so the test reaches
// it through DevTools: the page's DOMContentLoaded listener is the call
// `showStep("signin")`, and the listener's closure scope holds showStep.
// Only DevTools can do this, and only test builds open the debugging port.
export async function showStep(page, step) {
  const { Runtime, DOMDebugger } = page.cdp;
  const objectGroup = 'e2e-show-step';
  try {
    const { result: win } = await Runtime.evaluate({ expression: 'window', objectGroup });
    const { listeners } = await DOMDebugger.getEventListeners({ objectId: win.objectId });
    const start = listeners.find((l) => l.type === 'DOMContentLoaded' && l.handler?.objectId);
    assert.ok(start, 'the page registers its start listener on the window');
    const name = start.handler.description.match(/([\w$]+)\(\s*["']signin["']\s*\)/)?.[1];
    assert.ok(name, `the start listener calls showStep: ${start.handler.description}`);

    const { internalProperties } = await Runtime.getProperties({ objectId: start.handler.objectId, ownProperties: true });
    const scopes = internalProperties.find((p) => p.name === '[[Scopes]]');
    const { result: scopeList } = await Runtime.getProperties({ objectId: scopes.value.objectId, ownProperties: true });
    const moduleScope = scopeList.find((s) => s.value.description === 'Module');
    const { result: bindings } = await Runtime.getProperties({ objectId: moduleScope.value.objectId, ownProperties: true });
    const showStepFn = bindings.find((b) => b.name === name && b.value.type === 'function');
    assert.ok(showStepFn, `showStep (${name}) is in the module scope`);

    await Runtime.callFunctionOn({
      objectId: showStepFn.value.objectId,
      functionDeclaration: 'function (step) { this(step); }',
      arguments: [{ value: step }],
    });
  } finally {
    await Runtime.releaseObjectGroup({ objectGroup });
  }
}
