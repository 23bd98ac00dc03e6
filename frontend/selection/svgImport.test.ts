import { describe, expect, it } from 'vitest';
import { screenSvgText } from './svgImport';

const SVG11 = '<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">';
const BODY = '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="1" height="1"/></svg>';
const REFUSED = 'SVG document types, entities and external stylesheets are unsupported.';

describe('the text screen before parsing', () => {
  it.each([
    ['alone', `${SVG11}\n${BODY}`, `\n${BODY}`],
    ['after the XML declaration and a comment', `<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n<!-- Created with an editor -->\n${SVG11}\n${BODY}`, `<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n<!-- Created with an editor -->\n\n${BODY}`],
    ['split over lines', `<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN"\n  "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">${BODY}`, BODY],
  ])('passes over the standard SVG 1.1 document type line %s', (_case, text, parsed) => {
    expect(screenSvgText(text)).toBe(parsed);
  });

  it.each([
    ['a document type with an internal subset', `<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd" [\n<!ENTITY w "1">\n]>${BODY}`],
    ['the SVG 1.1 line followed by a second document type', `${SVG11}<!DOCTYPE svg [<!ENTITY w "1">]>${BODY}`],
    ['the SVG 1.1 line and an entity further on', `${SVG11}${BODY}<!ENTITY w "1">`],
    ['the SVG 1.1 line after the root element opens', `<svg xmlns="http://www.w3.org/2000/svg">${SVG11}</svg>`],
    ['a document type naming another DTD', `<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://127.0.0.1:9/svg11.dtd">${BODY}`],
    ['a system document type', `<!DOCTYPE svg SYSTEM "svg.dtd">${BODY}`],
    ['an XML stylesheet', `${SVG11}<?xml-stylesheet href="a.css"?>${BODY}`],
  ])('refuses %s', (_case, text) => {
    expect(() => screenSvgText(text)).toThrow(REFUSED);
  });
});
