// Eraser passes (two circles and an ink stroke in modes "all" and "strokes", 40
// fills along a serpentine trail) must come out as the same JSON text in
// Node, headless Chromium and the desktop web view.
import assert from 'node:assert/strict';
import { describeProbeAgreement } from './probeAgreement.mjs';

describeProbeAgreement({
  title: 'eraser passes across engines',
  probe: 'geometry/eraserProbe.ts',
  global: '__tavrinEraserProbe',
  run: 'runEraserProbe',
  what: 'eraser answer',
  nodeTitle: 'headless Chromium writes the text that Node writes, and every case erases',
  checkNode: (result) => assert.ok(result.length === 3 && result.every(([, text]) => text.length > 100)),
});
