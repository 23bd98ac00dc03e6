// Captured live frames (an eased path with turns and fading, affine paint with
// channel keys) must come out as the same JSON text in Node, headless Chromium
// and the desktop web view.
import assert from 'node:assert/strict';
import { describeProbeAgreement } from './probeAgreement.mjs';

describeProbeAgreement({
  title: 'captured live frames across engines',
  probe: 'motion/captureProbe.ts',
  global: '__tavrinCaptureProbe',
  run: 'runCaptureProbe',
  what: 'captured frame',
  nodeTitle: 'headless Chromium writes the text that Node writes',
  checkNode: (result) => assert.ok(result.length === 3 && result.every(([, text]) => text.length > 5000)),
  withJavaScriptCore: true,
});
