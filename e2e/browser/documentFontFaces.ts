// The test documents' faces added to a bundled test page from the font files
// of e2e/fonts, so that the pages draw their texts with the same faces on
// every machine.
import { documentFonts } from './stageDocuments';

let loaded = false;

/** The font files the documents' faces come from, for the test to read from e2e/fonts. */
export function fontFiles(): string[] {
  return documentFonts.map((face) => face.file);
}

/**
 * Adds the documents' faces to the page from the font files' bytes (base64 by
 * file name) and answers once each face is ready to draw.
 */
export async function loadFonts(files: Record<string, string>): Promise<string[]> {
  for (const face of documentFonts) {
    const base64 = files[face.file];
    if (base64 === undefined) throw new Error(`The font file ${face.file} was not given.`);
    const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
    const loadedFace = await new FontFace(face.family, bytes, { weight: face.weight }).load();
    document.fonts.add(loadedFace);
  }
  await document.fonts.ready;
  // A face that draws measures unlike the monospace fallback behind it.
  const context = document.createElement('canvas').getContext('2d')!;
  const width = (font: string) => {
    context.font = font;
    return context.measureText('Tavrin Paint').width;
  };
  const missing = documentFonts.filter((face) => width(`${face.weight} 40px "${face.family}", monospace`) === width(`${face.weight} 40px monospace`));
  if (missing.length > 0) throw new Error(`Fonts not drawn: ${missing.map((face) => face.family).join(', ')}.`);
  loaded = true;
  return documentFonts.map((face) => face.family);
}

/** Refuses to go on before `loadFonts` has added the faces. */
export function requireFonts(): void {
  if (!loaded) throw new Error('Load the documents\' fonts (loadFonts) before drawing them.');
}
