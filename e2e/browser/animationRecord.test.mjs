// The exported page draws from its compiled record: in Chromium, every frame
// of the documents with nested movie clips, an animated graphic placed twice,
// shared artwork, a layer mask, bound opacities, a symbol masked on its own
// timeline and a tinted instance, drawn by the page's sequence capture (the
// mode frame replay loads), equals the stage painter's pixels.
import { describe, it } from 'node:test';
import { drawsEveryFrame, startRecordChromium } from './compiledRecord.mjs';

startRecordChromium();

describe('the compiled record in Chromium', () => {
  const documents = { sharedFixture: 'shared-artwork', boundFixture: 'bound-opacity' };
  for (const name of Object.keys(documents)) {
    it(`draws every frame of the ${documents[name]} document as the stage does`, () => drawsEveryFrame(name));
  }
});
