// Bucket fills (an open Bézier ring closed across its gap, a frame closed across its corners, a 500-stroke drawing with
// gap closing, the lens of two ellipses) must come out as the same JSON text in
// Node, headless Chromium and the desktop web view.
import assert from 'node:assert/strict';
import { describeProbeAgreement } from './probeAgreement.mjs';

describeProbeAgreement({
  title: 'bucket fills across engines',
  probe: 'geometry/bucketProbe.ts',
  global: '__tavrinBucketProbe',
  run: 'runBucketProbe',
  what: 'bucket fill',
  nodeTitle: 'headless Chromium writes the text that Node writes, and every case fills',
  checkNode: (result) => assert.ok(result.length === 4 && result.every(([, text]) => text.length > 100)),
});
