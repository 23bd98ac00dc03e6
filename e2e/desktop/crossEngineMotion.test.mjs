// The motion engine's numbers (easing, keyed channels, arc length and the
// deterministic math under them) must come out bit for bit the same in Node,
// headless Chromium (V8), the web view's JavaScriptCore library and the
// desktop web view.
import assert from 'node:assert/strict';
import { describeProbeAgreement } from './probeAgreement.mjs';

describeProbeAgreement({
  title: 'motion numbers across engines',
  probe: 'motion/crossEngineProbe.ts',
  global: '__tavrinMotionProbe',
  run: 'runMotionProbe',
  what: 'motion number bits',
  nodeTitle: 'headless Chromium gives the bits that Node gives',
  checkNode: (result) => assert.ok(result.length > 30, `${result.length} rows`),
  withJavaScriptCore: true,
});
