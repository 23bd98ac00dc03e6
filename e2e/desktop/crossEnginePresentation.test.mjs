// Presentation plans, button lifetimes and resolved presentations of fixed
// documents must come out as the same text in Node, headless Chromium (V8),
// the web view's JavaScriptCore library and the desktop web view.
import assert from 'node:assert/strict';
import { describeProbeAgreement } from './probeAgreement.mjs';

describeProbeAgreement({
  title: 'presentation plans across engines',
  probe: 'presentation/crossEngineProbe.ts',
  global: '__tavrinPresentationProbe',
  run: 'runPresentationProbe',
  what: 'presentation text',
  nodeTitle: 'headless Chromium gives the text that Node gives',
  checkNode: (result) => assert.ok(result.length > 50, `${result.length} rows`),
  withJavaScriptCore: true,
});
