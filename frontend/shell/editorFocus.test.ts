import { describe, expect, it } from 'vitest';
import { isTextEntry } from './editorFocus';

/** A stand-in element: its tag, input type and the selectors it lies inside. */
function element(tagName: string, fields: { type?: string; inside?: string[] } = {}) {
  const inside = new Set([tagName.toLowerCase(), ...(fields.inside ?? [])]);
  return {
    tagName,
    type: fields.type,
    closest: (selectors: string) => (selectors.split(',').some((selector) => inside.has(selector.trim())) ? ({} as Element) : null),
  };
}

describe('keys typed at a control', () => {
  it('are text for fields that take typed text and for drop-downs, and the editor keys elsewhere', () => {
    const cases: [string, ReturnType<typeof element>, boolean][] = [
      ['a text field', element('INPUT', { type: 'text' }), true],
      ['a number field', element('INPUT', { type: 'number' }), true],
      ['a search field', element('INPUT', { type: 'search' }), true],
      ['a text area', element('TEXTAREA'), true],
      ['a drop-down', element('SELECT'), true],
      ['text inside an editable element', element('SPAN', { inside: ['[contenteditable="true"]'] }), true],
      ['a text box', element('DIV', { inside: ['[role="textbox"]'] }), true],
      ['a check box', element('INPUT', { type: 'checkbox' }), false],
      ['a radio button', element('INPUT', { type: 'radio' }), false],
      ['a slider', element('INPUT', { type: 'range' }), false],
      ['a colour well', element('INPUT', { type: 'color' }), false],
      ['a button', element('BUTTON'), false],
      ['the stage', element('CANVAS'), false],
    ];
    expect(cases.map(([name, control]) => [name, isTextEntry(control)])).toEqual(cases.map(([name, , text]) => [name, text]));
    expect(isTextEntry(null)).toBe(false);
  });
});
