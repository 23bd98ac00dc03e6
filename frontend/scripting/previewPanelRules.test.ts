import { describe, expect, it } from 'vitest';
import { previewTextFields, readBreakpointLine, readInputJson, readRunToFrame, readSeekFrame, readStateCondition, replaySentence, runSentence } from './previewPanelRules';

describe('run to frame', () => {
  it.each([
    ['the stop frame alone', '4', '', '100', { stopAtFrames: [3], ticks: 100 }],
    ['additional frames with blanks', '1', ' 2, 6 ,6', '1', { stopAtFrames: [0, 1, 5], ticks: 1 }],
  ])('reads %s', (_name, stop, more, budget, expected) => {
    expect(readRunToFrame(stop, more, budget, 6)).toEqual(expected);
  });

  it.each([
    ['stop frame 0', '0', '', '100', 'Choose a whole stop frame within this timeline.'],
    ['a stop frame past the timeline', '7', '', '100', 'Choose a whole stop frame within this timeline.'],
    ['a fractional stop frame', '1.5', '', '100', 'Choose a whole stop frame within this timeline.'],
    ['a budget of 0', '1', '', '0', 'Choose a tick budget between 1 and 1000.'],
    ['a budget of 1001', '1', '', '1001', 'Choose a tick budget between 1 and 1000.'],
    ['1000 additional frames', '1', Array(1_000).fill('2').join(','), '1', 'Use at most 999 additional stop frames.'],
    ['a word among the frames', '1', '2, x', '1', 'Additional stop frames must be whole frames separated by commas.'],
    ['an empty entry', '1', '2,,3', '1', 'Additional stop frames must be whole frames separated by commas.'],
    ['a frame past the timeline', '1', '2, 7', '1', 'Additional stop frames must be within this timeline.'],
  ])('refuses %s', (_name, stop, more, budget, message) => {
    expect(() => readRunToFrame(stop, more, budget, 6)).toThrow(message);
  });

  it('refuses a seek frame outside the timeline', () => {
    expect(readSeekFrame('6', 6)).toBe(5);
    expect(() => readSeekFrame('7', 6)).toThrow('Choose a whole frame within this timeline.');
  });
});

describe('run to state value', () => {
  it.each([
    ['an equality', '["score"]', 'equals', '1', { path: ['score'], equals: 1 }],
    ['a text equality', '["a","b"]', 'equals', '"won"', { path: ['a', 'b'], equals: 'won' }],
    ['a change, whatever the value text', '["score"]', 'changed', 'not json', { path: ['score'], changed: true }],
    ['a comparison', '["score"]', 'gte', '2.5', { path: ['score'], comparison: 'gte', value: 2.5 }],
  ] as const)('reads %s', (_name, path, comparison, value, stop) => {
    expect(readStateCondition(path, comparison, value, '100')).toEqual({ stop, ticks: 100 });
  });

  it.each([
    ['a path text over its limit', '"'.repeat(16_385), 'equals', '1', '100', 'State condition text exceeds its limit.'],
    ['a value text over its limit', '["a"]', 'equals', '1'.repeat(8_193), '100', 'State condition text exceeds its limit.'],
    ['a path that is not JSON', 'score', 'equals', '1', '100', 'Use a JSON string array for the state path and a JSON primitive for its value.'],
    ['a value that is not JSON', '["a"]', 'equals', 'one', '100', 'Use a JSON string array for the state path and a JSON primitive for its value.'],
    ['an empty path', '[]', 'equals', '1', '100', 'State path requires 1 to 16 supported string keys (128 characters each).'],
    ['a path of 17 keys', JSON.stringify(Array(17).fill('a')), 'equals', '1', '100', 'State path requires 1 to 16 supported string keys (128 characters each).'],
    ['a key of 129 characters', JSON.stringify(['a'.repeat(129)]), 'equals', '1', '100', 'State path requires 1 to 16 supported string keys (128 characters each).'],
    ['a reserved key', '["constructor"]', 'equals', '1', '100', 'State path requires 1 to 16 supported string keys (128 characters each).'],
    ['a number key', '[1]', 'equals', '1', '100', 'State path requires 1 to 16 supported string keys (128 characters each).'],
    ['a budget of 1001', '["a"]', 'equals', '1', '1001', 'Choose a state tick budget between 1 and 1000.'],
    ['an object value', '["a"]', 'equals', '{}', '100', 'State value must be null, boolean, finite number or a string of at most 1024 characters.'],
    ['a long text value', '["a"]', 'equals', JSON.stringify('a'.repeat(1_025)), '100', 'State value must be null, boolean, finite number or a string of at most 1024 characters.'],
    ['a text compared as a number', '["a"]', 'lt', '"1"', '100', 'Numeric comparison requires a finite JSON number.'],
  ] as const)('refuses %s', (_name, path, comparison, value, budget, message) => {
    expect(() => readStateCondition(path, comparison, value, budget)).toThrow(message);
  });
});

describe('typed input', () => {
  it.each([
    ['a text of 65,537 code units', `{"a":"${'x'.repeat(65_530)}"}`, 'Input JSON text exceeds 64 KiB.'],
    ['a text over 64 KiB in UTF-8', `{"a":"${'é'.repeat(32_767)}"}`, 'Input JSON text exceeds 64 KiB.'],
    ['a list', '[1]', 'Type the input as one JSON object.'],
    ['text that is not JSON', '{a: 1}', 'Type the input as one JSON object.'],
  ])('refuses %s', (_name, text, message) => {
    expect(() => readInputJson(text)).toThrow(message);
  });

  it('reads a JSON object and a breakpoint line', () => {
    expect(readInputJson('{"key": "a"}')).toEqual({ key: 'a' });
    expect(readBreakpointLine(' 3 ')).toBe(3);
    expect(() => readBreakpointLine('0')).toThrow('Enter the source line of an executable statement.');
  });
});

describe('run and replay sentences', () => {
  it.each([
    [{ frame: 3, ticks: 1, matchedState: true, stoppedAtFrame: false, targeted: true }, 'State condition matched at frame 4 after 1 script tick.'],
    [{ frame: 0, ticks: 0, matchedState: false, stoppedAtFrame: true, targeted: true }, 'Stopped at frame 1 after 0 script ticks.'],
    [{ frame: 2, ticks: 10, matchedState: false, stoppedAtFrame: false, targeted: false }, 'Completed 10 script ticks.'],
    [{ frame: 2, ticks: 100, matchedState: false, stoppedAtFrame: false, targeted: true }, 'Completed 100 script ticks. Tick budget exhausted before target.'],
  ])('says %o', (outcome, sentence) => {
    expect(runSentence(outcome)).toBe(sentence);
  });

  it('names the replayed inputs only when there are any', () => {
    expect(replaySentence(6, 1, 0, 0)).toBe('Replay matched 6 ticks and 1 seek inputs.');
    expect(replaySentence(6, 0, 2, 3)).toBe('Replay matched 6 ticks and 0 seek inputs. 2 JSON inputs replayed. 3 playback inputs replayed.');
  });
});

describe('preview text fields', () => {
  const text = (id: string, binding: string, content: string, input = true) => ({
    id, kind: 'text', x: 0, y: 0, width: 80, height: 20, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [],
    text: { content, font: 'sans-serif', size: 12, bold: false, italic: false, align: 'left', dynamicBinding: binding, ...(input ? { input: true } : {}) },
  });
  const layer = (id: string, visible: boolean, keys: { frame: number; shapes: unknown[] }[]) => ({ id, name: id, visible, locked: false, keys });
  const artwork = {
    layers: [
      layer('a', true, [{ frame: 0, shapes: [text('t1', 'title', 'Intro'), text('t2', 'score', '0'), text('t3', 'plain', 'x', false)] }, { frame: 3, shapes: [text('t4', 'twice', 'a'), text('t5', 'twice', 'b')] }]),
      layer('b', false, [{ frame: 0, shapes: [text('t6', 'hidden', 'h')] }]),
    ],
  } as never;

  it('yields one field per input binding of the visible shapes, with the state text before the authored one', () => {
    expect(previewTextFields(artwork, 1, { score: '12' })).toEqual([{ binding: 'title', value: 'Intro' }, { binding: 'score', value: '12' }]);
  });

  it('yields none for a binding used twice', () => {
    expect(previewTextFields(artwork, 3, undefined)).toEqual([]);
  });

  const field = { ...text('f', 'name', 'Ada'), x: 100, y: 50, width: 120, height: 24, fill: '#223344' };
  const rect = (x: number) => ({ id: 'r', kind: 'rect', x, y: 40, width: 30, height: 30, rotation: 0, strokeWidth: 2, fill: '#ff0000', stroke: '#000000', points: [] });
  const placedOver = (above: unknown[], below: unknown[] = [], extra = {}) =>
    previewTextFields({ layers: [layer('under', true, [{ frame: 0, shapes: below }]), layer('fields', true, [{ frame: 0, shapes: [{ ...field, ...extra }, ...above] }])] } as never, 0, undefined)[0].overlay;

  it('draws a plain text box over the image at its place and in its font', () => {
    expect(placedOver([rect(400)], [rect(110)])).toEqual({ x: 100, y: 50, width: 120, height: 24, font: 'sans-serif', size: 12, bold: false, italic: false, align: 'left', color: '#223344' });
  });

  it.each([
    ['rotated', [], { rotation: 15 }],
    ['transformed', [], { transform: [1, 0, 0.2, 1, 0, 0] }],
    ['translucent', [], { opacity: 0.5 }],
    ['with a translucent fill', [], { fill: '#22334480' }],
    ['stroked', [], { strokeWidth: 1 }],
    ['with a gradient', [], { gradient: { kind: 'linear', stops: [] } }],
    ['with styled runs', [], { text: { ...field.text, runs: [{ start: 0, end: 1, bold: true }] } }],
    ['covered by artwork drawn after it', [rect(210)], {}],
  ])('lists a text box below the image when it is %s', (_name, above, extra) => {
    expect(placedOver(above, [], extra)).toBeUndefined();
  });

  it('lists a text box on a masked layer below the image', () => {
    const fields = previewTextFields(
      { layers: [layer('fields', true, [{ frame: 0, shapes: [field] }])], layerMasks: [{ maskLayerId: 'm', layerIds: ['fields'] }] } as never,
      0,
      undefined,
    );
    expect(fields).toEqual([{ binding: 'name', value: 'Ada' }]);
  });
});
