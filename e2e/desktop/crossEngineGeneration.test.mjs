// Generated motion keys (straight, eased, turning, affine and paint, polygon
// nodes, nested symbol clocks, channel keys) must come out as the same JSON
// text in Node, headless Chromium and the desktop web view.
import assert from 'node:assert/strict';
import { describeProbeAgreement } from './probeAgreement.mjs';

describeProbeAgreement({
  title: 'generated motion keys across engines',
  probe: 'motion/generationProbe.ts',
  global: '__tavrinGenerationProbe',
  run: 'runGenerationProbe',
  what: 'generated key',
  nodeTitle: 'headless Chromium writes the text that Node writes',
  checkNode: (result) => assert.ok(result.length >= 7 && result.every(([, text]) => text.length > 1000)),
  withJavaScriptCore: true,
});
