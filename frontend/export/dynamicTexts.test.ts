import { describe, expect, it } from 'vitest';
import type { Project, Shape } from '../document/records';
import { withDynamicTexts } from './dynamicTexts';

const text = (id: string, binding: string | undefined, content = 'authored') =>
  ({
    id,
    kind: 'text',
    x: 0,
    y: 0,
    width: 50,
    height: 10,
    rotation: 0,
    strokeWidth: 0,
    fill: '#000000',
    stroke: '#000000',
    points: [],
    text: { content, font: 'sans-serif', size: 10, bold: false, italic: false, align: 'left', runs: [{ start: 0, end: 2, style: {} }], ...(binding ? { dynamicBinding: binding } : {}) },
  }) as unknown as Shape;
const instance = (id: string, name: string) => ({ id, kind: 'symbol', symbolId: 'card', instanceName: name, x: 0, y: 0, width: 50, height: 10, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] }) as unknown as Shape;
const project = {
  layers: [{ id: 'l', name: 'l', visible: true, locked: false, keys: [{ frame: 0, shapes: [text('title', 'title'), text('plain', undefined), instance('a', 'left'), instance('b', 'right')] }] }],
  symbols: [{ id: 'card', name: 'Card', width: 50, height: 10, shapes: [text('label', 'label'), text('score', 'score')] }],
  assets: [],
} as unknown as Project;

const contentOf = (shape: Shape | undefined) => shape?.text?.content;

describe('dynamic texts', () => {
  it('leaves the document as it is without values', () => {
    expect(withDynamicTexts(project, null)).toBe(project);
    expect(withDynamicTexts(project, {})).toBe(project);
  });

  it('shows shared values in every field of their binding and instance values inside that instance only', () => {
    const shown = withDynamicTexts(project, { title: 'Intro', score: '7', [JSON.stringify(['left', 'label'])]: 'Left card' });
    const [title, plain, left, right] = shown.layers[0].keys[0].shapes;
    expect([contentOf(title), contentOf(plain)]).toEqual(['Intro', 'authored']);
    expect(title.text?.runs).toBeUndefined();
    const symbol = (id: string | undefined) => shown.symbols!.find((candidate) => candidate.id === id)!;
    expect(symbol(left.symbolId).shapes.map(contentOf)).toEqual(['Left card', '7']);
    expect(right.symbolId).toBe('card');
    expect(symbol(right.symbolId).shapes.map(contentOf)).toEqual(['authored', '7']);
    expect(project.layers[0].keys[0].shapes[0].text?.content).toBe('authored');
  });
});
